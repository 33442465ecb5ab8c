/*
 * Edits a gamut mapping record held by the colour engine and shows its effect as it changes.
 * Sliders, the draggable graph, the anchor tools and the presets write into record();
 * recordChanged or refreshControls then lets the engine prepare the mapping again, and after that
 * the pictures that depend on it are redrawn. The graph and the hue slice share the shown hue. A
 * probe colour can be followed through the mapping down to ink values. The profile is written only
 * by the write, preset and boundary save commands, and showGmaEditor hands the edited record back.
 */
#include "profiles/gma_editor/forms/gma_editor_form.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "colour/usegment.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "plugin/driver.h"
#include "profiles/gma_editor/gma_editing.h"
#include "profiles/gma_editor/profile_sections.h"
#include "profiles/printer_model.h"

namespace quendra::profiles::gma_editor {

using platform::ModalResult;
using platform::MsgType;
using platform::Rgb;
using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

// Turns the minimum angle, kept in whole degrees, into the radians the smoothing routines get: 5
// becomes about 0.0873.
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr FormDef kForm{"Tfmakegma", "Gamut Mapping Editor V1.0", 1000, 690, "centred keypreview"};
constexpr std::string_view kNoProfile = "Click to Load Profile";
// Entry g of this list and of the value labels belongs to global[g + 1] of the record, so the
// order is fixed: ContrastBar is entry 1 and edits global[2].
constexpr std::array<const char*, 5> kGlobalBars{"ClipBar", "ContrastBar", "SaturationBar", "BrightnessBar", "GammaBar"};
constexpr std::array<const char*, 5> kGlobalValues{"ClipValue", "ContrastValue", "SaturationValue", "BrightnessValue",
                                                   "GammaValue"};
constexpr std::array<const char*, 6> kInkBars{"InkBar0", "InkBar1", "InkBar2", "InkBar3", "InkBar4", "InkBar5"};
constexpr std::array<const char*, 6> kInkLabels{"InkLabel0", "InkLabel1", "InkLabel2", "InkLabel3", "InkLabel4", "InkLabel5"};
constexpr std::array<const char*, 6> kInkNames{"Black", "Cyan", "Magenta", "Yellow", "Orange", "Green"};
// The smoothing commands give up after a minute.
constexpr auto kSmoothingLimit = std::chrono::seconds(60);

// Built on the first call and kept. Controls are looked up by these names, and several item orders
// carry meaning: the index in ModeList is the mode number, the index in IntentList is the stored
// intent, and the texts in SectionList are the section names used in the profile. UpperBars and
// LowerBars must stay the same size, as redrawSlice renders both with the upper one's width and
// height.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::MenuItem, "FileMenu", "", Bounds{}, "&File"},
        {Kind::MenuItem, "OpenProfile1", "FileMenu", Bounds{}, "Open Profile"},
        {Kind::MenuItem, "PreviewMenu", "", Bounds{}, "&Preview"},
        {Kind::MenuItem, "SetPreview1", "PreviewMenu", Bounds{}, "Set Preview"},
        {Kind::MenuItem, "GetPreviewBM1", "PreviewMenu", Bounds{}, "Get Preview BM"},
        {Kind::MenuItem, "ClearBlackLocus1", "PreviewMenu", Bounds{}, "Clear Black Locus"},
        {Kind::MenuItem, "EditMenu", "", Bounds{}, "&Edit"},
        {Kind::MenuItem, "HueShift1", "EditMenu", Bounds{}, "Hue Shift"},
        {Kind::MenuItem, "Spread1", "EditMenu", Bounds{}, "Spread"},
        {Kind::MenuItem, "Target1", "EditMenu", Bounds{}, "Target"},
        {Kind::MenuItem, "LSkew1", "EditMenu", Bounds{}, "L Skew"},
        {Kind::MenuItem, "LRange1", "EditMenu", Bounds{}, "L Range"},
        {Kind::MenuItem, "CRange1", "EditMenu", Bounds{}, "C Range"},
        {Kind::MenuItem, "ProfileMenu", "", Bounds{}, "P&rofile"},
        {Kind::MenuItem, "EditCurrent1", "ProfileMenu", Bounds{}, "Edit Current"},
        {Kind::MenuItem, "TestMenu", "", Bounds{}, "&Test"},
        {Kind::MenuItem, "TestBlack1", "TestMenu", Bounds{}, "Test Black"},
        {Kind::MenuItem, "SetBPcrt1", "TestMenu", Bounds{}, "Set BP crt"},
        {Kind::MenuItem, "GBDMenu", "", Bounds{}, "&GBD"},
        {Kind::MenuItem, "CreateGBD1", "GBDMenu", Bounds{}, "Create GBD"},
        {Kind::MenuItem, "SmoothHa1", "GBDMenu", Bounds{}, "Smooth Ha"},
        {Kind::MenuItem, "SmoothLa1", "GBDMenu", Bounds{}, "Smooth La"},
        {Kind::MenuItem, "SetMinAngle1", "GBDMenu", Bounds{}, "Set Min Angle"},
        {Kind::MenuItem, "SaveGBDinProfile1", "GBDMenu", Bounds{}, "Save GBD in Profile"},
        {Kind::MenuItem, "RecalcPolar1", "GBDMenu", Bounds{}, "Recalc Polar"},

        {Kind::Label, "TitleLabel", "", Bounds{8, 6, 600, 16}, std::string_view(kNoProfile), "Click to load a profile", "bold"},
        {Kind::ComboBox, "ModeList", "", Bounds{8, 26, 150, 21}, "", "", "index=0",
         "HUE SHIFT (F1)\nLTAR SPRD (F2)\nTARGET (F3)\nL SKEW (F4)\nL RANGE (F5)\nC RANGE (F6)\nPOLAR BLND"},
        {Kind::Button, "NudgeDown", "", Bounds{166, 26, 24, 21}, "-", "Nudge the selected anchor down by 0.01"},
        {Kind::Button, "NudgeUp", "", Bounds{194, 26, 24, 21}, "+", "Nudge the selected anchor up by 0.01"},
        {Kind::Label, "ReadoutLabel", "", Bounds{226, 29, 150, 16}, ""},
        {Kind::PaintBox, "GraphBox", "", Bounds{8, 52, 360, 150}},
        {Kind::ScrollBar, "HueBar", "", Bounds{8, 206, 360, 17}, "", "Current hue", "min=0 max=360"},
        {Kind::Label, "HueLabel", "", Bounds{374, 206, 40, 16}, "0"},
        {Kind::PaintBox, "SliceBox", "", Bounds{8, 228, 400, 200}},
        {Kind::PaintBox, "UpperBars", "", Bounds{8, 434, 353, 41}},
        {Kind::PaintBox, "LowerBars", "", Bounds{8, 478, 353, 41}},
        {Kind::Shape, "PointerSwatch", "", Bounds{368, 434, 40, 85}, "", "The colour under the pointer", "colour=255,255,255"},
        {Kind::CheckBox, "TestBox", "", Bounds{8, 524, 20, 17}, ""},
        {Kind::CheckBox, "DrawRGBBox", "", Bounds{32, 524, 80, 17}, "DrawRGB"},
        {Kind::SpeedButton, "ShowMappedButton", "", Bounds{116, 522, 90, 21}, "Show Mapped", "", "allowallup group=1"},
        {Kind::Label, "BarsLabel", "", Bounds{214, 526, 60, 16}, "No. Bars"},
        {Kind::SpinEdit, "BarsEdit", "", Bounds{276, 522, 50, 21}, "", "", "min=1 max=100 step=1"},
        {Kind::CheckBox, "LCMapBox", "", Bounds{334, 524, 70, 17}, "LC Map"},
        {Kind::Label, "SourceLabel", "", Bounds{8, 552, 60, 16}, "Source"},
        {Kind::Shape, "SourceSwatch", "", Bounds{8, 570, 50, 40}, "", "", "colour=255,255,255"},
        {Kind::Label, "MappedLabel", "", Bounds{66, 552, 60, 16}, "Mapped"},
        {Kind::Shape, "MappedSwatch", "", Bounds{66, 570, 50, 40}, "", "", "colour=255,255,255"},
        {Kind::Label, "ProbeLabel", "", Bounds{124, 552, 60, 16}, "Probe"},
        {Kind::Shape, "ProbeSwatch", "", Bounds{124, 570, 50, 40}, "", "", "colour=255,255,255"},
        {Kind::Button, "InspectButton", "", Bounds{186, 570, 70, 23}, "INSPECT"},
        {Kind::Button, "LoadButton", "", Bounds{260, 570, 50, 23}, "Load", "Load the profile's lookup table"},
        {Kind::CheckBox, "LUTBox", "", Bounds{316, 572, 50, 17}, "LUT"},

