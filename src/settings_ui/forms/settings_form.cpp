/*
 * Runs the printer settings dialog over the driver's live settings record. Show copies the record
 * into the controls, redraws the previews and repeats the profile check. Collect copies back the
 * profile, queue, output file and embedded media pages, while the dither and GCR handlers write
 * the record at once and refresh. The refreshing_ flag lets handlers ignore values the dialog
 * itself is writing. driver_.colour.workingUcr is a second copy of the GCR values, which drawCurve
 * resets from the record. OK collects, asks about a reported problem, saves and only then closes.
 */
#include "settings_ui/forms/settings_form.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "charts/charts.h"
#include "gamut_tools/black_generation_graph.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "plugin/activation.h"
#include "plugin/path_settings.h"
#include "plugin/settings.h"
#include "profiles/forms/profile_wizard_form.h"
#include "profiles/profile_info.h"
#include "profiles/profile_previews.h"
#include "separation/screening.h"
#include "separation/separation_tables.h"
#include "settings_ui/forms/help_popup.h"
#include "settings_ui/help_file.h"

namespace quendra::settings_ui {

using platform::ModalResult;
using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfsettings", "Printer Settings", 520, 400, "centred"};
// Size of the preview box in layout and also of the bitmaps made for ditherSource_. ditherPreview
// returns a picture as large as its source, so both uses must share these numbers.
constexpr int kPreviewWidth = 160, kPreviewHeight = 160;

constexpr std::string_view kNoiseDescription =
    "Random Noise helps breakup structured artifacts. If you apply too much noise, the result will be too grainy. "
    "For best results, use between 4 and 16.";

// The Advanced menu's printing items and the chart commands they run.
struct ChartItem {
    // menuName names the control, parent the menu it hangs under, and command the key ChartClick
    // looks up. A command the chart table lacks makes the item do nothing.
    std::string_view menuName, caption, parent, command;
};
// The parents used here are menus from the fixed rows that layout puts in front of these items.
constexpr ChartItem kChartItems[] = {
    {"CustomProfile1", "Custom Profile (Part 1.)", "Advanced", "custom-profile-1"},
    {"CustomProfile2", "Custom Profile (Part 2.)", "Advanced", "custom-profile-2"},
    {"PrintSwatches1", "Print Swatches", "Advanced", "print-swatches"},
    {"ColorPatches5", "Color Patches (5x5x5)", "Advanced", "color-patches-5"},
    {"ColorPatches6", "Color Patches (6x6x6)", "Advanced", "color-patches-6"},
    {"CMYK1", "CMYK", "PrimaryCombinations", "cmyk"},
    {"CMYKOrGr1", "CMYKOrGr", "PrimaryCombinations", "cmyk-or-gr"},
    {"CMYKOrGrRdBl1", "CMYKOrGrRdBl", "PrimaryCombinations", "cmyk-or-gr-rd-bl"},
    {"LinearCurveTest1", "Linear Curve Test", "TestPrintMenu", "linear-curve-test"},
    {"SingleRamp1", "Single Ramp", "TestPrintMenu", "single-ramp"},
    {"ColorPatches1", "Color Patches", "TestPrintMenu", "color-patches"},
    {"CalcInkMixture1", "Calc Ink Mixture", "SystemMenu", "calc-ink-mixture"},
    {"PrintSavedPatches1", "Print Saved Patches", "SystemMenu", "print-saved-patches"},
    {"FlushCache1", "Flush Cache", "SystemMenu", "flush-cache"},
};
// The buttons that run a chart command.
constexpr std::pair<std::string_view, std::string_view> kChartButtons[] = {
    {"AddPrinterButton", "add-printer"}, {"TestPageButton", "test-page"},
    {"SendFileButton", "send-file"},     {"PrintProfileButton", "print-profile"},
};
// The second text is the topic looked up in the help file, so it must match the key there letter
// for letter, whatever the button's page is called.
constexpr std::pair<std::string_view, std::string_view> kMoreInfo[] = {
    {"InfoPrinter", "Printer Info"}, {"InfoMode", "Printer mode"}, {"InfoQueue", "Printer Que"},
    {"InfoRip", "RIP to File"},      {"InfoProfiles", "Profiles"}, {"InfoDither", "Dither"},
    {"InfoUcr", "UCR Settings"},
};
// The position in this array is the DitherType value: the constructor binds entry n to type n, and
// refreshDither checks the entry equal to the stored type.
constexpr std::string_view kDitherRadios[] = {"Dither0", "Dither1", "Dither2", "Dither3", "Dither4", "Dither5"};
// The GCR page's preset buttons and their presets.
constexpr std::pair<std::string_view, int> kUcrRadios[] = {
    {"GcrNone", 4}, {"GcrStandard", 2}, {"GcrLight", 3}, {"GcrTotal", 0}};

// Puts the rows together in the order menus, own pages, media pages, bottom buttons. Handlers find
// controls by name, but page numbers depend on the order of the tab sheets.
std::vector<ControlDef> layout() {
    std::vector<ControlDef> rows{
        {Kind::MenuItem, "Advanced", "", Bounds{}, "&Advanced"},
        {Kind::MenuItem, "UseDefaultProfile1", "Advanced", Bounds{}, "Use Default Profile"},
        {Kind::MenuItem, "PrimaryCombinations", "Advanced", Bounds{}, "Primary Combinations"},
        {Kind::MenuItem, "TestPrintMenu", "Advanced", Bounds{}, "Test Print"},
        {Kind::MenuItem, "SystemMenu", "Advanced", Bounds{}, "System"},
        {Kind::MenuItem, "DisableGMA1", "SystemMenu", Bounds{}, "Disable GMA"},
        {Kind::MenuItem, "DisableCachedLUT1", "SystemMenu", Bounds{}, "Disable Cached LUT"},
        {Kind::MenuItem, "WriteGMA1", "SystemMenu", Bounds{}, "Write GMA to Profile"},
        {Kind::MenuItem, "EditGMAWindow1", "SystemMenu", Bounds{}, "Edit GMA Window"},
        {Kind::MenuItem, "SetDebugPrintMode1", "SystemMenu", Bounds{}, "Set DebugPrintMode"},
    };
    for (const ChartItem& item : kChartItems)
        rows.push_back({Kind::MenuItem, item.menuName, item.parent, Bounds{}, item.caption});
    const std::vector<ControlDef> pages{
        {Kind::PageControl, "PageControl1", "", Bounds{8, 8, 504, 350}},

        {Kind::TabSheet, "TabGeneral", "PageControl1", Bounds{}, "General"},
        {Kind::Label, "PrinterNameLabel", "TabGeneral", Bounds{8, 8, 330, 18}, "Talmer Quendra Pro Series Driver V2.0",
         "", "bold font=0,0,128"},
        {Kind::Label, "RecordLabel", "TabGeneral", Bounds{8, 28, 250, 14}},
        {Kind::Label, "VersionLabel", "TabGeneral", Bounds{440, 8, 40, 14}, "V2.1"},
        {Kind::Button, "InfoPrinter", "TabGeneral", Bounds{400, 28, 80, 23}, "More Info..."},
        {Kind::Label, "PresetLabel", "TabGeneral", Bounds{8, 56, 200, 14}, "Preset Settings:"},
        {Kind::ComboBox, "PresetList", "TabGeneral", Bounds{8, 72, 250, 21}},
        {Kind::Button, "StoreButton", "TabGeneral", Bounds{266, 70, 214, 25}, "Store Current Settings"},
        {Kind::Button, "RemoveButton", "TabGeneral", Bounds{266, 98, 214, 25}, "Remove Current Settings from list."},
        {Kind::GroupBox, "ModeGroup", "TabGeneral", Bounds{8, 130, 472, 50}, "Print Mode"},
        {Kind::RadioButton, "DraftMode", "ModeGroup", Bounds{10, 22, 110, 17}, "Draft Mode"},
        {Kind::RadioButton, "NormalMode", "ModeGroup", Bounds{124, 22, 110, 17}, "Normal Mode"},
        {Kind::RadioButton, "HiResMode", "ModeGroup", Bounds{238, 22, 110, 17}, "Hi-Res Mode"},
        {Kind::Button, "InfoMode", "ModeGroup", Bounds{382, 18, 80, 23}, "More Info..."},
        {Kind::Label, "ProfileLabel", "TabGeneral", Bounds{8, 190, 472, 14}},
        {Kind::Label, "CurrentLabel", "TabGeneral", Bounds{8, 208, 300, 14}},
        {Kind::Label, "InkSetLabel", "TabGeneral", Bounds{8, 226, 300, 14}},
        {Kind::Image, "ErrorPicture", "TabGeneral", Bounds{8, 248, 32, 32}, "", "", "hidden"},
        {Kind::Label, "ProblemText", "TabGeneral", Bounds{48, 248, 432, 32}, "", "", "font=192,0,0"},
        {Kind::Label, "ProfileFieldLabel", "TabGeneral", Bounds{8, 290, 60, 14}, "Profile:"},
        {Kind::Edit, "ProfileEdit", "TabGeneral", Bounds{70, 286, 410, 21}},

        {Kind::TabSheet, "TabOutput", "PageControl1", Bounds{}, "Output"},
        {Kind::Label, "QueueLabel", "TabOutput", Bounds{8, 8, 200, 14}, "Print Queue:"},
        {Kind::ComboBox, "QueueList", "TabOutput", Bounds{8, 24, 380, 21}},
        {Kind::Button, "InfoQueue", "TabOutput", Bounds{400, 22, 80, 23}, "More Info..."},
        {Kind::Button, "ActivateQueueButton", "TabOutput", Bounds{8, 54, 180, 25}, "Activate Print Queue"},
        {Kind::Button, "QueuePropertiesButton", "TabOutput", Bounds{196, 54, 240, 25},
         "Edit Print Queue Printer Properties"},
        {Kind::Button, "AddPrinterButton", "TabOutput", Bounds{8, 86, 75, 25}, "Add", "How to install a Printer"},
        {Kind::CheckBox, "RipToFile", "TabOutput", Bounds{8, 130, 120, 17}, "Rip to file"},
        {Kind::Button, "InfoRip", "TabOutput", Bounds{400, 126, 80, 23}, "More Info..."},
        {Kind::Edit, "FileNameEdit", "TabOutput", Bounds{8, 152, 380, 21}, "", "", "disabled"},
        {Kind::Button, "FileNameBrowse", "TabOutput", Bounds{392, 151, 24, 23}, "...", "", "disabled"},
        {Kind::Button, "SetPathsButton", "TabOutput", Bounds{8, 190, 100, 25}, "Set Paths..."},
        {Kind::Button, "TestPageButton", "TabOutput", Bounds{8, 230, 100, 25}, "Test Page"},
        {Kind::Button, "SendFileButton", "TabOutput", Bounds{116, 230, 100, 25}, "Send File"},

        {Kind::TabSheet, "TabProfiles", "PageControl1", Bounds{}, "Profiles"},
        {Kind::Image, "GamutPicture", "TabProfiles", Bounds{8, 8, 150, 150}},
        {Kind::Image, "CurvePicture", "TabProfiles", Bounds{166, 8, 150, 150}},
        {Kind::Memo, "InfoMemo", "TabProfiles", Bounds{8, 166, 480, 118}, "", "", "readonly"},
        {Kind::Button, "SelectProfileButton", "TabProfiles", Bounds{330, 8, 150, 25}, "Select Profile"},
        {Kind::Button, "FindClosestButton", "TabProfiles", Bounds{330, 38, 150, 25}, "Find Closest.."},
        {Kind::Button, "PrintProfileButton", "TabProfiles", Bounds{330, 68, 150, 25}, "Print Profile"},
        {Kind::Button, "InfoProfiles", "TabProfiles", Bounds{330, 98, 150, 25}, "More Info..."},
        {Kind::Button, "AdvancedButton", "TabProfiles", Bounds{330, 128, 150, 25}, "Advanced", "", "menu=Advanced"},

        {Kind::TabSheet, "TabDither", "PageControl1", Bounds{}, "Dither"},
        {Kind::RadioButton, "Dither0", "TabDither", Bounds{8, 8, 250, 17}, "Error Diffusion (Floyd Steinburg)", "",
         "tag=0 checked"},
        {Kind::RadioButton, "Dither1", "TabDither", Bounds{8, 28, 250, 17}, "Bayer Ordered Dither ", "", "tag=1"},
        {Kind::RadioButton, "Dither2", "TabDither", Bounds{8, 48, 250, 17}, "Fine Dispersed Dot FM Screen", "", "tag=2"},
        {Kind::RadioButton, "Dither3", "TabDither", Bounds{8, 68, 250, 17}, "Clustered Halftone Dot", "", "tag=3"},
        {Kind::RadioButton, "Dither4", "TabDither", Bounds{8, 88, 250, 17}, "Custom Screen (user defined)", "", "tag=4"},
        {Kind::RadioButton, "Dither5", "TabDither", Bounds{8, 108, 250, 17}, "Multi-Custom Screen (user defined)", "",
         "tag=5"},
        {Kind::Label, "DitherName", "TabDither", Bounds{8, 132, 250, 16}, "", "", "bold"},
        {Kind::Label, "DitherDescription", "TabDither", Bounds{8, 150, 310, 72}},
        {Kind::Label, "NoiseLabel", "TabDither", Bounds{8, 230, 60, 14}, "Noise:"},
        {Kind::SpinEdit, "NoiseEdit", "TabDither", Bounds{70, 226, 60, 21}, "", "", "min=0 max=128"},
        {Kind::Label, "NoiseDescription", "TabDither", Bounds{8, 252, 310, 44}, kNoiseDescription},
        {Kind::Panel, "ScreenPanel", "TabDither", Bounds{8, 252, 310, 66}, "", "", "hidden"},
        {Kind::ListBox, "ChannelList", "ScreenPanel", Bounds{4, 4, 110, 58}},
        {Kind::Label, "AngleLabel", "ScreenPanel", Bounds{120, 6, 36, 14}, "Angle:"},
        {Kind::SpinEdit, "AngleEdit", "ScreenPanel", Bounds{158, 2, 60, 21}, "", "",
         "min=0 max=90 step=0.05 decimals=2 disabled"},
        {Kind::Button, "DefaultAnglesButton", "ScreenPanel", Bounds{120, 34, 186, 25}, "Default (45,15,75,90)"},
        {Kind::Button, "ResetAnglesButton", "ScreenPanel", Bounds{222, 0, 84, 25}, "Reset Angles"},
        {Kind::PaintBox, "DitherPreview", "TabDither", Bounds{326, 8, kPreviewWidth, kPreviewHeight}},
        {Kind::CheckBox, "SingleChannel", "TabDither", Bounds{326, 174, 170, 17}, "Show Single Channel Only."},
        {Kind::Button, "SolidButton", "TabDither", Bounds{326, 198, 80, 25}, "Solid"},
        {Kind::Button, "GradientButton", "TabDither", Bounds{410, 198, 80, 25}, "Gradient"},
        {Kind::Button, "InfoDither", "TabDither", Bounds{326, 230, 164, 23}, "More Info..."},

        {Kind::TabSheet, "TabGCR", "PageControl1", Bounds{}, "GCR"},
        {Kind::PaintBox, "CurvePaintBox", "TabGCR", Bounds{8, 8, 200, 200}},
        {Kind::Label, "GcrIdLabel", "TabGCR", Bounds{8, 214, 200, 14}, "", "", "hidden"},
        {Kind::GroupBox, "GcrGroup", "TabGCR", Bounds{220, 8, 130, 118}, "GCR"},
        {Kind::RadioButton, "GcrNone", "GcrGroup", Bounds{10, 20, 110, 17}, "None"},
        {Kind::RadioButton, "GcrStandard", "GcrGroup", Bounds{10, 44, 110, 17}, "Standard"},
        {Kind::RadioButton, "GcrLight", "GcrGroup", Bounds{10, 68, 110, 17}, "Light"},
        {Kind::RadioButton, "GcrTotal", "GcrGroup", Bounds{10, 92, 110, 17}, "Total"},
        {Kind::Button, "CustomGcrButton", "TabGCR", Bounds{360, 8, 120, 25}, "Custom GCR"},
        {Kind::Button, "DefaultGcrButton", "TabGCR", Bounds{360, 38, 120, 25}, "Default GCR"},
        {Kind::Button, "GcrTestPrintButton", "TabGCR", Bounds{360, 68, 120, 25}, "Test Print", "", "disabled"},
        {Kind::Button, "InfoUcr", "TabGCR", Bounds{360, 98, 120, 25}, "More Info..."},
        {Kind::GroupBox, "UcrModeGroup", "TabGCR", Bounds{220, 134, 260, 70}, "Mode"},
        {Kind::RadioButton, "UcrMode", "UcrModeGroup", Bounds{10, 20, 200, 17}, "Under Color Removal", "", "disabled"},
        {Kind::RadioButton, "BgMode", "UcrModeGroup", Bounds{10, 44, 200, 17}, "Black Generation", "", "disabled"},
    };
    rows.insert(rows.end(), pages.begin(), pages.end());
    // The media pages come after the five pages above, so "Page Size" has tab index 5 and
    // "Properties" 6. Their controls must be in this form before Tfcustommedia is constructed on
    // it.
    const std::vector<ControlDef> media = customMediaPages("PageControl1");
    rows.insert(rows.end(), media.begin(), media.end());
    const std::vector<ControlDef> buttons{
        {Kind::Button, "OKButton", "", Bounds{190, 368, 75, 25}, "OK"},
        {Kind::Button, "CancelButton", "", Bounds{270, 368, 75, 25}, "Cancel", "", "modal=cancel"},
        {Kind::Button, "HelpButton", "", Bounds{350, 368, 75, 25}, "Help"},
        {Kind::Button, "ResetButton", "", Bounds{8, 368, 100, 25}, "Reset Default"},
    };
    rows.insert(rows.end(), buttons.begin(), buttons.end());
    return rows;
}

// Compares the two points and the mode and leaves MaxInk out, so a preset's button stays checked
// when only the ink limit differs.
bool ucrEquals(const plugin::UcrSettings& a, const plugin::UcrSettings& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.Mode == b.Mode;
}

// The selected queue entry's printer name: its text up to " on ".
std::string printerNameOf(std::string_view entry) {
    // Cuts at the first " on ": "Plotter on usb1" gives "Plotter", and an entry without it is
    // taken whole.
    const auto on = entry.find(" on ");
    return std::string(on == std::string_view::npos ? entry : entry.substr(0, on));
}

platform::Bitmap greyRamp(int width, int height) {
    platform::Bitmap ramp(width, height, 24);
    for (int y = 0; y < height; ++y) {
        // Black at the top and lighter towards the bottom, one grey per row. With 160 rows, row 80
        // gives 80 * 255 / 160 = 127 and row 159 gives 253, so full white is not reached. A height
        // of 0 never enters the loop and cannot divide.
        const auto grey = static_cast<std::uint8_t>(y * 255 / height);
        // Setting all three bytes of a pixel to the same value makes grey, so one fill covers the
        // row.
        std::memset(ramp.scanLine(y), grey, static_cast<std::size_t>(width) * 3);
    }
    return ramp;
}

platform::Bitmap solid(int width, int height, platform::Rgb c) {
    platform::Bitmap b(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = b.scanLine(y);
        // The bytes of a 24-bit pixel lie in the order blue, green, red.
        for (int x = 0; x < width; ++x) p[3 * x] = c.b, p[3 * x + 1] = c.g, p[3 * x + 2] = c.r;
    }
    return b;
}

}  // namespace

