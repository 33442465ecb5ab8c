/*
 * Runs the soft-proof window, in which a GMA record is chosen, tuned and judged on a proof
 * picture. The shared state is the engine's active record: loading a section or file replaces it,
 * and the bars write single values into it from their change handlers. After a change apply() maps
 * the palette and then repaintPreview() draws the proof, in that order throughout. A probe colour
 * picked in a picture decides which hue anchor the ColorTUNE bars edit, and saved_ keeps the
 * record as loaded for the reset buttons. Tool windows outside the form are reached through
 * optional callbacks, and showGmaPreview wraps it all in one modal call.
 */
#include "profiles/gma_preview/forms/preview_gma_form.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "gamut_tools/forms/black_generation_form.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/gma_sections.h"

namespace quendra::profiles::gma_preview {

namespace fs = std::filesystem;
using platform::ModalResult;
using platform::MsgType;
using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

// The status bar has two lines, intent and profile above the probe's readout, so that
// both fit the narrow window too.
constexpr int kStatusTop = 449, kStatusHeight = 36;
// The height follows from the status bar: 449 + 36 = 485, so the bar ends flush with the form.
constexpr FormDef kForm{"FPREVIEWGMA", "Soft Proof Virtual Printout Window V1.0", 766, kStatusTop + kStatusHeight, ""};
// The button column ends at x = 442 and the page control starts at 446, so a width of 445 hides
// the pages just by cutting them off.
constexpr int kWideWidth = 766, kNarrowWidth = 445;
constexpr platform::Rgb kWindowColour{240, 240, 240};

constexpr std::string_view kThumbnailHint =
    "Print Thumbnail Preview:\r\n \r\nThis feature will print out a\r\n2 inch preview of the current\r\nsettings.";
constexpr std::string_view kImageText =
    "Image Adjustments\r\nYou can use these settings to fine tune the look of \r\nthe printed artwork. You may find "
    "it easier to use \r\nthe Quick Adjustment buttons.  Simply click on \r\nLess, or More, until the desired look "
    "has been achieved. ";
constexpr std::string_view kAdvancedQuestion =
    "This feature is an advanced configuration option for factory settings.\rUnless you have been told to use this "
    "feature, you should not alter\rany of these settings.\r\rDo you wish to cancel this operation?";
constexpr std::string_view kGmaFilter = "GMA Settings (*.gma)";

// The image bars: name, label, value label, global value (5 is Gamma).
struct ImageBar {
    std::string_view bar, caption, valueLabel;
    int global;
};
// The order matters: globalChange finds a bar at index global - 1, and showValues pairs the first
// four entries with its own list of values and handles Gamma, the last, apart.
constexpr ImageBar kImageBars[] = {
    {"scclipping", "Clipping", "labelclipping", colour::kClipping},
    {"sccontrast", "Contrast", "labelcontrast", colour::kContrast},
    {"scsaturation", "Saturation", "labelsaturation", colour::kSaturation},
    {"scbrightness", "Brightness", "labelbrightness", colour::kBrightness},
    {"scgamma", "Gamma", "labelgamma", colour::kGamma},
};

// Builds the control table once, on the first call, and hands out the same one afterwards. A
// parent stands ahead of the controls placed in it, and their bounds are relative to it.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table = [] {
        std::vector<ControlDef> t{
            {Kind::Label, "labelgmadesc", "", Bounds{8, 6, 367, 16}, "Custom Printer Settings", "", "font=128,128,128"},
            {Kind::PaintBox, "p", "", Bounds{8, 24, 367, 375}},
            {Kind::SpeedButton, "dcolor", "", Bounds{382, 24, 60, 22}, "ColorTUNE", "", "group=1 allowallup"},
            {Kind::SpeedButton, "dimage", "", Bounds{382, 48, 60, 22}, "Image", "", "group=1 allowallup"},
            {Kind::SpeedButton, "dadvanced", "", Bounds{382, 72, 60, 22}, "Options", "", "group=1 allowallup"},
            {Kind::SpeedButton, "dnone", "", Bounds{382, 96, 60, 22}, "none", "", "group=1 allowallup hidden down"},
            {Kind::SpeedButton, "SpeedButton1", "", Bounds{382, 110, 60, 22}, "Original"},
            {Kind::SpeedButton, "dshowwindowlist", "", Bounds{382, 134, 60, 22}, "List"},
            {Kind::SpeedButton, "DGRAB", "", Bounds{382, 158, 60, 22}, "Add"},
            {Kind::SpeedButton, "dprintmini", "", Bounds{382, 190, 60, 22}, "Thumb", kThumbnailHint},
            {Kind::SpeedButton, "dquick0", "", Bounds{382, 230, 60, 22}, "Df", "Select Default GMA", "tag=0"},
            {Kind::SpeedButton, "dquick1", "", Bounds{382, 254, 60, 22}, "Ac", "Select Accurate GMA", "tag=1"},
            {Kind::SpeedButton, "dquick2", "", Bounds{382, 278, 60, 22}, "St", "Select Saturation GMA", "tag=2"},
            {Kind::SpeedButton, "dquick3", "", Bounds{382, 302, 60, 22}, "Ph", "Select Photo GMA", "tag=3"},
            {Kind::Label, "Label1", "", Bounds{8, 408, 100, 14}, "Preset Print Mode:"},
            {Kind::ComboBox, "COMBOGMA", "", Bounds{110, 404, 265, 21}},
            {Kind::Button, "Button1", "", Bounds{220, 426, 75, 22}, "Accept", "", "bold modal=ok"},
            {Kind::Button, "Button2", "", Bounds{300, 426, 75, 22}, "Cancel", "", "modal=cancel"},
            {Kind::StatusBar, "StatusBar1", "", Bounds{0, kStatusTop, kWideWidth, kStatusHeight}, "", "", "", "Rendering Intent: \nProfile Name\n"},
            {Kind::PageControl, "PageControl1", "", Bounds{446, 2, 316, 444}},
            {Kind::TabSheet, "TabSheet1", "PageControl1", Bounds{0, 0, 312, 420}, "ColorTUNE"},
            {Kind::TabSheet, "TabSheet2", "PageControl1", Bounds{0, 0, 312, 420}, "Image"},
            {Kind::TabSheet, "TabSheet3", "PageControl1", Bounds{0, 0, 312, 420}, "Options"},
            // Page 1.
            {Kind::GroupBox, "GroupOriginals", "TabSheet1", Bounds{4, 2, 121, 131}, "RGB Originals"},
            {Kind::PaintBox, "P1", "GroupOriginals", Bounds{4, 14, 113, 113}},
            {Kind::GroupBox, "GroupReproduction", "TabSheet1", Bounds{128, 2, 121, 131}, "Reproduction"},
            {Kind::PaintBox, "p2", "GroupReproduction", Bounds{4, 14, 113, 113}},
            {Kind::Shape, "shapergb", "TabSheet1", Bounds{256, 14, 48, 48}, "", "", "colour=255,255,255"},
            {Kind::Shape, "shapeink", "TabSheet1", Bounds{256, 70, 48, 48}, "", "", "colour=255,255,255"},
            {Kind::Shape, "pink", "TabSheet1", Bounds{264, 78, 32, 32}, "", "", "colour=255,255,255"},
            {Kind::Label, "Label2", "TabSheet1", Bounds{4, 138, 200, 14}, "How many patches to show"},
            {Kind::ScrollBar, "ScrollBar1", "TabSheet1", Bounds{4, 154, 300, 16}, "", "", "min=2 max=15 position=4"},
            {Kind::GroupBox, "GroupHue", "TabSheet1", Bounds{4, 170, 300, 74}, "Hue Selection"},
            {Kind::PaintBox, "P3", "GroupHue", Bounds{12, 16, 273, 25}, "", "Hue"},
            {Kind::PaintBox, "P4", "GroupHue", Bounds{12, 43, 273, 25}},
            {Kind::Label, "Label3", "TabSheet1", Bounds{4, 248, 150, 14}, "Click to select a color:"},
            {Kind::Shape, "shapehue", "TabSheet1", Bounds{160, 246, 20, 18}},
            {Kind::Label, "Label9", "TabSheet1", Bounds{186, 248, 110, 14}, "Maroon"},
            {Kind::PaintBox, "p5", "TabSheet1", Bounds{4, 266, 155, 19}},
            {Kind::PaintBox, "P6", "TabSheet1", Bounds{4, 286, 198, 17}},
            {Kind::GroupBox, "GroupSettings", "TabSheet1", Bounds{4, 306, 300, 82}, "Settings"},
            {Kind::SpeedButton, "DSHOWGRAPH", "GroupSettings", Bounds{8, 16, 50, 22}, "Graph", "Show Graph of current Settings"},
            {Kind::SpeedButton, "SpeedButton6", "GroupSettings", Bounds{62, 16, 30, 22}, "-"},
            {Kind::SpeedButton, "SpeedButton7", "GroupSettings", Bounds{96, 16, 30, 22}, "+"},
            {Kind::SpeedButton, "SpeedButton8", "GroupSettings", Bounds{130, 16, 50, 22}, "Reset", "Reset"},
            {Kind::Label, "Label11", "GroupSettings", Bounds{8, 42, 60, 14}, "Hue +/-"},
            {Kind::ScrollBar, "ScrollBar2", "GroupSettings", Bounds{70, 40, 170, 16}, "", "", "min=-100 max=100 step=5"},
            {Kind::Label, "Label13", "GroupSettings", Bounds{246, 42, 48, 14}, "0.00"},
            {Kind::Label, "Label12", "GroupSettings", Bounds{8, 62, 60, 14}, "Darkness"},
            {Kind::ScrollBar, "ScrollBar3", "GroupSettings", Bounds{70, 60, 170, 16}, "", "", "min=-100 max=100"},
            {Kind::Label, "Label14", "GroupSettings", Bounds{246, 62, 48, 14}, "0.00"},
            // Page 2.
            {Kind::GroupBox, "GroupImage", "TabSheet2", Bounds{4, 2, 300, 176}, "Image Adjustments"},
            {Kind::GroupBox, "GroupQuick", "TabSheet2", Bounds{4, 182, 300, 124}, "Quick Adjustment"},
            {Kind::GroupBox, "GroupNudge", "TabSheet2", Bounds{4, 310, 300, 40}, "Nudge %"},
            {Kind::ScrollBar, "ScrollBar4", "GroupNudge", Bounds{8, 16, 220, 16}, "", "", "min=1 max=10 position=4"},
            {Kind::Label, "Label20", "GroupNudge", Bounds{236, 18, 50, 14}, "4%"},
            {Kind::Memo, "MemoImage", "TabSheet2", Bounds{4, 352, 220, 60}, "", "", "readonly"},
            // Page 3.
            {Kind::GroupBox, "GroupAdvanced", "TabSheet3", Bounds{4, 2, 300, 82}, "Advanced Options"},
            {Kind::Button, "OpenGMA", "GroupAdvanced", Bounds{8, 18, 90, 24}, "Open GMA"},
            {Kind::Button, "SaveGMA", "GroupAdvanced", Bounds{104, 18, 90, 24}, "Save GMA"},
            {Kind::Button, "Advanced", "GroupAdvanced", Bounds{200, 18, 90, 24}, "Advanced"},
            {Kind::Button, "Calibration", "GroupAdvanced", Bounds{8, 48, 90, 24}, "Calibration"},
            {Kind::Button, "UcrGcr", "GroupAdvanced", Bounds{104, 48, 90, 24}, "UCR / GCR"},
            {Kind::GroupBox, "GroupGmaOptions", "TabSheet3", Bounds{4, 88, 300, 52}, "GMA Options"},
            {Kind::Button, "AddAll", "GroupGmaOptions", Bounds{8, 18, 90, 24}, "Add All"},
            {Kind::Button, "MakeDefault", "GroupGmaOptions", Bounds{104, 18, 90, 24}, "Make Default"},
            {Kind::Button, "Samples", "GroupGmaOptions", Bounds{200, 18, 90, 24}, "Samples"},
            {Kind::GroupBox, "GroupGamut", "TabSheet3", Bounds{4, 144, 300, 190}, "Gamut Preview"},
            {Kind::PaintBox, "P8", "GroupGamut", Bounds{9, 34, 281, 113}},
            {Kind::Label, "Label27", "GroupGamut", Bounds{9, 16, 140, 14}, "sRGB Gamut (CRT)"},
            {Kind::Label, "Label28", "GroupGamut", Bounds{160, 16, 130, 14}, "Printer Gamut"},
            {Kind::Label, "Label29", "GroupGamut", Bounds{9, 152, 200, 14}, "Hue Angle: "},
            {Kind::Label, "Label30", "TabSheet3", Bounds{4, 340, 300, 28},
             "Do not alter these settings if you are not sure what they do!", "", "font=255,0,0"},
        };
        // The three Hide buttons share one handler, so the page a button sits on makes no
        // difference. Their names are static because the definitions refer to them by view.
        for (int page = 1; page <= 3; ++page) {
            static const std::string names[] = {"Hide1", "Hide2", "Hide3"}, sheets[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
            t.push_back({Kind::Button, names[page - 1], sheets[page - 1], Bounds{230, 390, 74, 22}, "Hide"});
        }
        // The image bars, their labels and reset buttons, and the quick adjustments.
        static std::vector<std::string> names;
        // The definitions hold views of these strings, so the vector must not grow past its
        // reserve: moving a short string would leave its view dangling. 5 reset names and 4·3
        // quick names make 17, well within 40; keep the reserve above the count when adding rows.
        names.reserve(40);
        for (int i = 0; i < 5; ++i) {
            const ImageBar& b = kImageBars[i];
            const int y = 18 + 30 * i;
            names.push_back("Reset" + std::string(b.caption));
            t.push_back({Kind::Label, b.caption == "Gamma" ? "LabelGammaCaption" : b.caption, "GroupImage",
                         Bounds{8, y + 2, 70, 14}, b.caption});
            t.push_back({Kind::ScrollBar, b.bar, "GroupImage", Bounds{80, y, 140, 16}, "", "", "min=0 max=100"});
            t.push_back({Kind::Label, b.valueLabel, "GroupImage", Bounds{226, y + 2, 40, 14}, "0 %"});
            // names.back() is still this row's reset name, pushed at the top of the loop; a push
            // in between would give the button the wrong name.
            t.push_back({Kind::SpeedButton, names.back(), "GroupImage", Bounds{270, y, 22, 18}, "R", "Reset to Default"});
        }
        // Caption and bar name. The bar name is also the ending of the Less_ and More_ buttons,
        // which the constructor looks up under the same names.
        constexpr std::string_view quick[][2] = {
            {"Contrast", "sccontrast"}, {"Saturation", "scsaturation"}, {"Brightness", "scbrightness"}, {"Gamma (key)", "scgamma"}};
        for (int i = 0; i < 4; ++i) {
            const int y = 18 + 26 * i;
            names.push_back("QuickLabel" + std::to_string(i));
            t.push_back({Kind::Label, names.back(), "GroupQuick", Bounds{8, y + 4, 100, 14}, quick[i][0]});
            names.push_back("Less_" + std::string(quick[i][1]));
            t.push_back({Kind::Button, names.back(), "GroupQuick", Bounds{120, y, 70, 22}, "Less"});
            names.push_back("More_" + std::string(quick[i][1]));
            t.push_back({Kind::Button, names.back(), "GroupQuick", Bounds{200, y, 70, 22}, "More"});
        }
        return t;
    }();
    return table;
}

