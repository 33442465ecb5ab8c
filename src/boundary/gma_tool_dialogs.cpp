#include "boundary/gma_tool_dialogs.h"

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

namespace quendra::boundary {

profiles::PrintCallback previewPrintCallback(plugin::Driver& driver) {
    return [&driver](int kind, const platform::Bitmap& picture, int x, int y) {
        if (kind != 2) return;
        (void)y;   // the job prints at x pixels per inch in both directions, as the sheet is square-pixelled
        charts::printLabPicture(driver, picture, x);
        plugin::loadProfile(driver);
    };
}

namespace {

// The windows work on the current profile's colour data, as the GMA preview has it active.
void ensureProfileActive(plugin::Driver& driver) {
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

bool printSamples(plugin::Driver& driver, const std::vector<charts::SampleVariant>& variants,
                  const std::filesystem::path& windowList) {
    if (!profiles::runPrintWizard(driver.ui(), driver.colour, variants, wizardContext(driver, windowList))) return false;
    profiles::GmaWindowList saved;
    for (const charts::SampleVariant& v : variants) saved.add(v.record, platform::Bitmap{});
    try {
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
    profiles::GmaWindowList list;
    profiles::TGmaWindowHolder holder(driver.ui(), driver.colour, list, driver.folders().hostProgram(),
                                      driver.colour.gma.profile);
    holder.openWindowList(windowList);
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
    return profiles::editBitmap(driver.ui(), bitmap, temporaryFolder(driver));
}

}  // namespace quendra::boundary