// The texts are indexed by dither type, so their order must match the radio buttons' tags 0 to 5.
// Other values give none, and refreshDither then keeps the texts and buttons it has.
std::optional<DitherTexts> ditherTexts(int ditherType) {
    static constexpr DitherTexts kTexts[] = {
        {"Error Diffusion",
         "Error Diffusion (Floyd Steinburg) is a high quality dither. It is ideal for gradual blends, and detailed "
         "artwork. It is not suited for high speed applications due to increased file size, and processing time."},
        {"Ordered Dither",
         "Ordered Dither (Bayer) is a dispersed dot dither. It requires very little time to calculate, and produces "
         "very small output files, making it ideal for high speed applications. It is not suited for very subtle "
         "graduations, and suffers from slight banding."},
        {"Fine Dispersed Dot Screen",
         "Fine FM Screen is a high quality stochastic dispersed dot screen. It represents the best compromise between "
         "the quality of error diffusion, and the processing speed of Ordered dither. It offers a more uniform "
         "pattern, avoiding worm like artifacts, at the expense of appearing slightly grainy."},
        {"Clustered Dot Screen",
         "Clustered Dot Screens are useful for printers that have difficulty printing individual dots. They are also "
         "less sensative to individual machines, making them suitable when no profile information is available."},
        {"Custom Screen",
         "Custom Screens can be created using the Screen Editor utility. This allows application specific screens to "
         "be implimented by the user."},
        {"Multi-Custom Screen",
         "Multi-Custom Screens can be created using the Screen Editor utility. Allowing precalculated screen "
         "rotations to improve both speed and output quality."},
    };
    if (ditherType < 0 || ditherType > 5) return std::nullopt;
    return kTexts[ditherType];
}