// A white 24-bit picture the size of the control. Most painters draw into the control's existing
// picture, so each box needs one of the right size before the first paint.
platform::Bitmap blankPicture(const platform::ui::Control& c) {
    platform::Bitmap b(c.bounds.width, c.bounds.height, 24);
    b.fill(255, 255, 255);
    return b;
}

// Reads one pixel, with positions outside the picture moved to the nearest edge: x = -3 reads
// column 0. The picture must have at least one pixel, since clamp needs an upper limit not below
// the lower one.
colour::Rgb8 pictureColour(const platform::Bitmap& b, int x, int y) {
    x = std::clamp(x, 0, b.width() - 1);
    y = std::clamp(y, 0, b.height() - 1);
    // The bytes of a pixel lie in the order blue, green, red, so they are swapped on the way out.
    const std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(b.bytesPerPixel());
    return {p[2], p[1], p[0]};
}

// The hue bars hold hundredths: position -35 stands for -0.35.
std::string twoDecimals(int position) { return platform::formatFixed(position / 100.0, 2); }

}  // namespace

// Prepares the texts and pictures, connects the controls, then fills the list and folds the
// window. No record is loaded here; showGmaPreview does that once the callbacks have been set.
TFPREVIEWGMA::TFPREVIEWGMA(colour::ColourEngine& engine, platform::Ui& ui)
    : Form(kForm, layout()), engine_(engine), ui_(ui) {
    description = "The soft-proof window needs a display";
    // Gives the reset buttons values to return to before any record has been loaded.
    colour::setGmaDefaults(saved_);
    (*this)["MemoImage"].text = std::string(kImageText);
    (*this)["StatusBar1"].items = {"Rendering Intent: ", "Profile Name", ""};
    // setStatus indexes the three items without a check, so they have to be in place before this
    // call.
    setStatus(0, "Rendering Intent: ");
    for (const char* box : {"p", "P1", "p2", "P3", "P4", "p5", "P6", "P8"}) (*this)[box].setPicture(blankPicture((*this)[box]));

    onShow = [this] { FormShow(); };
    (*this)["p"].onMouseDown = [this](int x, int y) { pMouseDown(x, y); };
    (*this)["dcolor"].onClick = [this] { pageButtonClick(1); };
    (*this)["dimage"].onClick = [this] { pageButtonClick(2); };
    (*this)["dadvanced"].onClick = [this] { pageButtonClick(3); };
    for (const char* hide : {"Hide1", "Hide2", "Hide3"}) (*this)[hide].onClick = [this] { HideClick(); };
    (*this)["ScrollBar1"].onChange = [this] { ScrollBar1Change(); };
    (*this)["ScrollBar2"].onChange = [this] { ScrollBar2Change(); };
    (*this)["ScrollBar3"].onChange = [this] { ScrollBar3Change(); };
    (*this)["ScrollBar2"].onEndScroll = [this] { hueBarsEndScroll(); };
    (*this)["ScrollBar3"].onEndScroll = [this] { hueBarsEndScroll(); };
    (*this)["SpeedButton6"].onClick = [this] { hueStepClick(-5); };
    (*this)["SpeedButton7"].onClick = [this] { hueStepClick(5); };
    (*this)["SpeedButton8"].onClick = [this] { SpeedButton8Click(); };
    // The handler keeps a copy of the pointer, which stays valid because it points to a string
    // literal.
    for (const char* box : {"P1", "P3", "P4"})
        (*this)[box].onMouseDown = [this, box](int x, int y) { swatchMouseDown(box, x, y); };
    (*this)["P3"].onMouseMove = [this](int x, int y) { P3MouseMove(x, y); };
    for (const ImageBar& b : kImageBars) {
        platform::ui::Control& bar = (*this)[b.bar];
        // Gamma has a handler of its own because its label uses another scale than the plain
        // percentage of the other bars.
        bar.onChange = b.global == colour::kGamma ? std::function<void()>([this] { scgammaChange(); })
                                                  : std::function<void()>([this, g = b.global] { globalChange(g); });
        bar.onEndScroll = [this] { imageEndScroll(); };
        (*this)["Reset" + std::string(b.caption)].onClick = [this, g = b.global] { resetClick(g); };
    }
    for (const char* bar : {"sccontrast", "scsaturation", "scbrightness", "scgamma"}) {
        (*this)["Less_" + std::string(bar)].onClick = [this, bar] { nudgeClick(bar, -1); };
        (*this)["More_" + std::string(bar)].onClick = [this, bar] { nudgeClick(bar, 1); };
    }
    (*this)["ScrollBar4"].onChange = [this] { ScrollBar4Change(); };
    (*this)["COMBOGMA"].onChange = [this] { COMBOGMAChange(); };
    // The button's number is the intent whose section quickClick looks for.
    for (int t = 0; t < 4; ++t) (*this)["dquick" + std::to_string(t)].onClick = [this, t] { quickClick(t); };
    (*this)["OpenGMA"].onClick = [this] { OpenGmaClick(); };
    (*this)["SaveGMA"].onClick = [this] { SaveGmaClick(); };
    (*this)["MakeDefault"].onClick = [this] { MakeDefaultClick(); };
    (*this)["dprintmini"].onClick = [this] { ThumbnailClick(); };
    (*this)["Advanced"].onClick = [this] { AdvancedClick(); };
    (*this)["Calibration"].onClick = [this] {
        // The callback is tested at the click, not when the form is built, so it may be set after
        // construction. Calling an empty std::function would throw.
        if (openMonitorTool) openMonitorTool(*this);
        else notAvailable("The monitor settings");
    };
    (*this)["UcrGcr"].onClick = [this] {
        // Here the fallback is a working editor, not a message, so the button does something even
        // without a callback.
        if (openBlackGeneration) openBlackGeneration(*this);
        else gamut_tools::editBlackGeneration(ui_, engine_);   // its result is not used here
    };
    (*this)["Samples"].onClick = [this] {
        if (openSamples) openSamples(*this);
        else notAvailable("Samples");
    };
    // One check serves all five window buttons. Each handler captures this lambda by value, since
    // the local one is gone when the constructor returns.
    auto windows = [this](GmaWindowRequest r) {
        if (gmaWindows) gmaWindows(*this, r);
        else notAvailable("GMA windows");
    };
    (*this)["DGRAB"].onClick = [windows] { windows(GmaWindowRequest::Add); };
    (*this)["SpeedButton1"].onClick = [windows] { windows(GmaWindowRequest::Original); };
    (*this)["dshowwindowlist"].onClick = [windows] { windows(GmaWindowRequest::List); };
    (*this)["AddAll"].onClick = [windows] { windows(GmaWindowRequest::AddAll); };
    (*this)["DSHOWGRAPH"].onClick = [windows] { windows(GmaWindowRequest::ShowGraph); };

    fillList();
    HideClick();
}

