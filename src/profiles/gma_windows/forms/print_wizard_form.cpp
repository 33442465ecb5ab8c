/*
 * Collects the choices for a sheet of sample tiles, shows a sketch of the resulting layout, then
 * builds and prints the sheet. Handlers for tile size, gap, page and header switch write to
 * settings and call runLayout(), which recomputes layout_ and redraws the sketch. Printing uses
 * that stored layout, so a changed setting must be followed by runLayout() before print(). The
 * header picture is kept apart from the settings and is brought to a fixed size whenever it is
 * replaced. The wizard closes with OK only after a sheet was made.
 */
#include "profiles/gma_windows/forms/print_wizard_form.h"

#include <cmath>
#include <optional>
#include <cstdio>

#include "platform/canvas.h"
#include "platform/image_io.h"
#include "profiles/gma_windows/forms/bitmap_editor_form.h"
#include "profiles/gma_windows/forms/colour_chart_form.h"
#include "profiles/gma_windows/picture_scale.h"

namespace quendra::profiles {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"TPrintWizard", "Print GMA Samples", 460, 380, "centred"};
// Has to match the number of TabSheet entries in layout(). Page indexes run from 0 to 4.
constexpr int kPages = 5, kLastPage = kPages - 1;

// The constructor wires the handlers by these control names. The three tile buttons share group 1,
// and TileSizeClick() reads which of them is down.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::PageControl, "Pages", "", Bounds{8, 8, 444, 320}},
        {Kind::TabSheet, "IntroPage", "Pages", Bounds{}, "Introduction"},
        {Kind::Label, "IntroText", "IntroPage", Bounds{10, 10, 420, 120},
         "This wizard prints one sheet of sample tiles of the current preview image, each tile rendered with "
         "one of the gamut mapping variants, so that you and your customer can choose the best mapping."},
        {Kind::Button, "ColorChartsButton", "IntroPage", Bounds{10, 150, 110, 25}, "Color Charts"},
        {Kind::TabSheet, "TilePage", "Pages", Bounds{}, "Tile Size"},
        {Kind::SpeedButton, "SmallTiles", "TilePage", Bounds{10, 10, 130, 30}, "Small (1 inch)", "", "group=1 down"},
        {Kind::SpeedButton, "MediumTiles", "TilePage", Bounds{150, 10, 130, 30}, "Medium (2 inch)", "", "group=1"},
        {Kind::SpeedButton, "LargeTiles", "TilePage", Bounds{290, 10, 130, 30}, "Large (3 inch)", "", "group=1"},
        {Kind::Label, "GapLabel", "TilePage", Bounds{10, 60, 120, 14}, "Gap Size (mm):"},
        {Kind::NumEdit, "GapSize", "TilePage", Bounds{140, 56, 70, 21}, "", "", "min=0 max=1000 step=1 decimals=1"},
        {Kind::TabSheet, "HeaderPage", "Pages", Bounds{}, "Header"},
        {Kind::CheckBox, "IncludeHeader", "HeaderPage", Bounds{10, 10, 150, 18}, "Include Header"},
        {Kind::Image, "HeaderImage", "HeaderPage", Bounds{10, 36, 240, 120}},
        {Kind::Button, "PasteButton", "HeaderPage", Bounds{270, 36, 100, 25}, "Paste", "Paste from Clipboard"},
        {Kind::Button, "LoadButton", "HeaderPage", Bounds{270, 66, 100, 25}, "Load...", "Load from File"},
        {Kind::Button, "CopyButton", "HeaderPage", Bounds{270, 96, 100, 25}, "Copy", "Copy to Clipboard"},
        {Kind::Button, "EditButton", "HeaderPage", Bounds{270, 126, 100, 25}, "Edit", "Edit Bitmap Image"},
        {Kind::TabSheet, "LayoutPage", "Pages", Bounds{}, "Layout"},
        {Kind::RadioButton, "LetterPage", "LayoutPage", Bounds{10, 10, 80, 18}, "Letter", "", "checked"},
        {Kind::RadioButton, "RollPage", "LayoutPage", Bounds{100, 10, 80, 18}, "Roll"},
        {Kind::Label, "PageWidthLabel", "LayoutPage", Bounds{10, 38, 120, 14}, "Page Width (mm):"},
        {Kind::NumEdit, "PageWidth", "LayoutPage", Bounds{140, 34, 70, 21}, "", "", "min=10 max=10000 step=10 decimals=1"},
        {Kind::Label, "TotalWidth", "LayoutPage", Bounds{230, 10, 200, 14}},
        {Kind::Label, "TotalHeight", "LayoutPage", Bounds{230, 28, 200, 14}},
        {Kind::Label, "Arrangement", "LayoutPage", Bounds{230, 46, 200, 14}},
        {Kind::PaintBox, "LayoutView", "LayoutPage", Bounds{10, 70, 420, 210}},
        {Kind::TabSheet, "PrintPage", "Pages", Bounds{}, "Print"},
        {Kind::Button, "PrintButton", "PrintPage", Bounds{10, 10, 100, 30}, "  Print"},
        {Kind::Label, "ProgressText", "PrintPage", Bounds{10, 60, 400, 14}},
        {Kind::ProgressBar, "Progress", "PrintPage", Bounds{10, 80, 410, 18}},
        {Kind::Button, "BackButton", "", Bounds{200, 340, 75, 25}, "< &Back", "", "disabled"},
        {Kind::Button, "NextButton", "", Bounds{283, 340, 75, 25}, "Next >"},
        {Kind::Button, "CancelButton", "", Bounds{370, 340, 75, 25}, "Cancel", "", "modal=cancel"},
    };
    return table;
}