// Makes a number from the raw bytes of the settings, so that equal bytes give equal ids. Each step
// multiplies by 131 and adds a byte: bytes 1 and 2 alone would give 1 * 131 + 2 = 133. The 32-bit
// sum wraps around, so different settings can share an id. Unlike ucrEquals, it also reacts to
// MaxInk.
std::string gcrIdText(const plugin::UcrSettings& ucr) {
    std::uint32_t h = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&ucr);
    for (std::size_t i = 0; i < sizeof ucr; ++i) h = h * 131u + bytes[i];
    return "GCR ID: " + std::to_string(h);
}

// Screens the source with the separation code's own routines and turns the drop counts back into a
// picture of the same size. The caller must have prepared the noise table and screens in screening
// for this dither type, as refreshDither does. Only the first four of the eight angles are used.
platform::Bitmap ditherPreview(separation::ScreeningState& screening, int ditherType, const double (&angles)[8],
                               const platform::Bitmap& source, bool singleChannel) {
    const int w = source.width(), h = source.height();
    separation::setLevels(screening, ditherType == 0 ? 0 : 1, 1, 1);
    const separation::ScreenPlaneRow screen = separation::screenRoutineFor(ditherType);
    // Each plane has its own position, set up once from its angle and then advanced on every row,
    // so the screen continues from one line to the next.
    separation::ScreenPosition positions[4];
    for (int p = 0; p < 4; ++p) separation::setScreenAngle(positions[p], angles[p]);
    std::vector<std::uint8_t> planes[4];
    std::vector<std::int32_t> errors[4];
    for (int p = 0; p < 4; ++p) {
        planes[p].resize(static_cast<std::size_t>(w));
        // The error rows live outside the row loop, so what one line leaves in them is there for
        // the next. Each has 8 entries more than the picture is wide: 168 for a width of 160.
        errors[p].assign(static_cast<std::size_t>(w) + 8, 0);
    }
    platform::Bitmap out(w, h, 24);
    std::int32_t direction = 1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = source.scanLine(y);
        // Bytes per pixel: 3 for a 24-bit source and 4 for a 32-bit one. The first three are read
        // as blue, green and red.
        const int step = source.bitsPerPixel() / 8;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t b = in[step * x], g = in[step * x + 1], r = in[step * x + 2];
            const auto i = static_cast<std::size_t>(x);
            // Single-channel mode screens just the blue byte in plane 0, which is enough for a
            // grey source. Otherwise planes 1 to 3 take red, green and blue. Planes not in use are
            // filled with 255, and their results are not read back.
            if (singleChannel) planes[0][i] = b, planes[1][i] = planes[2][i] = planes[3][i] = 255;
            else planes[0][i] = 255, planes[1][i] = r, planes[2][i] = g, planes[3][i] = b;
        }
        // Flipped before use, so the first row runs with -1, the second with 1, and so on in turn.
        direction = -direction;
        for (int p = 0; p < 4; ++p) {
            separation::advanceScreenPosition(positions[p]);
            // Input and output are the same buffer: the routine replaces the colour values with
            // drop counts, which the loop below reads.
            screen(planes[p].data(), planes[p].data(), errors[p].data(), direction, positions[p].cosStep,
                   positions[p].sinStep, w, positions[p].posA, positions[p].posB, screening);
        }
        std::uint8_t* o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(x);
            // Relies on 8-bit wrap-around: 0 drops becomes 255, which is white, and 1 drop becomes
            // 0, which is black.
            auto shade = [](std::uint8_t drops) { return static_cast<std::uint8_t>(drops - 1); };
            if (singleChannel) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = shade(planes[0][i]);
            else o[3 * x + 2] = shade(planes[1][i]), o[3 * x + 1] = shade(planes[2][i]), o[3 * x] = shade(planes[3][i]);
        }
    }
    return out;
}