void TFPREVIEWGMA::notAvailable(const std::string& what) {
    ui_.messageDlg(what + " is not available yet", MsgType::Information, platform::mbOK);
}

// Moves a bar as the user would: the position is limited to the bar's range and onChange runs,
// which writes the value into the record. onEndScroll is not raised, so callers that need the
// palette and the proof redone call apply() and repaintPreview() themselves.
void TFPREVIEWGMA::setBar(const std::string& name, int position) {
    platform::ui::Control& bar = (*this)[name];
    position = std::clamp(position, static_cast<int>(bar.min), static_cast<int>(bar.max));
    // A bar already in place runs no handler, so callers that need its label refreshed must run
    // onChange themselves, as showValues does.
    if (bar.position == position) return;
    bar.position = position;
    if (bar.onChange) bar.onChange();
}

// Panels 0 and 1 share the first line and panel 2 has the second; the whole text is rebuilt from
// the items, so each panel can be set on its own.
void TFPREVIEWGMA::setStatus(int panel, std::string text) {
    platform::ui::Control& bar = (*this)["StatusBar1"];
    bar.items[static_cast<std::size_t>(panel)] = std::move(text);
    bar.text = bar.items[0] + "  |  " + bar.items[1] + "\n" + bar.items[2];
}

void TFPREVIEWGMA::FormShow() {
    setStatus(1, "Profile: " + engine_.gma.profile.filename().string());
    changed();
    // Without a boundary the engine maps into its small default gamut: the proof would
    // look washed out for no reason the user can see.
    const fs::path& profile = engine_.gma.profile;
    // Stays false when there is no profile, when the section is absent and when loading throws, so
    // each of these leads to the same warning. The window opens in any case.
    bool boundary = false;
    try {
        boundary = !profile.empty() && platform::IniFile::load(profile).sectionExists(colour::kBoundarySection);
    } catch (const std::exception&) {
    }
    if (!boundary)
        ui_.messageDlg((profile.empty() ? std::string("No profile is active") : profile.filename().string() +
                                                                                  " has no gamut boundary") +
                           ": the soft proof maps into a default printer gamut",
                       MsgType::Warning, platform::mbOK);
}