        {Kind::GroupBox, "GlobalGroup", "", Bounds{420, 26, 280, 160}, "GMA"},
        {Kind::Label, "ClipLabel", "GlobalGroup", Bounds{8, 20, 80, 16}, "Clipping %"},
        {Kind::ScrollBar, "ClipBar", "GlobalGroup", Bounds{92, 18, 140, 17}, "", "", "min=0 max=100"},
        {Kind::Label, "ClipValue", "GlobalGroup", Bounds{238, 20, 34, 16}, "0"},
        {Kind::Label, "ContrastLabel", "GlobalGroup", Bounds{8, 46, 80, 16}, "Contrast"},
        {Kind::ScrollBar, "ContrastBar", "GlobalGroup", Bounds{92, 44, 140, 17}, "", "", "min=0 max=100"},
        {Kind::Label, "ContrastValue", "GlobalGroup", Bounds{238, 46, 34, 16}, "0"},
        {Kind::Label, "SaturationLabel", "GlobalGroup", Bounds{8, 72, 80, 16}, "Saturation"},
        {Kind::ScrollBar, "SaturationBar", "GlobalGroup", Bounds{92, 70, 140, 17}, "", "", "min=0 max=100"},
        {Kind::Label, "SaturationValue", "GlobalGroup", Bounds{238, 72, 34, 16}, "0"},
        {Kind::Label, "BrightnessLabel", "GlobalGroup", Bounds{8, 98, 80, 16}, "Brightness"},
        {Kind::ScrollBar, "BrightnessBar", "GlobalGroup", Bounds{92, 96, 140, 17}, "", "", "min=0 max=100"},
        {Kind::Label, "BrightnessValue", "GlobalGroup", Bounds{238, 98, 34, 16}, "0"},
        {Kind::Label, "GammaLabel", "GlobalGroup", Bounds{8, 124, 80, 16}, "Gamma"},
        {Kind::ScrollBar, "GammaBar", "GlobalGroup", Bounds{92, 122, 140, 17}, "", "", "min=0 max=100"},
        {Kind::Label, "GammaValue", "GlobalGroup", Bounds{238, 124, 34, 16}, "0"},

        {Kind::GroupBox, "RecordGroup", "", Bounds{420, 190, 280, 128}, "Record"},
        {Kind::Edit, "DescEdit", "RecordGroup", Bounds{8, 20, 264, 21}},
        {Kind::ComboBox, "IntentList", "RecordGroup", Bounds{8, 46, 128, 21}, "", "", "index=0",
         "0 Default\n1 Accurate\n2 Saturation\n3 Photo\n4 Pleasant\n5 Logo"},
        {Kind::ComboBox, "MethodList", "RecordGroup", Bounds{144, 46, 128, 21}, "", "", "index=0", "0. Default\n1. K Clip"},
        {Kind::ComboBox, "SectionList", "RecordGroup", Bounds{8, 72, 128, 21}, "", "", "index=0",
         "GMA_0\nGMA_1\nGMA_2\nGMA_3\nGMA_4\nGMA_5\nGMA_6\nGMA_7\nGMA_8\nGMA_9"},
        {Kind::Button, "WriteButton", "RecordGroup", Bounds{144, 72, 128, 23}, "Write to Profile"},
        {Kind::Button, "ReadButton", "RecordGroup", Bounds{144, 98, 128, 23}, "Read from Profile"},
        {Kind::Button, "ClipboardButton", "RecordGroup", Bounds{8, 98, 128, 23}, "Copy to Clipboard"},

        {Kind::GroupBox, "StoreGroup", "", Bounds{420, 322, 280, 84}, "Stores"},
        {Kind::Button, "ResetButton", "StoreGroup", Bounds{8, 20, 60, 23}, "Reset"},
        {Kind::Button, "BackupButton", "StoreGroup", Bounds{72, 20, 60, 23}, "Backup"},
        {Kind::Button, "RestoreButton", "StoreGroup", Bounds{136, 20, 60, 23}, "Restore"},
        {Kind::SpeedButton, "Slot1", "StoreGroup", Bounds{204, 20, 30, 23}, "1", "Click: recall slot 1; right click: store the record in it"},
        {Kind::SpeedButton, "Slot2", "StoreGroup", Bounds{240, 20, 30, 23}, "2", "Click: recall slot 2; right click: store the record in it"},
        {Kind::SpeedButton, "PresetDf", "StoreGroup", Bounds{8, 50, 40, 23}, "Df", "Default: build and write [GMA_0]; right click: read it"},
        {Kind::SpeedButton, "PresetAc", "StoreGroup", Bounds{52, 50, 40, 23}, "Ac", "Accurate: build and write [GMA_1]; right click: read it"},
        {Kind::SpeedButton, "PresetSt", "StoreGroup", Bounds{96, 50, 40, 23}, "St", "Saturation: build and write [GMA_2]; right click: read it"},
        {Kind::SpeedButton, "PresetPh", "StoreGroup", Bounds{140, 50, 40, 23}, "Ph", "Photo: build and write [GMA_3]; right click: read it"},

