/*
 * Opens the GMA windows as modal forms on the driver's interface, and ties the window holder, the
 * colour graph and the print wizard to one opening of the GMA preview. Except for the bitmap
 * editor, the show functions make sure a profile is active before they build their form. Printing
 * samples ends in printSamples, which runs the wizard and then saves the printed variants.
 * showGmaWindows works on a list of its own, while GmaToolWindows uses the program-wide list,
 * which outlives it; its pick callback is set in connect and cleared on destruction.
 */
#include "boundary/gma_tool_dialogs.h"

#include "boundary/window_table.h"

#include "charts/gma_samples.h"
#include "colour/gma_multipoly_calc.h"
#include "plugin/driver.h"
#include "platform/image_io.h"
#include "plugin/job.h"
#include "profiles/gma_windows/forms/bitmap_editor_form.h"
#include "profiles/gma_windows/forms/colour_graph_form.h"
#include "profiles/gma_windows/forms/colour_chart_form.h"
#include "profiles/gma_windows/forms/gma_window_holder_form.h"
#include "profiles/gma_windows/forms/print_wizard_form.h"
#include "profiles/gma_preview/forms/preview_gma_form.h"
#include "profiles/gma_sections.h"

namespace quendra::boundary {

// Binds the driver to the overload that takes it as first argument. The driver is held by
// reference, so it must outlive the callback and every form that keeps one.
profiles::PrintCallback previewPrintCallback(plugin::Driver& driver) {
    return [&driver](int kind, const platform::Bitmap& picture, int x, int y) {
        previewPrintCallback(driver, kind, picture, x, y);
    };
}

namespace {

// The windows work on the current profile's colour data, as the GMA preview has it active.
void ensureProfileActive(plugin::Driver& driver) {
    // A profile that is already active is left alone, so opening a window does not load it again.
    if (!driver.separation.profileActive) plugin::loadProfile(driver);
}

// The temporary folder, or none when it cannot be had (the bitmap editor then does nothing).
std::filesystem::path temporaryFolder(const plugin::Driver& driver) {
    try {
        return driver.folders().temporary();
    } catch (const std::exception&) {
        return {};
    }
}

profiles::PrintWizardContext wizardContext(plugin::Driver& driver, const std::filesystem::path& windowList) {
    return {windowList, driver.settings.PageWidth, previewPrintCallback(driver), driver.folders().hostProgram(),
            driver.colour.gma.profile, temporaryFolder(driver)};
}

// Returns false only when the wizard did not end with a yes, and then nothing is saved. Once it
// has printed, the result is true even if the list cannot be written; the user just sees the
// error.
bool printSamples(plugin::Driver& driver, const std::vector<charts::SampleVariant>& variants,
                  const std::filesystem::path& windowList) {
    if (!profiles::runPrintWizard(driver.ui(), driver.colour, variants, wizardContext(driver, windowList))) return false;
    profiles::GmaWindowList saved;
    // Each record is added with an empty bitmap, and the captions of the variants are not passed
    // on.
    for (const charts::SampleVariant& v : variants) saved.add(v.record, platform::Bitmap{});
    try {
        // The list is saved with the profile's file name without its folder: /profiles/a.icc is
        // passed as a.icc.
        saved.save(windowList, driver.colour.gma.profile.filename().string());
    } catch (const std::exception&) {
        driver.ui().messageDlg("Unable to Save File!\r\r" + windowList.string(), platform::MsgType::Error,
                               platform::mbOK);
    }
    return true;
}

}  // namespace

bool showGmaWindows(plugin::Driver& driver, const std::filesystem::path& windowList) {
    ensureProfileActive(driver);
    // Declared before the holder, which works on it, so that it is destroyed after the holder.
    profiles::GmaWindowList list;
    profiles::TGmaWindowHolder holder(driver.ui(), driver.colour, list, driver.folders().hostProgram(),
                                      driver.colour.gma.profile);
    holder.openWindowList(windowList);
    // The handler captures local variables by reference, which is sound because the holder and its
    // handler end with this function. Visible windows are printed whether or not they are
    // originals, unlike in printVisibleSamples.
    holder.onPrintSamples = [&] {
        std::vector<charts::SampleVariant> variants;
        for (const profiles::GmaWindow& w : list.windows())
            if (w.visible) variants.push_back({w.record, w.caption});
        printSamples(driver, variants, windowList);
    };
    return driver.ui().showModal(holder) == platform::ModalResult::OK;
}

bool showColourChart(plugin::Driver& driver) {
    ensureProfileActive(driver);
    profiles::TColourChart chart(driver.ui(), driver.colour, driver.folders().hostProgram(), driver.colour.gma.profile,
                                 previewPrintCallback(driver));
    return driver.ui().showModal(chart) == platform::ModalResult::OK;
}

bool showPrintSamples(plugin::Driver& driver, const std::filesystem::path& windowList) {
    ensureProfileActive(driver);
    std::vector<std::string> skipped;
    std::vector<charts::SampleVariant> variants;
    try {
        // Two kinds of failure are kept apart: a list that cannot be read throws and ends the
        // call, while single windows that cannot be read are named in `skipped` and the rest go on
        // to the wizard.
        variants = charts::variantsOfWindowList(windowList, skipped);
    } catch (const std::exception& e) {
        driver.ui().messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        return false;
    }
    if (!skipped.empty()) {
        std::string text = "Some GMA Windows could not be read and were skipped:";
        for (const std::string& s : skipped) text += "\r" + s;
        driver.ui().messageDlg(text, platform::MsgType::Warning, platform::mbOK);
    }
    return printSamples(driver, variants, windowList);
}

bool showColourGraph(plugin::Driver& driver) {
    ensureProfileActive(driver);
    // The graph is built from driver.colour alone, so the record of the settings has to be made
    // active there first.
    colour::setActiveGmaRecord(driver.colour, driver.settings.Gma);
    profiles::TColourGraph graph(driver.colour);
    return driver.ui().showModal(graph) == platform::ModalResult::OK;
}

bool showBitmapEditor(plugin::Driver& driver, const std::filesystem::path& picture) {
    platform::Bitmap bitmap;
    try {
        bitmap = platform::loadBitmap(picture, 24);
    } catch (const std::exception& e) {
        driver.ui().messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        return false;
    }
    // The editor gets the bitmap loaded into memory and not the path of the picture.
    return profiles::editBitmap(driver.ui(), bitmap, temporaryFolder(driver));
}

// The program-wide list of GMA windows: it outlives each opening of the preview, as
// the host keeps the driver loaded.
profiles::GmaWindowList& programWindowList() {
    // Made on the first call and kept until the program ends, so callbacks stored in it must not
    // outlive what they refer to.
    static profiles::GmaWindowList list;
    return list;
}

GmaToolWindows::GmaToolWindows(plugin::Driver& driver) : driver_(driver) {}
// The pick callback holds a reference to the preview, and the list lives on. Left in place, a
// later pick would call a preview that may be gone. The holder's own callbacks need no such step,
// as they go with holder_.
GmaToolWindows::~GmaToolWindows() { programWindowList().onPick = nullptr; }

profiles::TGmaWindowHolder& GmaToolWindows::holder() {
    // The holder is made once and reused, so it keeps the host program folder and profile it was
    // given at the first call.
    if (!holder_) {
        holder_ = std::make_unique<profiles::TGmaWindowHolder>(driver_.ui(), driver_.colour, programWindowList(),
                                                               driver_.folders().hostProgram(), driver_.colour.gma.profile);
        holder_->onPrintSamples = [this] { printVisibleSamples(); };
    }
    return *holder_;
}

void GmaToolWindows::printVisibleSamples() {
    std::vector<charts::SampleVariant> variants;
    // Windows holding the original are left out, so a list with only an original and hidden
    // windows leads to the message below instead of the wizard.
    for (const profiles::GmaWindow& w : programWindowList().windows())
        if (w.visible && !w.original()) variants.push_back({w.record, w.caption});
    if (variants.empty()) {
        driver_.ui().messageDlg("Add A GMA Window first!", platform::MsgType::Information, platform::mbOK);
        return;
    }
    // The samples go under a name from nextSampleListName, as the program-wide list has no file of
    // its own here.
    printSamples(driver_, variants, profiles::nextSampleListName(driver_.folders().hostProgram()));
}

// Wires both directions: picks and edits in the holder reach the preview, and the preview's
// buttons reach request and printVisibleSamples. The lambdas hold plain references and `this`, so
// the preview and this object must both exist while either can still call. holder() is used here,
// so the holder is built now and only the graph waits for its first request.
void GmaToolWindows::connect(profiles::gma_preview::TFPREVIEWGMA& preview) {
    using Request = profiles::gma_preview::GmaWindowRequest;
    profiles::GmaWindowList& list = programWindowList();
    list.onPick = [&preview](const profiles::GmaWindow& w) { preview.loadRecord(w.record, false); };
    holder().onAddAll = [this, &preview] { request(preview, Request::AddAll); };
    holder().onEditCurrent = [&preview] { preview.repaintPreview(); };
    preview.gmaWindows = [this](profiles::gma_preview::TFPREVIEWGMA& form, Request r) { request(form, r); };
    preview.openSamples = [this](profiles::gma_preview::TFPREVIEWGMA&) { printVisibleSamples(); };
}

// Cases that break go on to the common end, which updates and shows the holder and repaints the
// preview. Cases that return skip it.
void GmaToolWindows::request(profiles::gma_preview::TFPREVIEWGMA& preview, profiles::gma_preview::GmaWindowRequest r) {
    using Request = profiles::gma_preview::GmaWindowRequest;
    profiles::GmaWindowList& list = programWindowList();
    platform::Ui& ui = driver_.ui();
    switch (r) {
        case Request::Add: list.addCurrent(driver_.colour); break;
        case Request::Original: list.addOriginal(driver_.colour); break;
        // Adds nothing; the common end below does the work of showing the holder.
        case Request::List: break;
        case Request::AddAll: {
            // The question is asked only when there is something to clear. Any answer but Yes
            // keeps the present windows and the profile's records are added to them.
            if (list.size() > 0 &&
                ui.messageDlg("Clear current Windows first?", platform::MsgType::Confirmation, platform::mbYesNo) ==
                    platform::ModalResult::Yes)
                list.clear();
            std::vector<colour::GmaRecord> records;
            try {
                // All sections are read before the first is added, so one that cannot be read does
                // not leave half of the profile's records in the list.
                for (const profiles::GmaSectionEntry& e : profiles::listProfileGma(driver_.colour.gma.profile))
                    records.push_back(profiles::readProfileGma(driver_.colour.gma.profile, e.number).record);
            } catch (const std::exception& e) {
                ui.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
                return;
            }
            list.addAll(driver_.colour, records);
            preview.fillList();
            break;
        }
        case Request::ShowGraph:
            // The graph is made once and shown again on later requests. Its update follows
            // showForm and uses the anchor selected in the preview at that moment.
            if (!graph_) graph_ = std::make_unique<profiles::TColourGraph>(driver_.colour);
            ui.showForm(*graph_);
            graph_->update(preview.selectedAnchor());
            return;
    }
    holder().windowAdded();
    ui.showForm(holder());
    preview.repaintPreview();
}

}  // namespace quendra::boundary