// Makes a record the current one and the one to reset to, and shows it everywhere: list, bars,
// probe, patches, palette and proof.
void TFPREVIEWGMA::loadRecord(const colour::GmaRecord& record, bool disableAdd) {
    engine_.gma.active = record;
    // Taken from the argument before showValues runs, because the bars then write positions
    // rounded to hundredths into the active record.
    saved_ = record;
    platform::ui::Control& list = (*this)["COMBOGMA"];
    // Entry 0 of the list stands for the current record and carries its name, so it has to exist.
    if (list.items.empty()) list.items.push_back("");
    list.items[0] = record.description.str();
    list.itemIndex = 0;
    showValues();
    probeWith(probe_.colour);
    paintPatches();
    apply();
    (*this)["labelgmadesc"].caption = record.description.str();
    // Has to follow apply(), which enables the Add button again.
    if (disableAdd) (*this)["DGRAB"].enabled = false;
    repaintPreview();
}

void TFPREVIEWGMA::showValues() {
    const colour::GmaRecord& r = engine_.gma.active;
    (*this)["labelgmadesc"].caption = r.description.str();
    // The bars write their positions back into the record as they change.
    const double gamma = r.global[colour::kGamma];
    const double values[4] = {r.global[colour::kClipping], r.global[colour::kContrast], r.global[colour::kSaturation],
                              r.global[colour::kBrightness]};
    // Positions are whole hundredths: a clipping of 0.357 puts the bar at 36.
    for (int i = 0; i < 4; ++i) setBar(std::string(kImageBars[i].bar), static_cast<int>(std::nearbyint(100.0 * values[i])));
    const int g = static_cast<int>(std::nearbyint(100.0 * gamma));
    // A gamma of 0 is shown at 50, where the label reads 50·3/2 + 25 = 100 %, the same figure
    // scgammaChange gives for position 0. Moving the bar there also makes the record's value 0.5.
    setBar("scgamma", g == 0 ? 50 : g);
    // Bars already at their positions still hold the record's exact value; the labels follow it.
    for (int i = 0; i < 5; ++i) {
        // setBar skips the handler of a bar that did not move, so all five run here to bring their
        // captions up to date.
        platform::ui::Control& bar = (*this)[kImageBars[i].bar];
        if (bar.onChange) bar.onChange();
    }
    changed();
}