// ---- The dialog -----------------------------------------------------------------------

Tfsettings::Tfsettings(plugin::Driver& driver)
    : Form(kForm, layout()),
      driver_(driver),
      ui_(driver.ui()),
      previewScreening_(std::make_unique<separation::ScreeningState>()) {
    description = "settings dialog";
    Form& f = *this;
    // The media form is built on this dialog's controls and fills its own pages at once, so the
    // layout must already exist. Its two hooks are then replaced, because a change there must
    // collect and redraw the whole dialog and not just the media pages.
    media_ = std::make_unique<Tfcustommedia>(driver.settings, ui_, f);
    media_->collectAndShow = [this] {
        Collect();
        Show();
    };
    media_->showSettings = [this] { Show(); };

    presets_ = plugin::loadPresetList(driver.registry());
    f["PresetList"].items = presets_.names;
    try {
        Control& queues = f["QueueList"];
        const auto printers = driver.spooler().printers();
        // Entries are added in the spooler's order, and PrinterIndex in the record is a position
        // in this list.
        for (std::size_t i = 0; i < printers.size(); ++i) {
            queues.items.push_back(printers[i].name);
            if (printers[i].isDefault) queues.itemIndex = static_cast<int>(i);
        }
    } catch (const std::exception&) {
        // No spooler: the list stays empty.
    }
    // The selected row is used directly as an index into ScreenAngles, which has 8 entries, so
    // there must not be more than 8 labels.
    for (std::string_view label : plugin::kScreenAngleSlotLabels) f["ChannelList"].items.emplace_back(label);
    ditherSource_ = greyRamp(kPreviewWidth, kPreviewHeight);

    f["PresetList"].onChange = [this] { PresetListChange(); };
    f["StoreButton"].onClick = [this] { StoreClick(); };
    f["RemoveButton"].onClick = [this] { RemoveClick(); };
    f["DraftMode"].onClick = [this] { ModeClick("DRAFT"); };
    f["NormalMode"].onClick = [this] { ModeClick("NORMAL"); };
    f["HiResMode"].onClick = [this] { ModeClick("HIRES"); };
    f["QueueList"].onChange = [this] { QueueListChange(); };
    f["RipToFile"].onClick = [this] { RipToFileClick(); };
    f["FileNameBrowse"].onClick = [this] { FileNameBrowseClick(); };
    f["ActivateQueueButton"].onClick = [this] { QueueButtonClick(false); };
    f["QueuePropertiesButton"].onClick = [this] { QueueButtonClick(true); };
    // The callback is tested at the time of the click, so it can be assigned after construction.
    // The GMA window and profile library callbacks work the same way.
    f["SetPathsButton"].onClick = [this] {
        if (setPaths) setPaths();
        else ui_.messageDlg("The paths dialog is not available", platform::MsgType::Information, platform::mbOK);
    };
    f["SelectProfileButton"].onClick = [this] { SelectProfileClick(); };
    f["FindClosestButton"].onClick = [this] { FindClosestClick(); };
    for (int tag = 0; tag < 6; ++tag) f[kDitherRadios[tag]].onClick = [this, tag] { DitherMethodClick(tag); };
    f["NoiseEdit"].onChange = [this] { NoiseChange(); };
    f["ChannelList"].onClick = [this] { ChannelListClick(); };
    f["AngleEdit"].onChange = [this] { AngleChange(); };
    f["DefaultAnglesButton"].onClick = [this] { AnglesClick(true); };
    f["ResetAnglesButton"].onClick = [this] { AnglesClick(false); };
    f["SingleChannel"].onClick = [this] { drawDitherPreview(); };
    f["SolidButton"].onClick = [this] { SolidClick(); };
    f["GradientButton"].onClick = [this] { GradientClick(); };
    // The value is copied into the handler, since the loop's own names are gone by the time the
    // button is clicked.
    for (const auto& [name, preset] : kUcrRadios) f[name].onClick = [this, p = preset] { UcrPresetClick(p); };
    f["UcrMode"].onClick = [this] { UcrModeClick(0); };
    f["BgMode"].onClick = [this] { UcrModeClick(1); };
    f["CustomGcrButton"].onClick = [this] { CustomGcrClick(); };
    f["DefaultGcrButton"].onClick = [this] { DefaultGcrClick(); };
    f["GcrTestPrintButton"].onClick = [this] { refreshGcr(); };
    f["OKButton"].onClick = [this] { OKClick(); };
    f["HelpButton"].onClick = [this] { Show(); };
    f["ResetButton"].onClick = [this] { ResetDefaultClick(); };
    for (const auto& [button, topic] : kMoreInfo) f[button].onClick = [this, t = topic] { MoreInfoClick(t); };
    for (const auto& [button, command] : kChartButtons) f[button].onClick = [this, c = command] { ChartClick(c); };
    for (const ChartItem& item : kChartItems) f[item.menuName].onClick = [this, c = item.command] { ChartClick(c); };
    f["UseDefaultProfile1"].onClick = [this] {
        SwitchClick("UseDefaultProfile1", &separation::RunTimeSwitches::useDefaultProfile);
    };
    f["DisableGMA1"].onClick = [this] { SwitchClick("DisableGMA1", &separation::RunTimeSwitches::disableGma); };
    f["DisableCachedLUT1"].onClick = [this] {
        SwitchClick("DisableCachedLUT1", &separation::RunTimeSwitches::disableCachedLut);
    };
    // A failure is shown as a message here, so it does not leave the click handler as an
    // exception.
    f["WriteGMA1"].onClick = [this] {
        try {
            profiles::writeGmaToProfile(driver_.settings, ui_, driver_.folders());
        } catch (const std::exception& e) {
            ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        }
    };
    f["EditGMAWindow1"].onClick = [this] {
        if (editGmaWindow) editGmaWindow();
        else ui_.messageDlg("The GMA preview is not available", platform::MsgType::Information, platform::mbOK);
        // Redraws the GCR page whether or not the window could be opened.
        refreshGcr();
    };
    f["SetDebugPrintMode1"].onClick = [this] { DebugPrintModeClick(); };
}

