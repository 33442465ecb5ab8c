/*
 * Runs the driver's windows on the settings record and the colour engine they share. A selector is
 * looked up in the table, whose entries lead back to the functions here. The black generation
 * editor and the preview follow one pattern: activate the current profile, copy the settings' Ucr
 * into the engine's working block, show the window, and copy the results back only after it was
 * accepted. The preview's callbacks reach the other tools and the print job while its window is
 * open.
 */
#include "boundary/window_table.h"

#include <cmath>

#include "boundary/gma_tool_dialogs.h"
#include "boundary/windows.h"
#include "profiles/gma_editor/forms/gma_editor_form.h"
#include "profiles/gma_preview/forms/preview_gma_form.h"
#include "gamut_tools/forms/black_generation_form.h"
#include "plugin/activation.h"
#include "plugin/forms/monitor_form.h"
#include "settings_ui/forms/settings_form.h"
#include "plugin/job.h"
#include "profiles/forms/profile_manager_form.h"
#include "profiles/profile_info.h"
#include "separation/separation_tables.h"

namespace quendra::boundary {

namespace {

// Releases the colour engine's tables however the window ends.
struct ReleaseTables {
    plugin::Driver& driver;
    ~ReleaseTables() {
        // A destructor that lets an exception out ends the process, so a failed release is
        // swallowed here.
        try {
            plugin::releaseProfile(driver);
        } catch (...) {
        }
    }
};

}  // namespace

// The two layers of the result differ: nullopt means no table entry, while a contained false means
// the window ran and nothing was chosen.
std::optional<bool> chooseWindow(plugin::Driver& driver, std::int32_t selector) {
    if (const plugin::SelectorWindow* w = plugin::findSelectorWindow(selector)) return w->choose(driver);
    return std::nullopt;
}

bool showSettingsDialog(plugin::Driver& driver, std::string_view page) {
    auto notAvailable = [&driver](std::string_view what) {
        driver.ui().messageDlg(std::string(what) + " is not available", platform::MsgType::Information,
                               platform::mbOK);
    };
    return settings_ui::runSettingsDialog(
        driver, page,
        // "Select Profile": the profile library of selector 24, when the window table has it.
        [&driver, notAvailable] {
            // This tests whether the entry exists, not what was chosen: a cancelled library
            // returns false without the message.
            if (auto chosen = chooseWindow(driver, 24)) return *chosen;
            notAvailable("The profile library");
            return false;
        },
        // "Edit GMA Window": selector 11, the GMA preview.
        [&driver, notAvailable] {
            if (!chooseWindow(driver, 11)) notAvailable("Edit GMA Window");
        },
        [&driver] { chooseBlackGeneration(driver); });
}

bool chooseBlackGeneration(plugin::Driver& driver) {
    // Declared before the activation, so the tables are also released when activating or editing
    // throws.
    ReleaseTables release{driver};
    plugin::activateProfile(driver, driver.settings.ProfileName.view(), false, 0.0);
    driver.colour.workingUcr = driver.settings.Ucr;
    // A cancel leaves settings.Ucr as it was; only the engine's working block was open to the
    // editor.
    if (!gamut_tools::editBlackGeneration(driver.ui(), driver.colour)) return false;
    driver.settings.Ucr = driver.colour.workingUcr;
    return true;
}

void previewPrintCallback(plugin::Driver& driver, int kind, const platform::Bitmap& picture, int x, int y) {
    if (kind != 2 && kind != 3) return;
    // Re-activating the profile installs the settings' record; the window's tuning of the
    // active record survives the print.
    const colour::GmaRecord tuned = driver.colour.gma.active;
    if (kind == 2)
        plugin::ripBmp(driver, &picture, 2, Quendra_Point{x, y}, false, "", "");
    else
        chooseWindow(driver, 1);
    plugin::loadProfile(driver);
    // Only a print puts the tuned record back. After the settings dialog the record that
    // loadProfile installed stays active.
    if (kind == 2) colour::setActiveGmaRecord(driver.colour, tuned);
}

bool chooseGmaPreview(plugin::Driver& driver) {
    plugin::DriverSettings& s = driver.settings;
    plugin::activateProfile(driver, s.ProfileName.view(), false, 0.0);
    driver.colour.workingUcr = s.Ucr;
    // The window tunes this copy, so the settings keep their record until Accept.
    colour::GmaRecord record = s.Gma;
    GmaToolWindows tools(driver);
    const bool accepted = profiles::gma_preview::showGmaPreview(
        driver.colour, driver.ui(), record, [&driver, &s, &tools](profiles::gma_preview::TFPREVIEWGMA& form) {
            form.printCallback = [&driver](int kind, const platform::Bitmap& picture, int x, int y) {
                previewPrintCallback(driver, kind, picture, x, y);
            };
            // Thousandths of the settings' unit, so 8.27 becomes 8270; rounding keeps a product
            // just under a whole number from losing one.
            form.pageWidth = static_cast<int>(std::nearbyint(s.PageWidth * 1000.0));
            form.pageHeight = static_cast<int>(std::nearbyint(s.PageHeight * 1000.0));
            // The editor's answer is not needed here: what it leaves in workingUcr reaches the
            // settings only when the preview itself is accepted.
            form.openBlackGeneration = [&driver](profiles::gma_preview::TFPREVIEWGMA&) {
                gamut_tools::editBlackGeneration(driver.ui(), driver.colour);
            };
            // The editor works on the remembered profile with the preview at its source
            // size; the window then reloads the profile's colour data.
            tools.connect(form);
            form.openGmaEditor = [&driver](profiles::gma_preview::TFPREVIEWGMA&) {
                // The editor gets its own copy, which is dropped when it returns; the active
                // record is not handed to it for changing.
                colour::GmaRecord working = driver.colour.gma.active;
                // The picture may be absent, and then the editor gets a null pointer; otherwise it
                // lives until the editor has returned.
                const auto preview = colour::renderPreview(driver.colour, 0, 0);
                profiles::gma_editor::showGmaEditor(driver, working, driver.colour.gma.profile,
                                                    preview ? &*preview : nullptr);
            };
            // The monitor settings: every Preview there redraws the soft proof here.
            form.openMonitorTool = [&driver](profiles::gma_preview::TFPREVIEWGMA& preview) {
                plugin::showMonitorTool(driver, [&preview] { preview.repaintPreview(); });
            };
        });
    if (!accepted) return false;
    s.Gma = record;
    s.Ucr = driver.colour.workingUcr;
    return true;
}

bool chooseProfile(plugin::Driver& driver) {
    const std::string chosen =
        profiles::selectProfile(driver, driver.settings.ProfileName.view(), profiles::kPrinterCategory);
    // An empty name means nothing was chosen, so the settings and the working block stay
    // untouched.
    if (chosen.empty()) return false;
    profiles::loadProfileAsCurrent(driver.settings, driver.colour.workingUcr, chosen, driver.folders());
    return true;
}

}  // namespace quendra::boundary