// Puts the active record into effect: the pages it allows, the mapped palette and the intent in
// the status bar. It does not draw the proof; callers follow it with repaintPreview().
void TFPREVIEWGMA::apply() {
    // Method 2 shuts off the Image and ColorTUNE pages, and the window is folded so that neither
    // stays open with its button disabled.
    const bool blocked = engine_.gma.active.method == 2;
    (*this)["dimage"].enabled = !blocked;
    (*this)["dcolor"].enabled = !blocked;
    if (blocked) HideClick();
    colour::mapPalette(engine_);
    (*this)["DGRAB"].enabled = true;
    const int intent = engine_.gma.active.intent;
    // An intent outside the table of names, negative ones included, is shown with its number and
    // "Custom"; the range check also guards the index.
    const std::string name = intent >= 0 && intent < static_cast<int>(colour::kIntentNames.size())
                                 ? std::string(colour::kIntentNames[static_cast<std::size_t>(intent)])
                                 : "Custom";
    setStatus(0, "Intent: " + std::to_string(intent) + " " + name);
    changed();
}

// Renders the proof anew at the size of the box; the window colour is passed along so that it can
// match the form around it.
void TFPREVIEWGMA::repaintPreview() {
    platform::ui::Control& p = (*this)["p"];
    p.setPicture(renderProofBox(engine_, p.bounds.width, p.bounds.height, kWindowColour));
    changed();
}

// Makes rgb the probe colour and follows it to its hue anchor: swatches, anchor name, hue bars,
// readout and the small pictures. The patch grids are left to the caller, since a click inside
// them must not redraw them.
void TFPREVIEWGMA::probeWith(colour::Rgb8 rgb) {
    probe_ = probeColour(engine_, rgb);
    (*this)["shapergb"].colour = toRgb(rgb);
    (*this)["shapeink"].colour = toRgb(probe_.reproduction);
    const colour::HueAnchor& a = engine_.gma.active.anchors[probe_.anchor];
    (*this)["Label9"].caption = a.name.str();
    (*this)["shapehue"].colour = toRgb(anchorColour(a));
    (*this)["shapehue"].hint = "Current Hue: " + a.name.str();
    // probe_ must already hold the new anchor here. A bar that moves writes to
    // anchors[probe_.anchor], so with the old probe the new anchor's values would land in the
    // previous one. A value of 0.218 moves the bar to 22 and is written back as 0.22.
    setBar("ScrollBar2", static_cast<int>(std::nearbyint(100.0 * a.H[0])));
    setBar("ScrollBar3", static_cast<int>(std::nearbyint(100.0 * a.H[6])));
    setStatus(2, probe_.status);
    paintProbeViews();
}

// Redraws the small pictures that depend on the probe or the record. Each painter draws into the
// picture the control already owns, so pictureChanged() has to follow to tell the control.
void TFPREVIEWGMA::paintProbeViews() {
    paintHueShiftStrip(engine_, probe_.anchor, (*this)["p5"].picture);
    (*this)["p5"].pictureChanged();
    paintAnchorBar(engine_.gma.active, probe_.anchor, (*this)["P3"].picture);
    (*this)["P3"].pictureChanged();
    paintReproducedAnchorBar(engine_, (*this)["P4"].picture);
    (*this)["P4"].pictureChanged();
    // The marker is drawn to the width of the hue shift strip p5, not of its own box, so that it
    // lines up with the strip above it.
    paintSliderMarker(static_cast<int>((*this)["ScrollBar2"].position), (*this)["p5"].bounds.width, kWindowColour,
                      (*this)["P6"].picture);
    (*this)["P6"].pictureChanged();
    (*this)["Label29"].caption =
        paintGamutSlice(engine_, probe_, (*this)["dadvanced"].down, (*this)["P8"].picture);
    (*this)["P8"].pictureChanged();
    changed();
}