        {Kind::GroupBox, "AnchorGroup", "", Bounds{420, 410, 280, 54}, "Anchors"},
        {Kind::SpeedButton, "HueTool", "AnchorGroup", Bounds{8, 20, 34, 23}, "Hue"},
        {Kind::SpeedButton, "LTTool", "AnchorGroup", Bounds{46, 20, 34, 23}, "LT"},
        {Kind::SpeedButton, "LSTool", "AnchorGroup", Bounds{84, 20, 34, 23}, "LS"},
        {Kind::SpeedButton, "KPointTool", "AnchorGroup", Bounds{122, 20, 34, 23}, "?"},
        {Kind::SpeedButton, "CLRTool", "AnchorGroup", Bounds{160, 20, 34, 23}, "CLR"},
        {Kind::SpeedButton, "HTool", "AnchorGroup", Bounds{198, 20, 34, 23}, "H"},
        {Kind::SpeedButton, "H1Tool", "AnchorGroup", Bounds{236, 20, 34, 23}, "H1"},

        {Kind::GroupBox, "GamutGroup", "", Bounds{420, 468, 280, 54}, "Gamut"},
        {Kind::Button, "CRTButton", "GamutGroup", Bounds{8, 20, 40, 23}, "CRT"},
        {Kind::Button, "SetViewButton", "GamutGroup", Bounds{52, 20, 62, 23}, "Set View"},
        {Kind::Button, "SaveGBDButton", "GamutGroup", Bounds{118, 20, 62, 23}, "Save GBD"},
        {Kind::Button, "SmoothInkButton", "GamutGroup", Bounds{184, 20, 70, 23}, "Smooth Ink"},
        {Kind::Button, "MakeGamutButton", "", Bounds{420, 526, 90, 23}, "Make Gamut", "", "disabled"},

        {Kind::Memo, "InspectMemo", "", Bounds{420, 554, 280, 128}, "", "", "readonly"},
        {Kind::Label, "InkLabel0", "", Bounds{8, 616, 80, 14}, "Black"},
        {Kind::ProgressBar, "InkBar0", "", Bounds{90, 616, 255, 10}, "", "", "min=0 max=255"},
        {Kind::Label, "InkLabel1", "", Bounds{8, 628, 80, 14}, "Cyan"},
        {Kind::ProgressBar, "InkBar1", "", Bounds{90, 628, 255, 10}, "", "", "min=0 max=255"},
        {Kind::Label, "InkLabel2", "", Bounds{8, 640, 80, 14}, "Magenta"},
        {Kind::ProgressBar, "InkBar2", "", Bounds{90, 640, 255, 10}, "", "", "min=0 max=255"},
        {Kind::Label, "InkLabel3", "", Bounds{8, 652, 80, 14}, "Yellow"},
        {Kind::ProgressBar, "InkBar3", "", Bounds{90, 652, 255, 10}, "", "", "min=0 max=255"},
        {Kind::Label, "InkLabel4", "", Bounds{8, 664, 80, 14}, "Orange"},
        {Kind::ProgressBar, "InkBar4", "", Bounds{90, 664, 255, 10}, "", "", "min=0 max=255"},
        {Kind::Label, "InkLabel5", "", Bounds{8, 676, 80, 14}, "Green"},
        {Kind::ProgressBar, "InkBar5", "", Bounds{90, 676, 255, 10}, "", "", "min=0 max=255"},

        {Kind::CheckBox, "DrawPreviewBox", "", Bounds{710, 6, 90, 17}, "DrawPreview"},
        {Kind::CheckBox, "QuickMapBox", "", Bounds{804, 6, 80, 17}, "Quick map"},
        {Kind::CheckBox, "MonBox", "", Bounds{888, 6, 50, 17}, "Mon"},
        {Kind::CheckBox, "GMBox", "", Bounds{940, 6, 50, 17}, "GM", "", "checked"},
        {Kind::Panel, "PreviewArea", "", Bounds{710, 26, 282, 656}, "", "", "style=frame"},
        {Kind::PaintBox, "PreviewBox", "PreviewArea", Bounds{1, 1, 280, 654}},
    };
    return table;
}

Rgb colourOf(const colour::Jab& jab, colour::ColourEngine& engine) { return displayColour(engine, jab); }

// The slots and the backup outlive the window, as long as the program runs.
struct Stores {
    // An empty optional means nothing was stored yet, and the matching recall then does nothing.
    std::optional<colour::GmaRecord> backup, slot[2];
};
// One instance, made on first use, serves each editor window, so a record stored in one window can
// be recalled in the next.
Stores& stores() {
    static Stores s;
    return s;
}

}  // namespace