// Accepts a page's control name or its caption, ignoring case: "TabGCR" and "gcr" both select
// index 4. The control name is the steadier key, because showProfileCheck changes the caption of
// the General page. An unknown page leaves the current one open and returns false.
bool Tfsettings::activatePage(std::string_view page) {
    Control& pages = (*this)["PageControl1"];
    int index = 0;
    for (const Control& c : controls()) {
        // Only tab sheets of this page control are counted, because itemIndex is a position among
        // them and not among all controls.
        if (c.kind != Kind::TabSheet || c.parent != pages.name) continue;
        if (platform::equalsIgnoreCase(c.name, page) || platform::equalsIgnoreCase(c.caption, page)) {
            pages.itemIndex = index;
            changed();
            return true;
        }
        ++index;
    }
    return false;
}

void Tfsettings::Show() {
    // Set until the last control is filled, so that change handlers testing it return without
    // writing to the record.
    refreshing_ = true;
    Form& f = *this;
    const plugin::DriverSettings& s = driver_.settings;
    f["RecordLabel"].caption = std::string(s.DriverName.view()) + " Size: " + std::to_string(s.RecordSize);
    f["ProfileEdit"].text = std::string(s.ProfileName.view());
    Control& queues = f["QueueList"];
    // A stored position the list no longer has, such as 3 in a list of two printers, shows as no
    // selection.
    queues.itemIndex = s.PrinterIndex >= 0 && s.PrinterIndex < static_cast<int>(queues.items.size()) ? s.PrinterIndex
                                                                                                     : -1;
    queues.text = queues.itemIndex >= 0 ? queues.items[static_cast<std::size_t>(queues.itemIndex)] : "";
    // The check box has no field of its own in the record: a file name that is not empty means
    // "rip to file".
    f["RipToFile"].checked = !s.OutputFile.view().empty();
    f["FileNameEdit"].text = std::string(s.OutputFile.view());
    f["FileNameEdit"].enabled = f["FileNameBrowse"].enabled = f["RipToFile"].checked;
    refreshDither();
    // Has to run before showProfileCheck, because drawCurve copies the record's GCR values into
    // workingUcr and the check is made against that copy.
    refreshGcr();
    showProfilePreviews();
    showProfileCheck();
    media_->Show();
    refreshing_ = false;
    changed();
}

// Takes over only what its handlers have not yet stored. Dither, noise, angles and GCR values are
// written to the record by their own handlers, so they do not appear here.
void Tfsettings::Collect() {
    Form& f = *this;
    plugin::DriverSettings& s = driver_.settings;
    const std::string& profile = f["ProfileEdit"].text;
    // Cuts the name to 255 characters, the same limit as for the output file.
    s.ProfileName = std::string_view(profile).substr(0, 255);
    s.PrinterIndex = f["QueueList"].itemIndex;
    // With the box unchecked an empty name is stored, whatever the edit still shows, and the next
    // Show clears the edit.
    s.OutputFile = f["RipToFile"].checked ? std::string_view(f["FileNameEdit"].text).substr(0, 255) : "";
    // Runs last: if one of its number edits cannot be read, it applies the print defaults to this
    // same record instead of the values on its pages.
    media_->Collect();
}