// Rounds to one decimal for the labels, so 12.34 becomes "12.3 mm". snprintf cuts off anything
// beyond the buffer instead of overrunning it.
std::string millimetres(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f mm", v);
    return buffer;
}

}  // namespace

// The number fields are filled before their onChange handlers are attached, so setting the initial
// values cannot run GapChange() or PageWidthChange(). The engine and user interface are held by
// reference and must outlive the wizard.
TPrintWizard::TPrintWizard(platform::Ui& ui, colour::ColourEngine& engine, std::vector<charts::SampleVariant> variants,
                           PrintWizardContext context)
    : Form(kForm, layout()), header(charts::kSampleHeaderWidth, charts::kSampleHeaderHeight, 24), ui_(ui),
      engine_(engine), variants_(std::move(variants)), context_(std::move(context)) {
    description = "The print wizard needs a display";
    // Starts as a white picture, so ticking the header without loading one gives a blank header.
    header.fill(255, 255, 255);
    (*this)["HeaderImage"].setPicture(header);
    (*this)["GapSize"].setNumber(settings.gapMm);
    (*this)["PageWidth"].setNumber(settings.pageMm);
    (*this)["NextButton"].onClick = [this] { NextClick(); };
    (*this)["BackButton"].onClick = [this] { BackClick(); };
    for (const char* name : {"SmallTiles", "MediumTiles", "LargeTiles"}) (*this)[name].onClick = [this] { TileSizeClick(); };
    (*this)["GapSize"].onChange = [this] { GapChange(); };
    for (const char* name : {"LetterPage", "RollPage"}) (*this)[name].onClick = [this] { PageClick(); };
    (*this)["PageWidth"].onChange = [this] { PageWidthChange(); };
    (*this)["IncludeHeader"].onClick = [this] { IncludeHeaderClick(); };
    (*this)["LoadButton"].onClick = [this] { LoadHeaderClick(); };
    (*this)["PasteButton"].onClick = [this] { PasteHeaderClick(); };
    (*this)["CopyButton"].onClick = [this] { CopyHeaderClick(); };
    (*this)["EditButton"].onClick = [this] { EditHeaderClick(); };
    (*this)["ColorChartsButton"].onClick = [this] { ColorChartsClick(); };
    (*this)["PrintButton"].onClick = [this] { PrintClick(); };
    (*this)["Pages"].onChange = [this] { showPage((*this)["Pages"].itemIndex); };
    showPage(0);
    // Fills in the figures and the sketch for the default settings, so the layout page is complete
    // and print() has a layout even if nothing is changed.
    runLayout();
}

// Expects a page from 0 to kLastPage and does not check it. NextClick() and BackClick() clamp
// their values before the call.
void TPrintWizard::showPage(int page) {
    (*this)["Pages"].itemIndex = page;
    (*this)["BackButton"].enabled = page > 0;
    // On the last page there is no next one.
    (*this)["NextButton"].enabled = page < kLastPage;
    changed();
}

// From page 3 this goes to 4, and from 4 it stays at 4.
void TPrintWizard::NextClick() { showPage(std::min((*this)["Pages"].itemIndex + 1, kLastPage)); }
void TPrintWizard::BackClick() { showPage(std::max((*this)["Pages"].itemIndex - 1, 0)); }