// Wires the controls first, then loads the profile, and fills the controls and draws last, when
// the record and the gamut are in place. The preview may be null or empty, and the editor then
// starts without a picture. ui must be usable already at this point, because loadProfile may show
// a message from inside the constructor.
Tfmakegma::Tfmakegma(platform::Ui& ui, colour::ColourEngine& engine, const std::filesystem::path& profile,
                     const platform::Bitmap* preview)
    : Form(kForm, layout()), ui_(ui), engine_(engine) {
    description = "GMA editor";
    if (preview && !preview->empty()) picture_ = *preview;
    (*this)["BarsEdit"].setNumber(5);
    const auto on = [this](const char* name, auto f) { (*this)[name].onClick = f; };
    on("TitleLabel", [this] { OpenProfileClick(); });
    on("OpenProfile1", [this] { OpenProfileClick(); });
    (*this)["ModeList"].onChange = [this] { ModeChange((*this)["ModeList"].itemIndex); };
    // The order matches the mode numbers 0 to 5 and the first six entries of ModeList.
    const std::array<const char*, 6> modeItems{"HueShift1", "Spread1", "Target1", "LSkew1", "LRange1", "CRange1"};
    for (int m = 0; m < 6; ++m) on(modeItems[m], [this, m] { ModeChange(m); });
    on("NudgeDown", [this] { NudgeClick(-1); });
    on("NudgeUp", [this] { NudgeClick(1); });
    Control& graph = (*this)["GraphBox"];
    graph.onMouseMove = [this](int x, int y) { GraphMouseMove(x, y); };
    graph.onMouseDown = [this](int x, int y) { GraphMouseDown(x, y); };
    graph.onMouseUp = [this](int x, int y) { GraphMouseUp(x, y); };
    (*this)["HueBar"].onChange = [this] { HueScroll(); };
    (*this)["HueBar"].onEndScroll = [this] {
        // HueScroll replaces the slice at each step and with it the painted colours, so they are
        // put back once, when the scrolling ends.
        if ((*this)["DrawRGBBox"].checked) DrawRGBClick();
    };
    for (int g = 0; g < 5; ++g) {
        (*this)[kGlobalBars[g]].onChange = [this, g] { GlobalChange(g + 1); };
        (*this)[kGlobalBars[g]].onEndScroll = [this] { GlobalEndScroll(); };
    }
    (*this)["DescEdit"].onChange = [this] { DescChange(); };
    (*this)["IntentList"].onChange = [this] { IntentChange(); };
    (*this)["MethodList"].onChange = [this] { MethodChange(); };
    on("WriteButton", [this] { WriteClick(); });
    on("ReadButton", [this] { ReadClick(); });
    on("ClipboardButton", [this] { ClipboardClick(); });
    on("ResetButton", [this] { ResetClick(); });
    on("BackupButton", [this] { BackupClick(); });
    on("RestoreButton", [this] { RestoreClick(); });
    on("Slot1", [this] { SlotClick(0); });
    on("Slot2", [this] { SlotClick(1); });
    (*this)["Slot1"].onRightClick = [this] { SlotStoreClick(0); };
    (*this)["Slot2"].onRightClick = [this] { SlotStoreClick(1); };
    const std::array<std::pair<const char*, GmaPreset>, 4> presets{{{"PresetDf", GmaPreset::Default},
                                                                    {"PresetAc", GmaPreset::Accurate},
                                                                    {"PresetSt", GmaPreset::Saturation},
                                                                    {"PresetPh", GmaPreset::Photo}}};
    for (const auto& entry : presets) {
        const GmaPreset preset = entry.second;   // a structured binding cannot be captured by every compiler
        on(entry.first, [this, preset] { PresetClick(preset); });
        (*this)[entry.first].onRightClick = [this, preset] { PresetReadClick(preset); };
    }
    on("HueTool", [this] { HueToolClick(); });
    on("LTTool", [this] { LTToolClick(); });
    on("LSTool", [this] { LSToolClick(); });
    on("KPointTool", [this] { KPointToolClick(); });
    on("CLRTool", [this] { ClearToolClick(); });
    on("HTool", [this] { HToolClick(); });
    on("H1Tool", [this] { H1ToolClick(); });
    on("InspectButton", [this] { InspectClick(); });
    on("LoadButton", [this] { LoadClick(); });
    // Ticking the box loads the table at once; as long as it stays ticked, setProbe also inspects
    // each new probe colour.
    on("LUTBox", [this] {
        if ((*this)["LUTBox"].checked) LoadClick();
    });
    on("LCMapBox", [this] {
        // This switch sits in the engine next to the record, not in it, so backups and slots do
        // not carry it.
        engine_.gma.toneStep = (*this)["LCMapBox"].checked;
        redrawSlice();
    });
    on("DrawRGBBox", [this] { DrawRGBClick(); });
    on("ShowMappedButton", [this] { ShowMappedClick(); });
    on("DrawPreviewBox", [this] { redrawPreview(); });
    on("QuickMapBox", [this] { redrawPreview(); });
    on("MonBox", [this] { redrawPreview(); });
    on("GMBox", [this] { redrawPreview(); });
    (*this)["BarsEdit"].onChange = [this] { redrawSlice(); };
    Control& slice = (*this)["SliceBox"];
    slice.onMouseMove = [this](int x, int y) { SliceMouseMove(x, y); };
    slice.onMouseDown = [this](int x, int y) { SliceMouseDown(x, y); };
    (*this)["UpperBars"].onMouseDown = [this](int x, int y) { UpperBarMouseDown(x, y); };
    (*this)["PreviewBox"].onMouseDown = [this](int x, int y) { PreviewMouseDown(x, y); };
    (*this)["PreviewBox"].onRightClick = [this] { PreviewRightClick(); };
    on("EditCurrent1", [this] { EditCurrentClick(); });
    on("CRTButton", [this] { CRTClick(); });
    on("SetViewButton", [this] { SetViewClick(); });
    on("SaveGBDButton", [this] { SaveGBDClick(); });
    on("SaveGBDinProfile1", [this] { SaveGBDClick(); });
    on("SmoothInkButton", [this] { SmoothClick(true, true); });
    on("SmoothHa1", [this] { SmoothClick(true, false); });
    on("SmoothLa1", [this] { SmoothClick(false, true); });
    on("SetMinAngle1", [this] { SetMinAngleClick(); });
    on("RecalcPolar1", [this] { RecalcPolarClick(); });
    on("SetBPcrt1", [this] { SetBlackPointClick(); });
    on("ClearBlackLocus1", [this] { ClearBlackLocusClick(); });
    on("TestBlack1", [this] { TestBlackClick(); });
    on("GetPreviewBM1", [this] { GetPreviewClick(); });
    on("SetPreview1", [this] { SetPreviewClick(); });
    on("ProbeSwatch", [this] { ProbeSwatchClick(); });
    // "Make Gamut" and "Create GBD" have no action.
    onKey = [this](std::string_view key) { FormKey(key); };
    onShow = [this] { FormShow(); };
    // The load has to come before the lines below: it changes the gamut data that the mapping and
    // the pictures use. Without a path the window opens on whatever the engine holds.
    if (!profile.empty()) loadProfile(profile);
    (*this)["LCMapBox"].checked = engine_.gma.toneStep;
    refreshControls();
    redrawAll();
}

// Besides the first showing, this runs after a new picture was taken over. PreviewMouseDown uses
// box coordinates directly as pixel coordinates, which holds only while the box has the picture's
// size.
void Tfmakegma::FormShow() {
    // The paint box takes the picture's size.
    if (!picture_.empty()) {
        Control& box = (*this)["PreviewBox"];
        box.bounds.width = picture_.width();
        box.bounds.height = picture_.height();
    }
    redrawAll();
}

// Accepts exactly F1 to F6 and turns the digit into a mode: F1 gives '1' - '1' = 0 and F6 gives 5.
// F10 has three characters and is ignored.
void Tfmakegma::FormKey(std::string_view key) {
    if (key.size() == 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '6') ModeChange(key[1] - '1');
}

// ---- Record and controls ----

void Tfmakegma::refreshControls() {
    // Copies the record into the controls after it was replaced or changed as a whole. While the
    // flag is set, the edit handlers return before they write to the record, so that a value
    // rounded or clamped for display does not flow back into it.
    refreshing_ = true;
    // An intent outside 0 to 5 is shown as no selection and stays in the record until the user
    // picks one or writes the profile.
    colour::GmaRecord& rec = record();
    (*this)["IntentList"].itemIndex = rec.intent >= 0 && rec.intent < 6 ? rec.intent : -1;
    (*this)["DescEdit"].text = std::string(rec.description.view());
    (*this)["MethodList"].itemIndex = rec.method == colour::kMethodKClip ? 1 : 0;
    roundGlobalValues(rec);
    for (int g = 0; g < 5; ++g) {
        // The caption shows the true value while the slider stops at its end: 1.25 gives 125, so
        // the label reads 125 and the bar stands at 100.
        const double position = std::lrint(rec.global[g + 1] * 100.0);
        (*this)[kGlobalBars[g]].position = std::clamp(position, 0.0, 100.0);
        (*this)[kGlobalValues[g]].caption = std::to_string(static_cast<int>(position));
    }
    refreshing_ = false;
    // The record may have been swapped for another one, so the engine prepares its mapping again
    // here; callers need no recordChanged of their own.
    colour::prepareGma(engine_);
    changed();
}

// Must run after an edit that affects the mapping and before the slice or preview is drawn, since
// both map colours through the engine's prepared state.
void Tfmakegma::recordChanged() {
    colour::prepareGma(engine_);
}

// The menu, the function keys and the list share this handler. Setting the list's index keeps it
// in step when the mode came from elsewhere, and an out-of-range mode changes nothing.
void Tfmakegma::ModeChange(int mode) {
    if (mode < 0 || mode >= kEditModes) return;
    mode_ = mode;
    (*this)["ModeList"].itemIndex = mode;
    redrawGraph();
}

void Tfmakegma::DescChange() {
    if (refreshing_) return;
    record().description.assign(std::string_view((*this)["DescEdit"].text).substr(0, 40));
}