void Tfsettings::showProfilePreviews() {
    Form& f = *this;
    const std::filesystem::path profile(std::string(driver_.settings.ProfileName.view()));
    const std::filesystem::path file = plugin::profilePath(driver_, driver_.settings.ProfileName.view());
    // The gamut picture, the curves and the text succeed or fail together. If one throws, all
    // three are replaced, so pictures from one profile never stand beside the text of another.
    try {
        const auto gamut = profiles::gamutDiagram(driver_.colour, driver_.separation, file);
        f["GamutPicture"].setPicture(
            profiles::framedPreview(gamut ? &*gamut : nullptr, profiles::kButtonFaceColour));
        f["CurvePicture"].setPicture(profiles::curvesGraph(driver_.colour, driver_.separation, file));
        f["InfoMemo"].items = profiles::informationLines(profile);
        // The memo keeps both a list of lines and one text, and the two are set to the same
        // content.
        std::string text;
        for (const std::string& line : f["InfoMemo"].items) text += line + "\n";
        f["InfoMemo"].text = text;
    } catch (const std::exception& e) {
        f["GamutPicture"].setPicture(profiles::framedPreview(nullptr, profiles::kButtonFaceColour));
        f["CurvePicture"].setPicture(platform::Bitmap());
        f["InfoMemo"].items = {e.what()};
        f["InfoMemo"].text = e.what();
    }
}

void Tfsettings::showProfileCheck() {
    Form& f = *this;
    // Compares the profile with the record and the working GCR values. The result fills the
    // labels, marks the tab and picks the print mode button, all of which therefore follow the
    // settings and not the last click.
    const profiles::ProfileCheck check =
        profiles::checkProfileAgainstSettings(driver_.settings, driver_.colour.workingUcr, driver_.folders());
    f["ProfileLabel"].caption = check.profileLabel;
    f["CurrentLabel"].caption = check.currentLabel;
    f["InkSetLabel"].caption = check.inkSetLabel;
    f["ProblemText"].caption = check.description;
    // Kept for OKClick, which asks before saving settings that have a reported problem.
    problem_ = check.error;
    problemText_ = check.description;
    Control& picture = f["ErrorPicture"];
    picture.hint = check.description;
    picture.visible = check.error;
    // The red square is made on the first problem only. Later ones find a picture of width 32 and
    // just make it visible again.
    if (check.error && picture.picture.width() == 0) picture.setPicture(solid(32, 32, platform::Rgb{220, 0, 0}));
    f["TabGeneral"].caption = check.error ? "General (!)" : "General";
    f["DraftMode"].checked = check.mode == profiles::PrintModeButton::Draft;
    f["NormalMode"].checked = check.mode == profiles::PrintModeButton::Normal;
    f["HiResMode"].checked = check.mode == profiles::PrintModeButton::HiRes;
}

// ---- Dither page ------------------------------------------------------------------------

void Tfsettings::refreshDither() {
    Form& f = *this;
    const plugin::DriverSettings& s = driver_.settings;
    // For a type outside 0 to 5 the buttons and texts stay as they were, and the rest of the page
    // is still refreshed.
    if (const auto texts = ditherTexts(s.DitherType)) {
        for (int tag = 0; tag < 6; ++tag) f[kDitherRadios[tag]].checked = tag == s.DitherType;
        f["DitherName"].caption = std::string(texts->name);
        f["DitherDescription"].caption = std::string(texts->description);
    }
    const bool diffusion = s.DitherType == 0;
    // The noise text and the screen panel occupy the same place on the page, so exactly one of
    // them is visible: the text for error diffusion, the panel for the screens.
    f["NoiseDescription"].visible = diffusion;
    f["ScreenPanel"].visible = !diffusion;
    const int channel = f["ChannelList"].itemIndex;
    // Without a chosen channel there is no angle to show, so the edit is locked and keeps its
    // text.
    f["AngleEdit"].enabled = channel >= 0;
    if (channel >= 0) f["AngleEdit"].setNumber(s.ScreenAngles[channel]);
    f["NoiseEdit"].text = std::to_string(s.NoiseAmount);
    // The preview has its own screening state, so trying out noise and screens here does not touch
    // the driver's. Noise table and screens must be renewed before the drawing below uses them.
    separation::makeNoiseTable(*previewScreening_, s.NoiseAmount);
    separation::loadScreens(*previewScreening_, s.DitherType);
    drawDitherPreview();
}

// Redraws with the tables that refreshDither loaded last. That is enough when only the source
// picture or the single-channel box has changed; a new type or noise amount needs refreshDither.
void Tfsettings::drawDitherPreview() {
    const plugin::DriverSettings& s = driver_.settings;
    (*this)["DitherPreview"].setPicture(
        ditherPreview(*previewScreening_, s.DitherType, s.ScreenAngles, ditherSource_, (*this)["SingleChannel"].checked));
    changed();
}

void Tfsettings::DitherMethodClick(int tag) {
    if (refreshing_) return;
    driver_.settings.DitherType = tag;
    // Refreshes the whole dialog and not just this page, so the profile check also runs again with
    // the new type.
    Show();
}

void Tfsettings::NoiseChange() {
    if (refreshing_) return;
    const auto v = (*this)["NoiseEdit"].number();
    // Half-typed or out-of-range input is ignored and the record keeps its last good amount. A
    // fraction is cut off, so 12.7 is stored as 12.
    if (!v || *v < 0 || *v > 128) return;
    driver_.settings.NoiseAmount = static_cast<std::int32_t>(*v);
    // refreshDither writes the noise text back into the edit being changed; the flag stops that
    // from starting this handler again.
    refreshing_ = true;
    refreshDither();
    refreshing_ = false;
}

void Tfsettings::ChannelListClick() {
    // Loads the angle of the newly chosen channel into AngleEdit. Under the flag, AngleChange does
    // not take this for input.
    refreshing_ = true;
    refreshDither();
    refreshing_ = false;
}

void Tfsettings::AngleChange() {
    if (refreshing_) return;
    const int channel = (*this)["ChannelList"].itemIndex;
    const auto v = (*this)["AngleEdit"].number();
    // An angle needs a channel to belong to, and text that is not a number leaves the stored angle
    // alone.
    if (channel < 0 || !v) return;
    driver_.settings.ScreenAngles[channel] = *v;
    refreshing_ = true;
    refreshDither();
    refreshing_ = false;
}

void Tfsettings::AnglesClick(bool defaults) {
    if (refreshing_) return;
    // Sets all eight slots, although the preview uses the first four: the default table for true,
    // zero for false.
    for (int i = 0; i < 8; ++i)
        driver_.settings.ScreenAngles[i] = defaults ? plugin::kDefaultScreenAngles[static_cast<std::size_t>(i)] : 0.0;
    refreshing_ = true;
    refreshDither();
    refreshing_ = false;
}