// Serves all three buttons by reading which one is down. Small is the fallback when neither of the
// other two is.
void TPrintWizard::TileSizeClick() {
    if ((*this)["MediumTiles"].down)
        settings.tileMm = charts::kMediumTileMm;
    else if ((*this)["LargeTiles"].down)
        settings.tileMm = charts::kLargeTileMm;
    else
        settings.tileMm = charts::kSmallTileMm;
    runLayout();
}

// Unreadable or negative input keeps the last valid gap, so a half-typed number does no harm to
// the settings. Zero is accepted and puts the tiles without a gap.
void TPrintWizard::GapChange() {
    if (const auto v = (*this)["GapSize"].number(); v && *v >= 0) settings.gapMm = *v;
    runLayout();
}

// Clicking either page type replaces a width typed by hand. A roll width of zero or less in the
// context means that none is set, and the default is used.
void TPrintWizard::PageClick() {
    const double roll = context_.rollPageMm > 0 ? context_.rollPageMm : charts::kDefaultRollPageMm;
    settings.pageMm = (*this)["RollPage"].checked ? roll : charts::kLetterPageMm;
    (*this)["PageWidth"].setNumber(settings.pageMm);
    runLayout();
}

void TPrintWizard::PageWidthChange() {
    // Unlike the gap, a width of zero is refused. The Letter and Roll buttons stay as they are
    // when a width is typed.
    if (const auto v = (*this)["PageWidth"].number(); v && *v > 0) settings.pageMm = *v;
    runLayout();
}

void TPrintWizard::IncludeHeaderClick() {
    settings.header = (*this)["IncludeHeader"].checked;
    runLayout();
}

// Takes the tile shape from the engine's current preview and the number of tiles from the
// variants. The result stays in layout_ for drawLayout() and print(). It beeps on every run,
// including the one from the constructor.
void TPrintWizard::runLayout() {
    layout_ = charts::layoutSamples(engine_.preview.width, engine_.preview.height, static_cast<int>(variants_.size()),
                                    settings);
    (*this)["TotalWidth"].caption = "Total Width: " + millimetres(layout_.widthMm());
    (*this)["TotalHeight"].caption = "Total Height: " + millimetres(layout_.heightMm());
    (*this)["Arrangement"].caption = layout_.arrangement();
    drawLayout();
    ui_.beep();
    changed();
}

void TPrintWizard::drawLayout() {
    platform::ui::Control& view = (*this)["LayoutView"];
    platform::Bitmap picture(view.bounds.width, view.bounds.height, 24);
    picture.fill(192, 192, 192);
    // Without a sheet width there is nothing to scale by, and the division below would fail. The
    // view then stays plain grey.
    if (layout_.sheetWidth > 0) {
        // Scales the sheet's width to the view: 420 / 2100 gives 0.2, so a tile 300 wide is drawn
        // 60 wide. The cast prevents an integer division, which would give 0 here.
        const double k = static_cast<double>(view.bounds.width) / layout_.sheetWidth;
        platform::Canvas canvas(picture);
        for (int i = 0; i < static_cast<int>(variants_.size()); ++i) {
            const platform::Rect r{static_cast<int>(layout_.cellX(i) * k), static_cast<int>(layout_.cellY(i) * k),
                                   std::max(2, static_cast<int>(layout_.tileWidth * k)),
                                   std::max(2, static_cast<int>(layout_.tileHeight * k))};
            canvas.fillRect(r, {255, 255, 255});
            canvas.frameRect(r, {{0, 0, 0}, 1});
            // Two red diagonals mark a tile as a placeholder for a picture. The -1 ends them on
            // the tile's last pixel: x = 10 with width 60 ends at 69.
            const platform::Pen red{{255, 0, 0}, 1};
            canvas.line({static_cast<double>(r.x), static_cast<double>(r.y)},
                        {static_cast<double>(r.x + r.width - 1), static_cast<double>(r.y + r.height - 1)}, red);
            canvas.line({static_cast<double>(r.x + r.width - 1), static_cast<double>(r.y)},
                        {static_cast<double>(r.x), static_cast<double>(r.y + r.height - 1)}, red);
        }
        canvas.flush();
    }
    view.setPicture(std::move(picture));
}