// Redraws both patch grids at the probe's hue and the inner ink swatch. It runs on every move of a
// hue bar, so heavier work belongs in the end-of-scroll handlers.
void TFPREVIEWGMA::paintPatches() {
    (*this)["pink"].colour = toRgb(reproductionColour(engine_, neutralJab(engine_, probe_.colour)));
    const int n = static_cast<int>((*this)["ScrollBar1"].position);
    paintPatchGrids(engine_, probe_.hueDegrees, n, (*this)["P1"].picture, (*this)["p2"].picture);
    (*this)["P1"].pictureChanged();
    (*this)["p2"].pictureChanged();
    changed();
}

void TFPREVIEWGMA::pMouseDown(int x, int y) {
    const platform::ui::Control& p = (*this)["p"];
    const auto picked = proofProbeColour(engine_, p.bounds.width, p.bounds.height, x, y);
    // No colour comes back when the click hits nothing that can be probed; the current probe then
    // stays.
    if (!picked) return;
    probeWith(*picked);
    paintPatches();
}

// Opens page 1, 2 or 3. The tab index counts from 0, and the three page buttons are set so that
// exactly one is down.
void TFPREVIEWGMA::pageButtonClick(int page) {
    (*this)["PageControl1"].itemIndex = page - 1;
    (*this)[page == 1 ? "dcolor" : page == 2 ? "dimage" : "dadvanced"].down = true;
    (*this)["dnone"].down = false;
    // The string_view makes this a comparison of the text; two plain char pointers would be
    // compared by address.
    for (const char* other : {"dcolor", "dimage", "dadvanced"})
        if (other != std::string_view(page == 1 ? "dcolor" : page == 2 ? "dimage" : "dadvanced")) (*this)[other].down = false;
    // 500 lies between the two widths, 445 and 766. Only a folded window is widened, so changing
    // pages does not centre it again.
    if (clientWidth < 500) setWidth(kWideWidth);
    if (page == 3) paintProbeViews();   // the slice is coloured while "Options" is down
    changed();
}

// The window is centred on the screen at its new width; the status bar spans it.
void TFPREVIEWGMA::setWidth(int width) {
    clientWidth = width;
    // On a work area 1920 wide the full window starts at 577 and the narrow one at 737.
    left = (ui_.workArea().first - width) / 2;
    (*this)["StatusBar1"].bounds.width = width;
}

// Folds the window. Besides the Hide buttons, the constructor uses it for the opening state and
// apply() for records with method 2.
void TFPREVIEWGMA::HideClick() {
    setWidth(kNarrowWidth);
    // With all page buttons up, the hidden button "dnone" is the one down in the group, standing
    // for no page.
    for (const char* b : {"dcolor", "dimage", "dadvanced"}) (*this)[b].down = false;
    (*this)["dnone"].down = true;
    changed();
}

void TFPREVIEWGMA::ScrollBar1Change() { paintPatches(); }

// Follows the hue bar while it moves: the shift goes into the probe's anchor, position -35 as
// -0.35, and only the marker and the patches are redrawn. The palette and the proof wait for
// hueBarsEndScroll.
void TFPREVIEWGMA::ScrollBar2Change() {
    const int pos = static_cast<int>((*this)["ScrollBar2"].position);
    (*this)["Label13"].caption = twoDecimals(pos);
    engine_.gma.active.anchors[probe_.anchor].H[0] = pos / 100.0;
    paintSliderMarker(pos, (*this)["p5"].bounds.width, kWindowColour, (*this)["P6"].picture);
    (*this)["P6"].pictureChanged();
    // Lets pending events run, so that the label and marker can show before the patches are
    // painted. Other handlers may run at this point, so the record is written first.
    ui_.processMessages();
    paintPatches();
}

// The counterpart for H[6]. It has no marker to move, since the strip below p5 shows the hue shift
// alone.
void TFPREVIEWGMA::ScrollBar3Change() {
    const int pos = static_cast<int>((*this)["ScrollBar3"].position);
    (*this)["Label14"].caption = twoDecimals(pos);
    engine_.gma.active.anchors[probe_.anchor].H[6] = pos / 100.0;
    ui_.processMessages();
    paintPatches();
}

// Probes the same colour again because its reproduction depends on the anchor values just changed,
// then brings patches, palette and proof up to date.
void TFPREVIEWGMA::hueBarsEndScroll() {
    probeWith(probe_.colour);
    paintPatches();
    apply();
    repaintPreview();
}

// A step of 5 changes the hue shift by 0.05. At the end of the range setBar leaves the bar where
// it is.
void TFPREVIEWGMA::hueStepClick(int step) {
    setBar("ScrollBar2", static_cast<int>((*this)["ScrollBar2"].position) + step);
    apply();
    repaintPreview();
}

// Moves both bars of the current anchor to 0. Unlike resetClick it does not go back to the values
// in saved_.
void TFPREVIEWGMA::SpeedButton8Click() {
    setBar("ScrollBar2", 0);
    setBar("ScrollBar3", 0);
    probeWith(probe_.colour);
    paintPatches();
    apply();
    repaintPreview();
}

// Takes the probe colour from the pixel shown under the pointer, so the pictures must be painted
// before a click means anything.
void TFPREVIEWGMA::swatchMouseDown(const std::string& box, int x, int y) {
    probeWith(pictureColour((*this)[box].picture, x, y));
    // A click in P1 leaves the grids alone: they are drawn at the probe's hue and would change
    // under the pointer while the user compares patches.
    if (box != "P1") paintPatches();
}

void TFPREVIEWGMA::P3MouseMove(int x, int) {
    (*this)["P3"].hint = anchorBarHint(engine_.gma.active, x, (*this)["P3"].bounds.width);
}