void Tfmakegma::IntentChange() {
    if (refreshing_) return;
    record().intent = (*this)["IntentList"].itemIndex;
}

void Tfmakegma::MethodChange() {
    if (refreshing_) return;
    record().method = (*this)["MethodList"].itemIndex == 1 ? colour::kMethodKClip : colour::kMethodDefault;
    recordChanged();
    redrawSlice();
}

// global runs from 1 to 5, one above the index of its controls. The bar holds percent and the
// record a fraction: Contrast at 35 stores global[2] = 0.35. The label is updated even during a
// refresh, the record only outside one.
void Tfmakegma::GlobalChange(int global) {
    const Control& bar = (*this)[kGlobalBars[global - 1]];
    (*this)[kGlobalValues[global - 1]].caption = std::to_string(static_cast<int>(std::lrint(bar.position)));
    if (refreshing_) return;
    record().global[global] = bar.position / 100.0;
    recordChanged();
    // "Clipping %" only stores its value.
    if (global != colour::kClipping) redrawSlice();
}

// The preview maps a whole picture, so it waits for the end of the scroll while the slice follows
// each step.
void Tfmakegma::GlobalEndScroll() { redrawPreview(); }

// ---- Pictures ----

void Tfmakegma::redrawGraph(const GraphOverlay& overlay) {
    (*this)["GraphBox"].setPicture(renderParameterGraph(record(), mode_, hue_, overlay));
    changed();
}

void Tfmakegma::redrawSlice() {
    // refreshControls runs with the mapping not yet prepared for the new record; its callers draw
    // the slice afterwards.
    if (refreshing_) return;
    SliceFigures f = sliceFigures(engine_, hue_);
    const int bars = static_cast<int>((*this)["BarsEdit"].number().value_or(5));
    const Bounds ub = (*this)["UpperBars"].bounds;
    (*this)["UpperBars"].setPicture(renderHueBar(engine_, hue_, bars, false, ub.width, ub.height));
    (*this)["LowerBars"].setPicture(renderHueBar(engine_, hue_, bars, true, ub.width, ub.height));
    // The bitmap is kept because probe marks, ellipses and painted colours are drawn onto it
    // later. Each pass through here starts from a fresh one and so removes them.
    slice_ = renderHueSlice(f);
    (*this)["SliceBox"].setPicture(slice_);
    changed();
}

void Tfmakegma::redrawPreview() {
    Control& box = (*this)["PreviewBox"];
    // "Quick map": the engine's own preview, its palette mapped with the record.
    if ((*this)["QuickMapBox"].checked && engine_.preview.exists()) {
        colour::mapPalette(engine_);
        if (auto quick = colour::renderPreview(engine_, 0, 0)) box.setPicture(std::move(*quick));
        // The quick picture is final only when the full preview is off or there is no picture for
        // it; otherwise the code below replaces it with the fully rendered one.
        if (!(*this)["DrawPreviewBox"].checked || picture_.empty()) {
            changed();
            return;
        }
    }
    if (picture_.empty()) {
        box.setPicture(platform::Bitmap());
        return;
    }
    if ((*this)["DrawPreviewBox"].checked)
        box.setPicture(renderPreview(engine_, picture_, (*this)["GMBox"].checked, (*this)["MonBox"].checked));
    else
        box.setPicture(picture_);
    changed();
}

void Tfmakegma::redrawAll() {
    redrawGraph();
    redrawSlice();
    redrawPreview();
}

// ---- Parameter graph ----

void Tfmakegma::GraphMouseMove(int x, int y) {
    // During a drag only the vertical position is passed on. dragAnchor gives back the hue to
    // show, so the hue bar, the label and the slice follow the anchor being dragged.
    if (dragging_) {
        hue_ = dragAnchor(record(), mode_, hot_, y, ctrlHeld);
        (*this)["HueBar"].position = hue_;
        (*this)["HueLabel"].caption = std::to_string(hue_);
        recordChanged();
        redrawGraph({std::nullopt, anchorReadout(record(), mode_, hot_)});
        redrawSlice();
        return;
    }
    // Without a drag the move only tracks which anchor is under the pointer, negative for none,
    // and hands x, kept within the graph's width, to the overlay.
    hot_ = hotAnchor(record(), mode_, x, y);
    redrawGraph({std::clamp(x, 0, kGraphWidth - 1), {}});
}

// Looks the anchor up again, as a press may come without a move before it. A press beside the
// anchors leaves the earlier selection in place for the nudge buttons.
void Tfmakegma::GraphMouseDown(int x, int y) {
    hot_ = hotAnchor(record(), mode_, x, y);
    if (hot_ < 0) return;
    dragging_ = true;
    selected_ = hot_;
}

// A drag redraws just the graph and the slice; the preview catches up on release.
void Tfmakegma::GraphMouseUp(int, int) {
    if (!dragging_) return;
    dragging_ = false;
    redrawAll();
}

// Works on the anchor pressed last, which stays selected after the button is released. Nothing
// happens without a selection or when nudgeAnchor returns false.
void Tfmakegma::NudgeClick(int direction) {
    if (selected_ < 0 || !nudgeAnchor(record(), mode_, selected_, direction)) return;
    recordChanged();
    redrawGraph({std::nullopt, anchorReadout(record(), mode_, selected_)});
    (*this)["ReadoutLabel"].caption = anchorReadout(record(), mode_, selected_);
    redrawSlice();
    // Brings the probe's figures in line with the changed mapping; without a probe the call
    // returns at once.
    InspectClick();
}

void Tfmakegma::HueScroll() {
    hue_ = static_cast<int>(std::lrint((*this)["HueBar"].position));
    (*this)["HueLabel"].caption = std::to_string(hue_);
    redrawGraph();
    redrawSlice();
}

// ---- Slice, bars, preview, probe ----

void Tfmakegma::SliceMouseMove(int x, int y) {
    colour::Jab jab = sliceColour(x, y, hue_);
    if (ctrlHeld) jab = colour::gamutMap(engine_, jab);
    (*this)["PointerSwatch"].colour = colourOf(jab, engine_);
    changed();
}

void Tfmakegma::SliceMouseDown(int x, int y) {
    // With the test box ticked each press probes the same spot, whatever the pointer position,
    // which makes presses comparable before and after an edit.
    if ((*this)["TestBox"].checked) x = 2, y = 108;
    if (slice_.empty()) redrawSlice();
    const colour::Jab jab = sliceColour(x, y, hue_);
    const colour::Jab mapped = colour::gamutMap(engine_, jab);
    // The slice plane is lightness J against chroma, the length of (a, b): a = 30 and b = 40 give
    // 50. The mark takes the pressed point and the mapped one, and marks add up until redrawSlice
    // makes a new bitmap.
    drawSliceProbe(slice_, slicePlanePoint(x, y), {mapped.J, std::hypot(mapped.a, mapped.b)}, false);
    if (shiftHeld) drawSliceEllipses(slice_, {double(x), double(y)});
    (*this)["SliceBox"].setPicture(slice_);
    changed();
}