void TPrintWizard::LoadHeaderClick() {
    const auto file = ui_.openFileDialog("Select Header Bitmap (240 x 120 pixels)",
                                         {{"Pictures (*.png;*.jpg;*.tif;*.bmp)", "*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.bmp"}},
                                         context_.hostDir.string());
    if (!file) return;
    try {
        // The header is assigned only when both loading and scaling have worked, so after an error
        // the previous picture is still there.
        header = scalePicture(platform::loadBitmap(*file, 24), charts::kSampleHeaderWidth, charts::kSampleHeaderHeight);
    } catch (const std::exception&) {
        ui_.messageDlg("Unable to load graphic!", platform::MsgType::Error, platform::mbOK);
        return;
    }
    (*this)["HeaderImage"].setPicture(header);
    changed();
}

// A clipboard without a picture and one with an empty picture are treated alike: a message appears
// and the current header stays.
void TPrintWizard::PasteHeaderClick() {
    const std::optional<platform::Bitmap> pasted = ui_.clipboardBitmap();
    if (!pasted || pasted->empty()) {
        ui_.messageDlg("Clipboard does not contain a valid graphic!", platform::MsgType::Error, platform::mbOK);
        return;
    }
    header = scalePicture(*pasted, charts::kSampleHeaderWidth, charts::kSampleHeaderHeight);
    (*this)["HeaderImage"].setPicture(header);
    changed();
}

void TPrintWizard::CopyHeaderClick() { ui_.setClipboardBitmap(header); }

void TPrintWizard::EditHeaderClick() {
    if (editBitmap(ui_, header, context_.tempDir)) {
        // header is both the picture handed to the editor and its result. It is scaled again in
        // case the edited picture has a different size, since the sheet expects the fixed one.
        header = scalePicture(header, charts::kSampleHeaderWidth, charts::kSampleHeaderHeight);
        (*this)["HeaderImage"].setPicture(header);
        changed();
    }
}

void TPrintWizard::ColorChartsClick() {
    // The chart window gets the same print callback as the wizard. It lives on the stack, which is
    // enough because showModal() returns only when it is closed.
    TColourChart chart(ui_, engine_, context_.hostDir, context_.rememberedProfile, context_.print);
    ui_.showModal(chart);
}

// Builds the sheet from the stored layout and keeps it in sheet_, where sheet() can still reach it
// afterwards. True means that the sheet was made. Without a print callback it goes to the
// clipboard only.
bool TPrintWizard::print() {
    const std::string title = charts::sampleTitle(context_.windowList, charts::shortDate());
    // The header is passed as a null pointer when it is switched off, while the picture itself is
    // kept. The lambda reports progress, and 100.0 keeps the fraction: 3 of 8 tiles gives 37.5.
    sheet_ = charts::buildSampleSheet(engine_, variants_, layout_, settings.header ? &header : nullptr, title,
                                      [this](int k, int n) {
                                          (*this)["ProgressText"].caption =
                                              "Generating: " + std::to_string(k) + "/" + std::to_string(n);
                                          (*this)["Progress"].position = k * 100.0 / n;
                                          changed();
                                          // Building the sheet holds up this thread, so pending
                                          // messages are handled here to let the progress bar
                                          // repaint.
                                          ui_.processMessages();
                                      });
    (*this)["ProgressText"].caption.clear();
    (*this)["Progress"].position = 0;
    // The progress display has been reset by now, so after a failure the page is ready for another
    // try.
    if (!sheet_) {
        ui_.messageDlg("Unable to generate preview!", platform::MsgType::Error, platform::mbOK);
        return false;
    }
    const int ppi = charts::sampleResolution(layout_, settings.tileMm);
    // A resolution of zero or less means there is no usable print size, so no job is sent. Both
    // axes get the same value, which keeps the tiles in proportion.
    if (ppi > 0 && context_.print) context_.print(2, *sheet_, ppi, ppi);
    ui_.setClipboardBitmap(*sheet_);
    return true;
}

void TPrintWizard::PrintClick() {
    // After a failure the wizard stays open with its settings, and print() has already shown the
    // message.
    if (!print()) return;
    ui_.messageDlg("Samples Printed.\rYou can retrieve the sample windows by\rloading the GMW file into the window list.",
                   platform::MsgType::Information, platform::mbOK);
    close(platform::ModalResult::OK);
}

// Takes the variants and the context by value and moves them into the wizard. The built sheet is
// destroyed with the wizard on return, so the caller learns only whether it ended with OK.
// Cancelling gives false.
bool runPrintWizard(platform::Ui& ui, colour::ColourEngine& engine, std::vector<charts::SampleVariant> variants,
                    PrintWizardContext context) {
    TPrintWizard wizard(ui, engine, std::move(variants), std::move(context));
    return ui.showModal(wizard) == platform::ModalResult::OK;
}

}  // namespace quendra::profiles