// Serves the first four bars, with global from 1 to 4. Position 45 shows "45 %" and is stored as
// 0.45; nothing is redrawn until the scroll ends.
void TFPREVIEWGMA::globalChange(int global) {
    const ImageBar& b = kImageBars[global - 1];
    const int pos = static_cast<int>((*this)[b.bar].position);
    (*this)[b.valueLabel].caption = std::to_string(pos) + " %";
    engine_.gma.active.global[global] = pos / 100.0;
}

void TFPREVIEWGMA::scgammaChange() {
    // The label scale differs from the stored value: position 50 reads 100 %, 100 reads 175 %, and
    // 37 reads 80 % because 37·3/2 is cut to 55. The record still gets position / 100.
    const int pos = static_cast<int>((*this)["scgamma"].position);
    (*this)["labelgamma"].caption = (pos != 0 ? std::to_string(pos * 3 / 2 + 25) : std::string("100")) + " %";
    engine_.gma.active.global[colour::kGamma] = pos / 100.0;
}

// The palette and the proof are redone once per scroll instead of at each position passed on the
// way.
void TFPREVIEWGMA::imageEndScroll() {
    apply();
    repaintPreview();
}

// Brings back one global value from the record as loaded; the other bars keep their edits. The
// record is set first because showValues reads the bar positions from it.
void TFPREVIEWGMA::resetClick(int global) {
    engine_.gma.active.global[global] = saved_.global[global];
    showValues();
    apply();
    repaintPreview();
}

// Moves a bar by the nudge amount, 1 to 10 steps, in the direction of sign, which is -1 for Less
// and 1 for More.
void TFPREVIEWGMA::nudgeClick(const std::string& bar, int sign) {
    const int nudge = static_cast<int>((*this)["ScrollBar4"].position);
    const int pos = std::clamp(static_cast<int>((*this)[bar].position) + sign * nudge, 0, 100);
    // Sounds whenever the result is at an end of the range: 98 with a nudge of 4 is held at 100
    // and beeps.
    if (pos == 0 || pos == 100) ui_.beep();
    setBar(bar, pos);
    apply();
    repaintPreview();
}

void TFPREVIEWGMA::ScrollBar4Change() {
    (*this)["Label20"].caption = std::to_string(static_cast<int>((*this)["ScrollBar4"].position)) + " %";
}

// Rebuilds the list from the profile's described sections and enables the quick button of each
// intent found. Entry 0 is a prompt until a loaded record puts its name there. Df stays enabled in
// any case.
void TFPREVIEWGMA::fillList() {
    for (int t = 1; t <= 3; ++t) (*this)["dquick" + std::to_string(t)].enabled = false;
    (*this)["dquick0"].enabled = true;
    platform::ui::Control& list = (*this)["COMBOGMA"];
    list.items = {"Select Print Mode..."};
    std::vector<GmaSectionEntry> sections;
    try {
        if (!engine_.gma.profile.empty()) sections = listProfileGma(engine_.gma.profile);
    } catch (const platform::FileError&) {
        // No profile to read: only the defaults are offered.
    }
    for (const GmaSectionEntry& s : sections) {
        // The list finds a section again by its description, so one without a description cannot
        // be offered, and its quick button is not enabled either.
        if (s.description.empty()) continue;
        list.items.push_back(s.description);
        if (s.intent >= 1 && s.intent <= 3) (*this)["dquick" + std::to_string(s.intent)].enabled = true;
    }
    list.itemIndex = 0;
    changed();
}

// Loads one section of the active profile as the current record. When the profile cannot be loaded
// the user gets the message, and record, bars and proof stay as they were.
void TFPREVIEWGMA::loadSection(const std::string& section) {
    GmaRead read;
    try {
        read = readGmaSection(platform::IniFile::load(engine_.gma.profile), section);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), MsgType::Error, platform::mbOK);
        return;
    }
    // Flaws read as the defaults of their parts; the user learns which.
    std::string flaws;
    // Problems that mention "missing" are passed over in silence; only the others, such as values
    // that cannot be used, are worth interrupting the user.
    for (const std::string& p : read.problems)
        if (p.find("missing") == std::string::npos) flaws += "\r" + p;
    if (!flaws.empty())
        ui_.messageDlg("[" + section + "] of " + engine_.gma.profile.filename().string() +
                           " is damaged; defaults are used for:" + flaws,
                       MsgType::Warning, platform::mbOK);
    engine_.gma.active = read.record;
    // Turns the flag on whatever it was before. OpenGmaClick does the same for a file's record,
    // while loadRecord leaves the flag alone.
    engine_.gma.toneStep = true;
    saved_ = read.record;
    showValues();
    apply();
    repaintPreview();
    probeWith(probe_.colour);
    paintPatches();
    platform::ui::Control& list = (*this)["COMBOGMA"];
    // The record's name moves to entry 0 and that entry is selected, so picking the same print
    // mode from the list later counts as a change again.
    list.items[0] = read.record.description.str();
    list.itemIndex = 0;
}

void TFPREVIEWGMA::COMBOGMAChange() {
    platform::ui::Control& list = (*this)["COMBOGMA"];
    // Entry 0 is the prompt or the current record, not a section to load; the upper check guards
    // the access below.
    if (list.itemIndex <= 0 || list.itemIndex >= static_cast<int>(list.items.size())) return;
    const std::string chosen = list.items[static_cast<std::size_t>(list.itemIndex)];
    std::vector<GmaSectionEntry> sections;
    try {
        // The list holds only descriptions, so the sections are read again to find the number.
        // When two share a description, the first one is loaded.
        sections = listProfileGma(engine_.gma.profile);
    } catch (const platform::FileError&) {
        return;
    }
    for (const GmaSectionEntry& s : sections)
        if (s.description == chosen) return loadSection(gmaSectionName(s.number));
}

// Loads the first section with this intent. If none has it, or the profile cannot be read, the
// click has no effect.
void TFPREVIEWGMA::quickClick(int intent) {
    std::vector<GmaSectionEntry> sections;
    try {
        sections = listProfileGma(engine_.gma.profile);
    } catch (const platform::FileError&) {
        return;
    }
    for (const GmaSectionEntry& s : sections)
        if (s.intent == intent) return loadSection(gmaSectionName(s.number));
}