void Tfmakegma::UpperBarMouseDown(int x, int) {
    const Bounds b = (*this)["UpperBars"].bounds;
    const int bars = std::max(1, static_cast<int>((*this)["BarsEdit"].number().value_or(5)));
    // Finds the bar under x in whole numbers: with 5 bars on 353 pixels, x = 200 gives 1000 / 353
    // = 2. At x = 353 the division gives 5, which the clamp brings back to 4. The lower limits of
    // 1 keep the divisor and the clamp range valid.
    const int bar = std::clamp(x * bars / std::max(1, b.width), 0, bars - 1);
    setProbe(colourOf(hueBarColour(engine_, hue_, bar, bars, false), engine_));
}

void Tfmakegma::PreviewMouseDown(int x, int y) {
    // The press may fall outside the picture when the box is larger, and scanLine must not be
    // asked for such a row.
    if (picture_.empty() || x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height()) return;
    const std::uint8_t* p = picture_.scanLine(y) + x * picture_.bytesPerPixel();
    // The pixel bytes lie blue, green, red, so they are turned round here.
    setProbe({p[2], p[1], p[0]});
}

// The clipboard picture becomes the preview, reduced to 2000 colours as Set Preview's default.
void Tfmakegma::PreviewRightClick() {
    std::optional<platform::Bitmap> pasted = ui_.clipboardBitmap();
    if (!pasted || pasted->empty()) {
        ui_.messageDlg("Clipboard does not contain a valid graphic!", MsgType::Error, platform::mbOK);
        return;
    }
    // PreviewMouseDown reads three colour bytes per pixel, so whatever depth was pasted is brought
    // to 24 bits.
    picture_ = pasted->converted(24);
    colour::setPreviewImage(engine_, picture_, 2000);
    FormShow();
}

// The dialog starts from the last probe, or white when there is none; cancelling keeps the old
// probe.
void Tfmakegma::ProbeSwatchClick() {
    if (const auto chosen = ui_.colourDialog("Probe colour", probe_.value_or(Rgb{255, 255, 255}))) setProbe(*chosen);
}

void Tfmakegma::GetPreviewClick() {
    auto bitmap = colour::renderPreview(engine_, 0, 0);
    if (!bitmap) {
        ui_.messageDlg("There is no preview picture in the colour engine.", MsgType::Information, platform::mbOK);
        return;
    }
    picture_ = std::move(*bitmap);
    FormShow();
}

void Tfmakegma::SetPreviewClick() {
    if (picture_.empty()) return;
    std::string colours = "2000", dither = "0";
    if (!ui_.inputQuery("Set Preview", "Colors=", colours) || !ui_.inputQuery("Set Preview", "Dither Level=", dither))
        return;
    const auto n = platform::parseInt(platform::trim(colours));
    if (!n || *n < 0) {
        ui_.messageDlg("'" + colours + "' is not a valid integer value", MsgType::Error, platform::mbOK);
        return;
    }
    colour::setPreviewImage(engine_, picture_, *n);
    redrawPreview();
}

void Tfmakegma::setProbe(Rgb colour) {
    probe_ = colour;
    (*this)["SourceSwatch"].colour = colour;
    const colour::Jab jab = colour::rgbToJab(engine_.conversions, {colour.r, colour.g, colour.b});
    // The hue is the angle of the point (a, b), so a = 0 with b = 30 lies a quarter turn round, at
    // 90 on the bar.
    hue_ = hueDegrees(std::atan2(jab.b, jab.a));
    (*this)["HueBar"].position = hue_;
    (*this)["HueLabel"].caption = std::to_string(hue_);
    // The slice must be redrawn at the new hue before the marks go on; the other way round they
    // would be wiped out with the old bitmap.
    redrawSlice();
    redrawGraph();
    const colour::Jab mapped = colour::gamutMap(engine_, jab);
    drawSliceProbe(slice_, {jab.J, std::hypot(jab.a, jab.b)}, {mapped.J, std::hypot(mapped.a, mapped.b)}, true);
    (*this)["SliceBox"].setPicture(slice_);
    (*this)["MappedSwatch"].colour = colourOf(mapped, engine_);
    (*this)["ProbeSwatch"].colour = colour;
    if ((*this)["LUTBox"].checked) InspectClick();
    changed();
}

// Evaluates the stored probe with the current record and shows the result as text and ink bars.
// The text also goes to the clipboard, replacing what was there. This runs from INSPECT, from a
// nudge and, with the LUT box ticked, from each new probe.
void Tfmakegma::InspectClick() {
    if (!probe_) return;
    const Inspection result = inspect(engine_, *probe_);
    (*this)["InspectMemo"].text = result.text;
    for (std::size_t i = 0; i < kInkBars.size(); ++i) {
        (*this)[kInkBars[i]].position = result.limited[i];
        (*this)[std::string(kInkLabels[i])].caption = std::string(kInkNames[i]) + " " + std::to_string(result.limited[i]);
    }
    ui_.setClipboardText(result.text);
    changed();
}

void Tfmakegma::LoadClick() {
    if (!haveProfile()) return;
    // The path comes from the profile itself; an empty one ends the command with a warning and
    // leaves the engine's table alone.
    const auto lut = colour::profileLookupTablePath(profile_);
    if (lut.empty()) {
        ui_.messageDlg("The profile names no lookup table that exists; the ink values stay 0.", MsgType::Warning,
                       platform::mbOK);
        return;
    }
    try {
        colour::loadLookupTable(engine_.lookupTable, lut);
    } catch (const std::exception& e) {
        ui_.messageDlg(std::string("The lookup table cannot be loaded: ") + e.what(), MsgType::Error, platform::mbOK);
    }
}

// Paints on top of the kept slice, so an empty one must be drawn first. The paint lasts until
// redrawSlice makes the next bitmap.
void Tfmakegma::DrawRGBClick() {
    if (slice_.empty()) redrawSlice();
    paintSliceColours(slice_, engine_, hue_, (*this)["ShowMappedButton"].down, true);
    (*this)["SliceBox"].setPicture(slice_);
    changed();
}

void Tfmakegma::ShowMappedClick() {
    if (slice_.empty()) redrawSlice();
    paintSliceColours(slice_, engine_, hue_, (*this)["ShowMappedButton"].down, false);
    (*this)["SliceBox"].setPicture(slice_);
    changed();
}

// ---- Storage ----

bool Tfmakegma::haveProfile() {
    // Callers simply return on false, as the message is shown here. True means a path was chosen;
    // the file itself may still be unreadable, because loadProfile stores the path before it
    // reads.
    if (!profile_.empty()) return true;
    ui_.messageDlg("No profile is loaded: open one first (File, Open Profile).", MsgType::Warning, platform::mbOK);
    return false;
}

void Tfmakegma::WriteClick() {
    if (!haveProfile()) return;
    if (ui_.messageDlg("Write GMA to Profile?", MsgType::Confirmation, platform::mbYesNo) != ModalResult::Yes) return;
    colour::GmaRecord& rec = record();
    rec.description.assign(std::string_view((*this)["DescEdit"].text).substr(0, 40));
    // No selection, index -1, is written as intent 0.
    rec.intent = std::max(0, (*this)["IntentList"].itemIndex);
    const Control& sections = (*this)["SectionList"];
    // Without a selection the first section, GMA_0, is used.
    const std::string section = sections.items[static_cast<std::size_t>(std::max(0, sections.itemIndex))];
    try {
        writeGmaSection(profile_, section, rec);
        // Set only after the write came through without an exception, so a failed write does not
        // count.
        wrote_ = true;
        ui_.beep();
    } catch (const std::exception& e) {
        ui_.messageDlg(std::string("The GMA record was not written: ") + e.what(), MsgType::Error, platform::mbOK);
    }
}