void Tfsettings::SolidClick() {
    // Cancelling the colour dialog keeps the present source. A chosen colour stays the source
    // until Gradient or another colour replaces it, also when the dither type changes.
    if (auto c = ui_.colourDialog("Color", platform::Rgb{128, 128, 128})) {
        ditherSource_ = solid(kPreviewWidth, kPreviewHeight, *c);
        drawDitherPreview();
    }
}

void Tfsettings::GradientClick() {
    ditherSource_ = greyRamp(kPreviewWidth, kPreviewHeight);
    drawDitherPreview();
}

// ---- GCR page ---------------------------------------------------------------------------

void Tfsettings::refreshGcr() {
    Form& f = *this;
    const plugin::UcrSettings& ucr = driver_.settings.Ucr;
    f["GcrIdLabel"].caption = gcrIdText(ucr);
    // Every button is tested against its preset, so custom values that match none leave all four
    // unchecked.
    for (const auto& [name, preset] : kUcrRadios)
        f[name].checked = ucrEquals(ucr, plugin::kUcrPresets[static_cast<std::size_t>(preset)]);
    f["BgMode"].checked = ucr.Mode == 1;
    f["UcrMode"].checked = ucr.Mode != 1;
    drawCurve();
}

void Tfsettings::drawCurve() {
    Control& box = (*this)["CurvePaintBox"];
    const plugin::UcrSettings& ucr = driver_.settings.Ucr;
    // Resets the working copy from the record, which makes the record the one that counts. A
    // handler that changes workingUcr must therefore store it in the record before it calls
    // refreshGcr.
    driver_.colour.workingUcr = ucr;
    try {
        // The ink curves of the chosen profile are wanted for the graph. If it cannot be
        // activated, the graph is still drawn from the curves and GCR values held at that moment,
        // so the box is not left empty.
        plugin::activateProfile(driver_, driver_.settings.ProfileName.view(), false, 0.0);
        box.setPicture(gamut_tools::renderBlackGenerationGraph(driver_.colour.workingUcr, driver_.colour.inkCurves,
                                                               box.bounds.width, box.bounds.height));
    } catch (const std::exception&) {
        box.setPicture(gamut_tools::renderBlackGenerationGraph(driver_.colour.workingUcr, driver_.colour.inkCurves,
                                                               box.bounds.width, box.bounds.height));
    }
    // Runs after success and failure alike, and its own errors are dropped, because the graph has
    // been drawn and the dialog can go on.
    try {
        plugin::releaseProfile(driver_);
    } catch (...) {
    }
    char hint[160];
    // The hint shows the record's values, not the working copy the graph was drawn from. snprintf
    // cuts the text if it does not fit the buffer.
    std::snprintf(hint, sizeof hint, "Data: %.2f , %.2f , %.2f ,%.2f Limit: %d Mode: %d", ucr.X1, ucr.Y1, ucr.X2,
                  ucr.Y2, static_cast<int>(ucr.MaxInk), static_cast<int>(ucr.Mode));
    box.hint = hint;
}

void Tfsettings::UcrPresetClick(int preset) {
    if (refreshing_) return;
    // The preset is applied to the working copy and the whole result goes to the record. That
    // order matters, since refreshGcr copies the record back over the working values.
    plugin::chooseUcrPreset(driver_.colour.workingUcr, preset);
    driver_.settings.Ucr = driver_.colour.workingUcr;
    refreshGcr();
    changed();
}

void Tfsettings::UcrModeClick(int mode) {
    if (refreshing_) return;
    // Changes the mode alone; the copy to the record then makes the other working values current
    // there as well.
    driver_.colour.workingUcr.Mode = mode;
    driver_.settings.Ucr = driver_.colour.workingUcr;
    refreshGcr();
    changed();
}

void Tfsettings::CustomGcrClick() {
    if (refreshing_) return;
    driver_.colour.workingUcr = driver_.settings.Ucr;
    // The black-generation editor runs through the driver's window table (selector 12).
    if (editBlackGeneration) editBlackGeneration();
    refreshGcr();
    changed();
}

void Tfsettings::DefaultGcrClick() {
    if (refreshing_) return;
    Control& standard = (*this)["GcrStandard"];
    if (standard.checked) return;
    // Goes through the Standard button, so it takes the same path as a user's click: preset 2 is
    // chosen, stored and drawn. If the button is already checked there is nothing to do.
    click(standard);
}

// ---- General and Output pages -------------------------------------------------------------

void Tfsettings::PresetListChange() {
    if (refreshing_) return;
    Control& list = (*this)["PresetList"];
    presets_.selected = list.itemIndex;
    if (list.itemIndex < 0) return;
    // A failed load may leave the record partly changed, so the copy puts all of it back. Show
    // then runs in both cases.
    const plugin::DriverSettings kept = driver_.settings;
    if (!plugin::selectPreset(driver_.registry(), presets_.selectedName(), driver_.settings))
        driver_.settings = kept;
    Show();
}

void Tfsettings::StoreClick() {
    // The preset should hold what is on the screen, so edits not yet stored are collected first.
    Collect();
    try {
        plugin::storePreset(driver_.registry(), ui_, presets_, driver_.settings);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
    }
    Control& list = (*this)["PresetList"];
    // The list is rebuilt from presets_ even after an error, so that names and selection match
    // what presets_ now holds.
    list.items = presets_.names;
    list.itemIndex = presets_.selected;
    list.text = presets_.selectedName();
    changed();
}

void Tfsettings::RemoveClick() {
    // The list's current row decides which preset goes. Only the preset list changes here; the
    // settings in use stay as they are.
    presets_.selected = (*this)["PresetList"].itemIndex;
    try {
        plugin::deletePreset(driver_.registry(), ui_, presets_);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
    }
    Control& list = (*this)["PresetList"];
    list.items = presets_.names;
    list.itemIndex = presets_.selected;
    list.text = presets_.selectedName();
    changed();
}

void Tfsettings::ModeClick(std::string_view printMode) {
    if (refreshing_) return;
    ui_.beep();
    // The mode's values must be in the record before the search, which looks for a profile that
    // fits them. If the search fails the new mode remains, and Show presents it with the profile
    // still set.
    plugin::applyPrintMode(driver_.settings, printMode);
    try {
        findClosestProfile();
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
    }
    Show();
}

void Tfsettings::QueueListChange() {
    if (refreshing_) return;
    // Stored at once, so that a Show started by another control does not put the previous queue
    // back.
    driver_.settings.PrinterIndex = (*this)["QueueList"].itemIndex;
}

// Only unlocks the name and its browse button. The name reaches the record with Collect, which
// also drops it when the box is unchecked.
void Tfsettings::RipToFileClick() {
    (*this)["FileNameEdit"].enabled = (*this)["FileNameBrowse"].enabled = (*this)["RipToFile"].checked;
}

