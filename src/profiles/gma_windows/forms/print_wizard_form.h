#pragma once
// The print wizard ("Print GMA Samples"): tile size, header picture and page layout for
// a sheet of sample tiles, one per gamut-mapping variant, printed as one L*a*b* job
// through the print callback. The caller saves its variants under the window-list
// file's name when the wizard closes with OK.

#include <filesystem>
#include <optional>
#include <vector>

#include "charts/gma_samples.h"
#include "colour/colour_engine.h"
#include "platform/ui.h"
#include "platform/ui/form.h"
#include "profiles/gma_windows/gma_window_list.h"

namespace quendra::profiles {

struct PrintWizardContext {
    std::filesystem::path windowList;     // its name is printed in the title
    double rollPageMm = 0;                // the settings record's PageWidth (0: 1200)
    PrintCallback print;                  // none: the sheet goes to the clipboard only
    std::filesystem::path hostDir;        // for the colour chart
    std::filesystem::path rememberedProfile;
    std::filesystem::path tempDir;        // for the bitmap editor
};

class TPrintWizard : public platform::ui::Form {
public:
    TPrintWizard(platform::Ui& ui, colour::ColourEngine& engine, std::vector<charts::SampleVariant> variants,
                 PrintWizardContext context);

    charts::SampleSettings settings;
    platform::Bitmap header;   // 240 x 120
    const charts::SampleLayout& sampleLayout() const { return layout_; }
    const std::optional<platform::Bitmap>& sheet() const { return sheet_; }

    // Event handlers.
    void NextClick();
    void BackClick();
    void TileSizeClick();
    void GapChange();
    void PageClick();
    void PageWidthChange();
    void IncludeHeaderClick();
    void LoadHeaderClick();
    void PasteHeaderClick();
    void CopyHeaderClick();
    void EditHeaderClick();
    void ColorChartsClick();
    void PrintClick();
    // Lays the tiles out again and shows the figures.
    void runLayout();

private:
    void showPage(int page);
    void drawLayout();
    // Prints the sheet; false when it could not be made.
    bool print();
    platform::Ui& ui_;
    colour::ColourEngine& engine_;
    std::vector<charts::SampleVariant> variants_;
    PrintWizardContext context_;
    charts::SampleLayout layout_;
    std::optional<platform::Bitmap> sheet_;
};

// Runs the wizard modally; true when it closed with OK (the samples were printed).
bool runPrintWizard(platform::Ui& ui, colour::ColourEngine& engine, std::vector<charts::SampleVariant> variants,
                    PrintWizardContext context);

}  // namespace quendra::profiles