void Tfmakegma::ReadClick() {
    if (!haveProfile()) return;
    const Control& sections = (*this)["SectionList"];
    const std::string section = sections.items[static_cast<std::size_t>(std::max(0, sections.itemIndex))];
    // Reads straight into the edited record. Problems come back as text; the user sees them as a
    // warning, and the record is shown in its new state all the same.
    const std::string problems = readGmaSection(profile_, section, record());
    // Reading a section switches the tone step on, so the box is ticked to match.
    engine_.gma.toneStep = true;
    (*this)["LCMapBox"].checked = true;
    if (!problems.empty()) ui_.messageDlg(problems, MsgType::Warning, platform::mbOK);
    refreshControls();
    redrawAll();
}

void Tfmakegma::ClipboardClick() { ui_.setClipboardText(clipboardText(record())); }

void Tfmakegma::ResetClick() {
    colour::setGmaDefaults(record());
    refreshControls();
    redrawAll();
}

void Tfmakegma::BackupClick() { stores().backup = record(); }

void Tfmakegma::RestoreClick() {
    if (!stores().backup) return;
    record() = *stores().backup;
    refreshControls();
    redrawAll();
}

void Tfmakegma::SlotStoreClick(int slot) { stores().slot[slot] = record(); }

// Recalls on a plain click what a right click stored. An empty slot gives neither a change nor a
// beep.
void Tfmakegma::SlotClick(int slot) {
    if (!stores().slot[slot]) return;
    record() = *stores().slot[slot];
    refreshControls();
    ui_.beep();
    redrawAll();
}

void Tfmakegma::selectSection(std::string_view section) {
    Control& sections = (*this)["SectionList"];
    for (std::size_t i = 0; i < sections.items.size(); ++i)
        if (sections.items[i] == section) sections.itemIndex = static_cast<int>(i);
}

void Tfmakegma::PresetReadClick(GmaPreset preset) {
    // ReadClick takes its section from the list, so the list is set first.
    selectSection(presetSection(preset));
    ReadClick();
}

// The order matters. WriteClick copies the description and intent from the controls into the
// record, so refreshControls must first show the preset's own; otherwise the old ones would be
// written. The section is selected beforehand because WriteClick takes it from the list. Answering
// No to the question leaves the preset in the editor but not in the profile.
void Tfmakegma::PresetClick(GmaPreset preset) {
    applyGmaPreset(preset, record(), engine_.gamut.printer, engine_.gamut.destinationBlackJ);
    selectSection(presetSection(preset));
    refreshControls();
    ui_.beep();
    redrawGraph();
    WriteClick();
    redrawSlice();
}

// ---- Anchor tools ----

std::optional<double> Tfmakegma::askNumber(std::string_view caption, std::string_view prompt, std::string_view initial) {
    // Cancelling and text that is no number both give no value, so the tools treat them alike and
    // leave the record as it is.
    std::string answer(initial);
    if (!ui_.inputQuery(caption, prompt, answer)) return std::nullopt;
    return platform::parseFloat(platform::trim(answer));
}

void Tfmakegma::HueToolClick() {
    const auto r = askNumber("Set HueShift", "Enter the amount of Hue Shift 0-1.0", "1.0");
    if (!r || *r == 0.0) return;
    if (!haveProfile()) return;
    PrinterHues hues{};
    try {
        const auto model = openProfileModel(profile_);
        // Full cyan, magenta and yellow, then the overprints red (magenta and yellow), green (cyan
        // and yellow) and blue (cyan and magenta). hues keeps this order, and hueShiftTool gets it
        // by position.
        constexpr std::array<Cmyk, 6> solids{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}}};
        for (std::size_t i = 0; i < solids.size(); ++i) {
            const colour::Jab jab = colour::labToJab(engine_.conversions, model->toLab(solids[i]));
            hues[i] = std::atan2(jab.b, jab.a);
        }
    } catch (const std::exception& e) {
        ui_.messageDlg(std::string("The printer model of the profile cannot be opened: ") + e.what(), MsgType::Error,
                       platform::mbOK);
        return;
    }
    // Reached only with all six hues measured; an exception above has already returned with the
    // record untouched.
    hueShiftTool(record(), hues, *r);
    recordChanged();
    redrawAll();
}

void Tfmakegma::LTToolClick() {
    cuspLightnessTool(record(), engine_.gamut.printer);
    recordChanged();
    redrawAll();
}

void Tfmakegma::LSToolClick() {
    const auto f = askNumber("Set KPOINT", "Enter the amount of CUSP Chroma 0-1.0", "0.66");
    if (!f) return;
    cuspChromaTool(record(), engine_.gamut.printer, *f);
    recordChanged();
    redrawAll();
}

// Both answers are asked for before the record is touched, so cancelling at the second one leaves
// it unchanged.
void Tfmakegma::KPointToolClick() {
    const auto f = askNumber("Set KPOINT", "Enter the amount 0..1.0 % of Cusp L*", "0.80");
    if (!f) return;
    const auto d = askNumber("Set KPOINT", "Enter the amount 0..100 +above BP L*", "8");
    if (!d) return;
    kPointTool(record(), engine_.gamut.printer, engine_.gamut.destinationBlackJ, *f, *d);
    recordChanged();
    redrawAll();
}

void Tfmakegma::ClearToolClick() {
    clearParameter(record(), mode_);
    recordChanged();
    redrawAll();
}

void Tfmakegma::HToolClick() {
    maxChromaHueTool(record(), engine_.gamut.printer);
    recordChanged();
    redrawAll();
}

// Plots onto a separate picture of the graph and leaves the record alone, so the plot vanishes
// with the next redrawGraph.
void Tfmakegma::H1ToolClick() {
    platform::Bitmap graph = renderParameterGraph(record(), mode_, hue_);
    plotMaxChroma(graph, engine_.gamut);
    (*this)["GraphBox"].setPicture(std::move(graph));
    changed();
}

// ---- Profile and boundary ----

void Tfmakegma::OpenProfileClick() {
    const auto file = ui_.openFileDialog("Open Profile", {{"*.ICC", "*.ICC"}, {"*.INI", "*.INI"}}, profile_.string());
    if (!file) return;
    loadProfile(*file);
    redrawSlice();
}

