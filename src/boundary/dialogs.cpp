/*
 * Opens one of the driver's windows by name and reports how it closed, which listed settings
 * changed and, in a scripted run, which messages were answered. runDialog finds the window in a
 * static table, checks its argument, puts a scripted UI in the driver's services if one is needed,
 * and calls the entry's function. A copy of the settings taken before the window opens serves
 * three ends: it yields the list of changes, decides whether the record is saved, and restores it
 * when a script fails. The outcome code is 0 for accepted, 1 for not accepted and 2 for a request
 * or script that could not be carried out.
 */
#include "boundary/dialogs.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>

#include "boundary/gma_tool_dialogs.h"
#include "gamut_tools/forms/black_generation_form.h"
#include "output/forms/demo_windows.h"
#include "output/forms/windowed_ui.h"
#include "output/spool_file.h"
#include "platform/paths.h"
#include "plugin/forms/monitor_form.h"
#include "plugin/job.h"
#include "profiles/forms/paths_form.h"
#include "profiles/gma_editor/forms/gma_editor_form.h"
#include "profiles/forms/profile_wizard_form.h"
#include "plugin/path_settings.h"
#include "settings_ui/forms/custom_media_form.h"
#include "settings_ui/forms/help_popup.h"
#include "boundary/window_table.h"
#include "platform/ui/script.h"
#include "plugin/settings.h"