void TFPREVIEWGMA::OpenGmaClick() {
    const auto file = ui_.openFileDialog("Open GMA Settings", {{std::string(kGmaFilter), "*.gma"}}, "");
    if (!file) return;
    GmaFile f;
    // A file that cannot be read ends here, before the current record has been touched.
    try {
        f = readGmaFile(*file);
    } catch (const platform::FileError& e) {
        ui_.messageDlg(e.what(), MsgType::Warning, platform::mbOK);
        return;
    }
    const std::string profileName = engine_.gma.profile.filename().string();
    // The names are compared without regard to case. A mismatch is only reported; the settings are
    // loaded all the same.
    if (platform::toLower(f.profileName) != platform::toLower(profileName))
        ui_.messageDlg("This GMA file was created for a different profile!\r\r" + f.profileName + "\r" + profileName,
                       MsgType::Error, platform::mbOK);
    std::string flaws;
    // Here every problem is listed, missing values included, whereas loadSection passes over
    // those.
    for (const std::string& p : f.entry.problems) flaws += "\r" + p;
    if (!flaws.empty())
        ui_.messageDlg("The GMA file is incomplete; defaults are used for:" + flaws, MsgType::Warning, platform::mbOK);
    engine_.gma.toneStep = true;
    loadRecord(f.entry.record, false);
}

void TFPREVIEWGMA::SaveGmaClick() {
    auto file = ui_.saveFileDialog("Save GMA Settings", {{std::string(kGmaFilter), "*.gma"}}, "");
    if (!file) return;
    fs::path path(*file);
    // "warm" becomes "warm.gma", while a name that already has an extension, such as "warm.v2", is
    // kept.
    if (!path.has_extension()) path += ".gma";
    colour::GmaRecord& r = engine_.gma.active;
    // The file name, extension included and cut to 40 bytes, becomes the record's description.
    // This is done before writing so that the file carries it too. The view refers to a temporary
    // string, which lives until the end of this statement.
    r.description.assign(std::string_view(path.filename().string()).substr(0, 40));
    try {
        writeGmaFile(path, engine_.gma.profile.filename().string(), r);
    } catch (const platform::FileError& e) {
        ui_.messageDlg(e.what(), MsgType::Error, platform::mbOK);
    }
    (*this)["labelgmadesc"].caption = r.description.str();
    changed();
}

void TFPREVIEWGMA::MakeDefaultClick() {
    if (ui_.messageDlg("Do you want to replace the profile\rdefault GMA with the current one?", MsgType::Confirmation,
                       platform::mbYesNo) == ModalResult::No)
        return;
    try {
        writeProfileDefaultGma(engine_.gma.profile, engine_.gma.active);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), MsgType::Error, platform::mbOK);
        return;
    }
    // The profile has changed, so its sections are read again; entry 0 goes back to the prompt.
    fillList();
}

void TFPREVIEWGMA::ThumbnailClick() {
    if (ui_.messageDlg("Print Preview Thumbnail?", MsgType::Confirmation, platform::mbYesNo) != ModalResult::Yes) return;
    const std::optional<platform::Bitmap> picture = colour::renderLabPreview(engine_, engine_.gma.active);
    // Without a rendered picture nothing is printed and the clipboard is left as it is.
    if (!picture) return;
    // round(w / 1.968503937007874) dots per inch make the print 50 mm wide.
    const int resolution = static_cast<int>(std::nearbyint(engine_.preview.width / 1.968503937007874));
    // A job without the profile's lookup table would print a blank page.
    std::error_code ec;
    // With no profile the path is empty and takes the same branch as a missing table. The error
    // code keeps is_regular_file from throwing; a failed query counts as no file.
    const fs::path table = engine_.gma.profile.empty() ? fs::path() : colour::profileLookupTablePath(engine_.gma.profile);
    if (table.empty() || !fs::is_regular_file(table, ec))
        ui_.messageDlg((engine_.gma.profile.empty() ? std::string("No profile is active")
                                                    : engine_.gma.profile.filename().string() + " has no lookup table") +
                           ": the thumbnail is not printed",
                       MsgType::Warning, platform::mbOK);
    else if (printCallback)
        printCallback(2, *picture, resolution, resolution);
    // The picture goes to the clipboard whether or not it was printed.
    ui_.setClipboardBitmap(*picture);
}

void TFPREVIEWGMA::AdvancedClick() {
    // The question asks whether to cancel, so Yes ends here and the editor opens on the other
    // answer.
    if (ui_.messageDlg(kAdvancedQuestion, MsgType::Warning, platform::mbYesNo) == ModalResult::Yes) return;
    if (!openGmaEditor) return notAvailable("The GMA editor");
    openGmaEditor(*this);
    try {
        // The editor may have changed the profile, so the engine's colour data and the list are
        // read again. A failure is reported, and the list is still refilled.
        colour::loadProfileColourData(engine_, engine_.gma.profile);
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), MsgType::Error, platform::mbOK);
    }
    fillList();
}

// Shows the window modally for a record. It returns true, with the edited record in place, only
// when the user accepts; otherwise the caller's record is untouched. The engine's active record is
// not put back after a cancel.
bool showGmaPreview(colour::ColourEngine& engine, platform::Ui& ui, colour::GmaRecord& record,
                    const std::function<void(TFPREVIEWGMA&)>& configure) {
    // The proof needs an indexed preview picture. When the engine has none, the built-in test
    // picture takes its place, and without a usable result the window is not opened.
    if (engine.preview.indexMap.empty()) {
        colour::releasePreview(engine);
        const platform::Bitmap picture = testPicture();
        colour::setPreviewFromHostBitmap(engine, &picture);
    }
    if (!engine.preview.exists() || engine.preview.indexMap.empty()) return false;
    TFPREVIEWGMA form(engine, ui);
    // Runs before the record is loaded, so the callbacks are in place by the time the window is
    // filled and shown.
    if (configure) configure(form);
    form.loadRecord(record, false);
    if (ui.showModal(form) != ModalResult::OK) return false;
    record = engine.gma.active;
    return true;
}

}  // namespace quendra::profiles::gma_preview