void Tfsettings::FileNameBrowseClick() {
    static const std::vector<platform::FileFilter> kFilters{{"Print Files (*.prn)", "*.prn"},
                                                            {"All files (*.*)", "*.*"}};
    Control& edit = (*this)["FileNameEdit"];
    std::string start = edit.text;
    // The dialog starts at the name already entered, or in the stored output folder when there is
    // none.
    if (start.empty()) start = plugin::getPath(driver_.registry(), driver_.folders(), "RipDir");
    auto chosen = ui_.saveFileDialog("Rip to file", kFilters, start);
    if (!chosen) return;
    // A name without an extension gets one: "poster" becomes "poster.prn", while "poster.tif" is
    // kept.
    if (std::filesystem::path(*chosen).extension().empty()) *chosen += ".prn";
    edit.text = *chosen;
    changed();
}

void Tfsettings::QueueButtonClick(bool properties) {
    const std::string name = printerNameOf((*this)["QueueList"].text);
    // The queue window and the property sheet belong to the desktop's printer tools.
    const std::vector<std::string> command = properties
                                                 ? std::vector<std::string>{"system-config-printer", "--show-printer", name}
                                                 : std::vector<std::string>{"system-config-printer", "--show-jobs", name};
    // The empty name is tested first, so without a queue no program is started and the message
    // appears directly.
    if (name.empty() || !ui_.startProgram(command))
        ui_.messageDlg(properties ? "\"Printer Properties\" for " + name + " are not available"
                                  : "Queue for Printer " + name + " is not available",
                       platform::MsgType::Warning, platform::mbOK);
}

void Tfsettings::SelectProfileClick() {
    if (!selectProfile) {
        ui_.messageDlg("The profile library is not available", platform::MsgType::Information, platform::mbOK);
        return;
    }
    // A true result means a profile was chosen and its name is in the record. Its default GMA
    // values are then read into the record; if that fails the user is told, and the new profile is
    // shown all the same.
    if (selectProfile()) {
        try {
            profiles::readDefaultGma(driver_.settings.ProfileName.view(), driver_.settings.Gma, driver_.folders());
        } catch (const std::exception& e) {
            ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        }
        Show();
    }
}

// Shared by the print mode buttons and Find Closest. It can throw, and both callers turn that into
// a message.
bool Tfsettings::findClosestProfile() {
    return profiles::findClosestProfile(driver_.settings, driver_.colour.workingUcr,
                                        profiles::profileDirectory(driver_.registry(), driver_.folders()),
                                        driver_.folders());
}

void Tfsettings::FindClosestClick() {
    try {
        findClosestProfile();
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
    }
    Show();
    ui_.beep();
    // An empty profile name after the search means nothing matched. The warning comes after Show,
    // so the dialog already displays that state behind it.
    if (driver_.settings.ProfileName.view().empty())
        ui_.messageDlg(profiles::kNoMatchingProfile, platform::MsgType::Warning, platform::mbOK);
}

void Tfsettings::MoreInfoClick(std::string_view topic) {
    const auto home = platform::hostProgramDir();
    // Finds the help file from the data folder and the program's folder; the latter also serves as
    // the base for the topic's document. Without an anchor the popup is centred.
    const auto file = settingsHelpFile(plugin::getPath(driver_.registry(), driver_.folders(), "DataDir"), home);
    showHelp(ui_, file, topic, std::nullopt, home);
}

void Tfsettings::ChartClick(std::string_view command) {
    const charts::ChartCommand* chart = charts::findChartCommand(command);
    // An unknown command ends here, before Collect, and so leaves the record untouched.
    if (!chart) return;
    // The chart prints with the dialog's values, and the dialog shows what it changed.
    Collect();
    charts::ChartRun run{plugin::jobContext(driver_), {}, {}};
    // The custom-profile sheets take their request from the profile wizard.
    run.wizard = [this](charts::ProfileRequest& request) {
        // Hands the request to the wizard together with its settings file from the host program's
        // folder. The handler captures this, so it may only be called while the dialog exists.
        return profiles::runProfileWizard(ui_, request, driver_.folders().hostProgram() / profiles::kWizardIni);
    };
    charts::runChartCommand(*chart, run);
    Show();
}

// One handler serves all the switches: item names the menu entry and flag selects the member to
// set. The switch acts on the driver at once and is not part of the settings record, so OK does
// not save it.
void Tfsettings::SwitchClick(std::string_view item, bool separation::RunTimeSwitches::*flag) {
    Control& c = (*this)[item];
    c.checked = !c.checked;
    driver_.separation.switches.*flag = c.checked;
    changed();
}

void Tfsettings::DebugPrintModeClick() {
    // Starts from the present value, so confirming without a change keeps it.
    std::string value = std::to_string(driver_.printJob.debugPrintMode);
    if (!ui_.inputQuery("Set Debug Print Mode", "Default =0", value)) return;
    const std::string t = platform::trim(value);
    int mode = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), mode);
    // The whole trimmed text has to be an integer: " 2 " sets mode 2, while "2a" or an empty entry
    // changes nothing.
    if (!t.empty() && ec == std::errc() && end == t.data() + t.size()) driver_.printJob.debugPrintMode = mode;
}

void Tfsettings::OKClick() {
    // The values on screen go into the record first, as that record is what gets saved.
    Collect();
    if (problem_) {
        const std::string question =
            "There is a problem with the current settings, do you wish to continue anyway?\r\r" + problemText_;
        // Any answer but Yes keeps the dialog open with nothing saved.
        if (ui_.messageDlg(question, platform::MsgType::Warning, platform::mbYesNo) != ModalResult::Yes) return;
    }
    try {
        plugin::saveSettings(driver_.registry(), driver_.settings);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        // A failed save also keeps the dialog open, so the user can try again; closing with OK
        // therefore means the settings were stored.
        return;
    }
    close(ModalResult::OK);
}

void Tfsettings::ResetDefaultClick() {
    // Resets the record together with the colour state, whose working GCR values the dialog uses
    // as well. Nothing is saved before OK.
    plugin::resetSettings(driver_.settings, driver_.colour);
    Show();
}

// Returns true only when the dialog was closed through OK, which is after a successful save. The
// callbacks are stored before the dialog is shown, and an empty one makes the matching button show
// a message or do nothing.
bool runSettingsDialog(plugin::Driver& driver, std::string_view page, std::function<bool()> selectProfile,
                       std::function<void()> editGmaWindow, std::function<void()> editBlackGeneration) {
    Tfsettings dialog(driver);
    dialog.selectProfile = std::move(selectProfile);
    dialog.editGmaWindow = std::move(editGmaWindow);
    dialog.editBlackGeneration = std::move(editBlackGeneration);
    // The constructor fills only the media pages, so this first Show is needed before the window
    // opens. It also precedes activatePage, which just switches the tab.
    dialog.Show();
    if (!page.empty()) dialog.activatePage(page);
    return driver.ui().showModal(dialog) == ModalResult::OK;
}

}  // namespace quendra::settings_ui