namespace quendra::boundary {

namespace {

using platform::ModalResult;

struct DialogEntry {
    std::string_view name;
    // The placeholder shown in the list and in error texts. Being non-empty is also what makes the
    // argument compulsory.
    std::string_view argument;     // "" = none
    // Opens the window as a host would; true when it closed with OK.
    std::function<bool(plugin::Driver&, const std::string&)> open;
};

// Built on the first call and kept from then on. The functions capture nothing and work on the
// driver they are given, so one table serves every instance. Its order is the order of
// dialogNames.
const std::vector<DialogEntry>& dialogTable() {
    static const std::vector<DialogEntry> table{
        {"settings", "", [](plugin::Driver& d, const std::string&) { return showSettingsDialog(d, ""); }},
        {"black-generation", "", [](plugin::Driver& d, const std::string&) { return chooseBlackGeneration(d); }},
        // As the host's selector 11 opens it, on the preview image the host set.
        {"preview", "", [](plugin::Driver& d, const std::string&) { return chooseGmaPreview(d); }},
        {"custom-media", "",
         [](plugin::Driver& d, const std::string&) { return settings_ui::editCustomMedia(d.ui(), d.settings); }},
        // As the settings dialog's "More Info..." buttons open it, shown until it loses focus.
        {"help", "TOPIC",
         [](plugin::Driver& d, const std::string& topic) {
             const auto home = d.folders().hostProgram();
             const auto file = settings_ui::settingsHelpFile(plugin::getPath(d.registry(), d.folders(), "DataDir"), home);
             auto popup = settings_ui::createHelpPopup(d.ui(), file, topic, std::nullopt, home);
             // If no popup could be created, the result is the same as for a window closed without
             // OK.
             return popup && d.ui().showModal(*popup) == ModalResult::OK;
         }},
        {"status", "",
         [](plugin::Driver& d, const std::string&) {
             return output::showDemonstrationStatus(d.ui()) == ModalResult::OK;
         }},
        {"progress", "", [](plugin::Driver& d, const std::string&) { return output::showDemonstrationProgress(d.ui()); }},
        // The transfer itself: the file goes to the printer of the settings.
        {"spool", "FILE", [](plugin::Driver& d, const std::string& file) { return plugin::spoolPrintJob(d, file) == 1; }},
        // As the host's profile-manager request (selector 24) opens it.
        {"profiles", "", [](plugin::Driver& d, const std::string&) { return chooseProfile(d); }},
        {"wizard", "",
         [](plugin::Driver& d, const std::string&) {
             // Filled from the settings but local to this call, so what the wizard changes in the
             // request does not flow back into the settings record through it.
             charts::ProfileRequest request = charts::prefilledRequest(d.settings);
             return profiles::runProfileWizard(d.ui(), request, d.folders().hostProgram() / profiles::kWizardIni);
         }},
        {"paths", "", [](plugin::Driver& d, const std::string&) { return profiles::editPaths(d.registry(), d.folders(), d.ui()); }},
        // As the GMA preview's advanced command opens it: on the settings' record, with the
        // engine's preview picture; "OK" when it wrote to the profile.
        {"gma-editor", "PROFILE",
         [](plugin::Driver& d, const std::string& profile) {
             // The editor works on a copy, so changes to this record alone do not show up as
             // changed settings in the outcome.
             colour::GmaRecord working = d.settings.Gma;
             // There may be no preview picture; the editor is then given a null pointer. The
             // picture lives until the editor returns.
             const auto preview = colour::renderPreview(d.colour, 0, 0);
             return profiles::gma_editor::showGmaEditor(d, working, profile, preview ? &*preview : nullptr);
         }},
        // The GMA tools' windows, on the preview image the host set (Set_Plugin_Preview).
        {"gma-windows", "FILE.gmw", [](plugin::Driver& d, const std::string& file) { return showGmaWindows(d, file); }},
        {"colour-chart", "", [](plugin::Driver& d, const std::string&) { return showColourChart(d); }},
        {"print-samples", "FILE.gmw", [](plugin::Driver& d, const std::string& file) { return showPrintSamples(d, file); }},
        {"colour-graph", "", [](plugin::Driver& d, const std::string&) { return showColourGraph(d); }},
        {"edit-bitmap", "PICTURE", [](plugin::Driver& d, const std::string& file) { return showBitmapEditor(d, file); }},
        // As the GMA preview's calibration command opens it; Apply stores [MON_0] of Monitors.ini.
        {"monitor", "", [](plugin::Driver& d, const std::string&) { return plugin::showMonitorTool(d, {}); }},
    };
    return table;
}

// Ten significant digits hide binary rounding, so 0.1 reads as 0.1. Two values that differ only
// beyond that give the same text and are not reported as a change.
std::string number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string jsonText(std::string_view s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\', out += static_cast<char>(ch);
        else if (ch == '\r' || ch == '\n') out += "\\n";
        else if (ch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else out += static_cast<char>(ch);
    }
    return out + "\"";
}

// The fields the windows edit, as text.
std::vector<std::pair<std::string, std::string>> fieldTexts(const plugin::DriverSettings& s) {
    // outcomeText compares two of these lists by index, so the entries and their order must not
    // depend on the values. A field missing here can still change and be saved, but the outcome
    // will not mention it.
    return {
        {"ProfileName", std::string(s.ProfileName.view())},
        {"DitherType", std::to_string(s.DitherType)},
        {"NoiseAmount", std::to_string(s.NoiseAmount)},
        {"ScreenAngles", [&s] {
             std::string a;
             // The comma is left out only while the text is still empty, so angles 15 and 75 give
             // 15,75.
             for (double v : s.ScreenAngles) a += (a.empty() ? "" : ",") + number(v);
             return a;
         }()},
        {"Ucr.X1", number(s.Ucr.X1)},
        {"Ucr.Y1", number(s.Ucr.Y1)},
        {"Ucr.X2", number(s.Ucr.X2)},
        {"Ucr.Y2", number(s.Ucr.Y2)},
        {"Ucr.MaxInk", std::to_string(s.Ucr.MaxInk)},
        {"Ucr.Mode", std::to_string(s.Ucr.Mode)},
        {"Unidirectional", std::to_string(s.Unidirectional)},
        {"RollWidthIndex", std::to_string(s.RollWidthIndex)},
        {"RollMedia", std::to_string(s.RollMedia)},
        {"XResolution", std::to_string(s.XResolution)},
        {"YResolution", std::to_string(s.YResolution)},
        {"InkSet", std::to_string(s.InkSet)},
        {"DotMode", std::to_string(s.DotMode)},
        {"Passes", std::to_string(s.Passes)},
        {"PrinterIndex", std::to_string(s.PrinterIndex)},
        {"OutputFile", std::string(s.OutputFile.view())},
        {"PageWidth", number(s.PageWidth)},
        {"PageHeight", number(s.PageHeight)},
        {"ProfileName", std::string(s.ProfileName.view())},
    };
}

// Without a scripted UI the pointer is null: the JSON then has an empty Messages array, and the
// plain form has no message lines.
std::string outcomeText(ModalResult result, const plugin::DriverSettings& before, const plugin::DriverSettings& after,
                        const platform::ScriptedUi* ui, bool json) {
    const auto was = fieldTexts(before), now = fieldTexts(after);
    std::ostringstream o;
    if (json) {
        o << "{\"Result\":" << jsonText(platform::ui::modalResultName(result)) << ",\"Changed\":{";
        // Changed fields can lie anywhere in the list, so the index cannot tell whether a comma is
        // due, as it can for the messages below.
        bool first = true;
        for (std::size_t i = 0; i < was.size(); ++i)
            if (was[i].second != now[i].second) {
                o << (first ? "" : ",") << jsonText(was[i].first) << ":{\"From\":" << jsonText(was[i].second)
                  << ",\"To\":" << jsonText(now[i].second) << "}";
                first = false;
            }
        o << "},\"Messages\":[";
        if (ui)
            for (std::size_t i = 0; i < ui->messages.size(); ++i)
                o << (i ? "," : "") << "{\"Text\":" << jsonText(ui->messages[i].text) << ",\"Answer\":"
                  << jsonText(platform::ui::modalResultName(ui->messages[i].answer)) << "}";
        o << "]}\n";
    } else {
        o << "result: " << platform::ui::modalResultName(result) << "\n";
        for (std::size_t i = 0; i < was.size(); ++i)
            if (was[i].second != now[i].second)
                o << was[i].first << ": " << was[i].second << " -> " << now[i].second << "\n";
        if (ui)
            for (const auto& m : ui->messages)
                o << "message: " << m.text << " -> " << platform::ui::modalResultName(m.answer) << "\n";
    }
    return o.str();
}

// The instance's UI for the length of the dialog.
class UiSwap {
public:
    // The current UI is saved before the body replaces it. The driver must outlive this object,
    // which writes to it again on destruction.
    UiSwap(plugin::Driver& d, std::shared_ptr<platform::Ui> ui) : d_(d), kept_(d.services().ui) {
        d.services().ui = std::move(ui);
    }
    ~UiSwap() { d_.services().ui = kept_; }

private:
    plugin::Driver& d_;
    std::shared_ptr<platform::Ui> kept_;
};

}  // namespace

// A window with an argument is listed with its placeholder, as in "help TOPIC"; the others appear
// as the bare name.
std::vector<std::string> dialogNames() {
    std::vector<std::string> names;
    for (const DialogEntry& e : dialogTable())
        names.push_back(std::string(e.name) + (e.argument.empty() ? "" : " " + std::string(e.argument)));
    return names;
}

DialogOutcome runDialog(plugin::Driver& driver, const DialogRequest& request, ScreenshotFunction screenshot) {
    const DialogEntry* entry = nullptr;
    // The search does not stop at a match, so with two entries of the same name the later one
    // would win. Names should stay unique.
    for (const DialogEntry& e : dialogTable())
        if (e.name == request.name) entry = &e;
    if (!entry) return {2, "There is no window \"" + request.name + "\" (quendra dialog --list names them)"};
    // Both argument checks come before the UI or the settings are touched, so a malformed request
    // leaves the driver as it was.
    if (!entry->argument.empty() && request.argument.empty())
        return {2, "The window " + request.name + " needs " + std::string(entry->argument)};
    if (entry->argument.empty() && !request.argument.empty())
        return {2, "The window " + request.name + " takes no argument"};

    std::shared_ptr<platform::ui::ScriptUi> script;
    // A screenshot path alone also brings in the scripted backend, because the picture is taken
    // from its end-of-modal hook. The actions are parsed here, so a syntax error is reported
    // before any window opens.
    if (request.scripted || !request.screenshot.empty()) {
        try {
            script = std::make_shared<platform::ui::ScriptUi>(platform::ui::parseActions(request.actions));
        } catch (const platform::ui::ScriptError& e) {
            return {2, e.what()};
        }
        if (!request.screenshot.empty() && screenshot) {
            const std::string path = request.screenshot;
            // The function and the path are captured by value, since the hook runs after this
            // block and its local path are gone.
            script->onModalEnd = [screenshot, path](platform::ui::Form& f) { screenshot(f, path); };
        }
    }

    const plugin::DriverSettings before = driver.settings;
    // The working UCR values live in the colour state, outside the settings record, so they need a
    // copy of their own for the rollback.
    const plugin::UcrSettings workingBefore = driver.colour.workingUcr;
    bool accepted = false;
    try {
        // Declared inside the try block so that the driver's own UI is back before the handler or
        // the save below runs, whichever way the window ends. Without a script it stays empty and
        // the window opens on the driver's UI.
        std::unique_ptr<UiSwap> swap;
        // The printing windows are forms on the scripted backend, as on Qt.
        if (script) swap = std::make_unique<UiSwap>(driver, std::make_shared<output::WindowedUi>(script));
        accepted = entry->open(driver, request.argument);
        // Actions left over mean the script expected a window that stayed open longer. With five
        // actions and next() at 3, the fourth is reported by its line, and the run counts as
        // failed even if the window was accepted.
        if (script && script->next() < script->pending().size())
            throw platform::ui::ScriptError(script->pending()[script->next()].line,
                                            "the window had closed before this action");
    } catch (const platform::ui::ScriptError& e) {
        // Nothing the window did stays.
        driver.settings = before;
        driver.colour.workingUcr = workingBefore;
        return {2, e.what()};
    }
    // The whole record is compared byte by byte, so a change in a field that fieldTexts leaves out
    // is saved too. After a cancel nothing is stored here, though changes the window left in
    // memory stay there and are listed in the outcome.
    if (accepted && std::memcmp(&before, &driver.settings, sizeof before) != 0)
        plugin::saveSettings(driver.registry(), driver.settings);
    // The table's functions return only a bool, so a window closed by any button other than OK is
    // reported as Cancel.
    return {accepted ? 0 : 1, outcomeText(accepted ? ModalResult::OK : ModalResult::Cancel, before, driver.settings,
                                          script.get(), request.json)};
}

}  // namespace quendra::boundary