// Takes the profile's colour data into the engine but not its mapping record. Problems are
// reported in a message and the editor goes on, so a faulty file does not close the window.
void Tfmakegma::loadProfile(const std::filesystem::path& path) {
    profile_ = path;
    (*this)["TitleLabel"].caption = path.string();
    (*this)["MakeGamutButton"].enabled = true;
    std::string text;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || !platform::readFile(path, text)) {
        ui_.messageDlg("The profile " + path.string() + " cannot be read; the editor works on the default boundary.",
                       MsgType::Warning, platform::mbOK);
        return;
    }
    const platform::IniFile ini(text);
    // The white and black points and the boundary, as the profile loader reads them;
    // the record stays the one being edited.
    const colour::GmaRecord kept = record();
    try {
        colour::loadProfileColourData(engine_, path);
    } catch (const std::exception& e) {
        ui_.messageDlg("The profile's colour data cannot be read (" + std::string(e.what()) + ").", MsgType::Warning,
                       platform::mbOK);
    }
    // Put back outside the try block, so that it also happens when the loader fails halfway.
    record() = kept;
    // Conversions depend on the white and black points that the loader may have changed, so they
    // are refreshed before the mapping is prepared.
    colour::refresh(engine_.conversions);
    if (!ini.sectionExists(colour::kBoundarySection))
        ui_.messageDlg("The profile has no gamut boundary [GBD]: the printer gamut is the empty default.",
                       MsgType::Warning, platform::mbOK);
    recordChanged();
}

// xdg-open hands the file to the application the desktop has set for it. Nothing is read back
// here, so edits made there reach the editor only when the profile is opened or read again.
void Tfmakegma::EditCurrentClick() {
    if (!haveProfile()) return;
    if (!ui_.startProgram({"xdg-open", profile_.string()}))
        ui_.messageDlg("The text editor could not be started for " + profile_.string(), MsgType::Error, platform::mbOK);
}

void Tfmakegma::CRTClick() {
    ui_.setBusyCursor(true);
    colour::buildMonitorBoundary(engine_);
    ui_.setBusyCursor(false);
    redrawSlice();
}

void Tfmakegma::SetViewClick() {
    colour::refresh(engine_.conversions);
    redrawSlice();
}

void Tfmakegma::SetBlackPointClick() {
    std::string answer = platform::floatToStr(engine_.gamut.monitorBlackJ);
    // Cancel and a blank answer both keep the old value without a message; only text that is no
    // number gives one.
    if (!ui_.inputQuery("BLACKPOINT CRT", "ENTER BLACKPOINT RGB", answer) || platform::trim(answer).empty()) return;
    const auto v = platform::parseFloat(platform::trim(answer));
    if (!v) {
        ui_.messageDlg("'" + answer + "' is not a valid floating point value", MsgType::Error, platform::mbOK);
        return;
    }
    engine_.gamut.monitorBlackJ = static_cast<float>(*v);
    // The black point is not in the record, yet the mapping has to be prepared again for it.
    recordChanged();
    redrawSlice();
}

void Tfmakegma::ClearBlackLocusClick() {
    engine_.conversions.printBlack = {0.0, 0.0, 0.0};
    redrawPreview();
}

// Smooths the printer boundary held in the engine; the profile gets the result only through
// SaveGBDClick.
void Tfmakegma::SmoothClick(bool hue, bool lightness) {
    const auto start = std::chrono::steady_clock::now();
    const double minAngle = minAngle_ * kDegree;
    bool anything = false;
    colour::SegmentTable& t = engine_.gamut.printer;
    try {
        // "Smooth Ink" is "Smooth La", then "Smooth Ha".
        for (int pass = 0; pass < 2; ++pass) {
            const bool doLightness = pass == 0;
            // For Smooth Ha, hue is true and lightness false: pass 0 is skipped and pass 1 runs.
            if (doLightness ? !lightness : !hue) continue;
            // k moves on only when a call changed nothing, so each of the 21 columns or rings is
            // repeated until it settles.
            for (int k = 0; k < 21;) {
                const bool changedNow = doLightness
                                            ? colour::smoothLightnessColumn(t, k, minAngle, engine_.gamut.destinationBlackJ)
                                            : colour::smoothHueRing(t, k, minAngle);
                anything = anything || changedNow;
                ui_.processMessages();
                // A ring that never settles would loop forever. The start time is taken once, so
                // both passes share the minute.
                if (std::chrono::steady_clock::now() - start > kSmoothingLimit)
                    throw colour::AssertionError("Assertion failure", "Drivers/Gamut/umakegma", 0);
                if (!changedNow) ++k;
            }
        }
    } catch (const colour::AssertionError& e) {
        // What was smoothed before the limit stays in the table, and the redraw below shows it.
        ui_.messageDlg(e.what(), MsgType::Error, platform::mbOK);
    }
    redrawSlice();
    if (anything) ui_.beep();
}

void Tfmakegma::SetMinAngleClick() {
    std::string answer = std::to_string(minAngle_);
    if (!ui_.inputQuery("Set Min Angle", "Enter Minimum Angle Tolerance ", answer)) return;
    const auto v = platform::parseInt(platform::trim(answer));
    if (!v) {
        ui_.messageDlg("'" + answer + "' is not a valid integer value", MsgType::Error, platform::mbOK);
        return;
    }
    minAngle_ = *v;
}

// Writes the printer boundary and its black lightness as they stand in the engine, including any
// smoothing, without asking first.
void Tfmakegma::SaveGBDClick() {
    if (!haveProfile()) return;
    try {
        colour::writeBoundary(profile_, engine_.gamut.printer, engine_.gamut.destinationBlackJ);
        wrote_ = true;
    } catch (const std::exception& e) {
        ui_.messageDlg(std::string("The boundary was not written: ") + e.what(), MsgType::Error, platform::mbOK);
    }
}

void Tfmakegma::RecalcPolarClick() {
    colour::SegmentTable& t = engine_.gamut.printer;
    for (int s = 0; s < colour::kHueSectors; ++s)
        for (int b = 0; b < colour::kElevationBands; ++b) {
            // The clamp may move J, a and b, so the hue, elevation and radius are worked out after
            // it; computed before, they would describe the old position.
            colour::clampToSegment(t, s, b);
            colour::SegmentPoint& p = t.at(s, b);
            const colour::Spherical sp = colour::toSpherical(p.J, p.a, p.b);
            p.hue = static_cast<float>(sp.hue);
            p.elevation = static_cast<float>(sp.elevation);
            p.radius = static_cast<float>(sp.radius);
        }
    redrawSlice();
}

void Tfmakegma::TestBlackClick() {
    // Evaluates the printer model at the black point; nothing is shown.
    if (const colour::PrinterModelCoefficients* c = engine_.printerModel.slot(0)) {
        const colour::Lab black = colour::xyzToLab(engine_.conversions, engine_.conversions.printBlack);
        (void)colour::evaluatePrinterModel(*c, black.L, black.a, black.b);
    }
}

// Makes working the engine's active record, lets the window edit that, and copies the result back.
// The modal result is not looked at, so closing the window in any way keeps the edits. The record
// must be active before the form is made, since the constructor already shows it.
bool showGmaEditor(plugin::Driver& driver, colour::GmaRecord& working, const std::filesystem::path& profile,
                   const platform::Bitmap* preview) {
    colour::ColourEngine& engine = driver.colour;
    colour::setActiveGmaRecord(engine, working);
    Tfmakegma form(driver.ui(), engine, profile, preview);
    driver.ui().showModal(form);
    working = engine.gma.active;
    return form.wroteProfile();
}

}  // namespace quendra::profiles::gma_editor
