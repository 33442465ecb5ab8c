/*
 * Runs the modal editor for the engine's working black generation settings. Edits are live: a
 * changed field or a chosen preset is written to engine.workingUcr at once, and the graph is
 * redrawn from there. The snapshot in saved_ is what Reset, the first preset entry and any close
 * other than Accept go back to. Data flows both ways between controls and engine, so loading_
 * marks the time when the controls are being filled and their change handlers must do nothing.
 */
#include "gamut_tools/forms/black_generation_form.h"

#include <cmath>

#include "gamut_tools/black_generation_graph.h"
#include "plugin/settings.h"

namespace quendra::gamut_tools {

using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"Tfblackgeneration", "Black Generation Options", 560, 340, "centred"};

// Shared by the swatch and its label, as is the yellow hint, so both controls of a pair explain
// the same region.
constexpr std::string_view kCyanHint =
    "The blue area of the graph represents the range of \n"
    "black values that is comprised solely of black ink.\n"
    " \n"
    "There is no black generation in this area.\n"
    "  \n"
    "It is useful to set this value for the darker regions to \n"
    "minimize the amount of ink required for very dark\n"
    "colors.";
constexpr std::string_view kYellowHint =
    "The yllow area of the graph represents the range of \n"
    "black values that is comprised solely of neutral\n"
    "combinations of cyan, magenta and yellow ink.\n"
    " \n"
    "There is total black generation in this area.\n"
    "  \n"
    "It is useful to set this value for the lighter regions to \n"
    "minimize the amount of black ink used in lighter\n"
    "colors, as they can look dirty as a result of the\n"
    "black specs, in contrast to the equivilant amount\n"
    "of CMY combinations.";

// The table is built once and used by each form. The names are the keys the form looks its
// controls up by, so a rename must be made in the handlers too. PaintBox1 has the size of the
// editor graph, one pixel for each step of the 0 ... 255 scale, and the swatch colours repeat the
// fills of the graph's two regions. The preset entries must match the preset table's labels to the
// letter, as presetOfEntry finds them by text.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::Panel, "GraphFrame", "", Bounds{8, 8, 259, 260}, "", "", "style=frame"},
        {Kind::PaintBox, "PaintBox1", "GraphFrame", Bounds{2, 2, 255, 256}},
        {Kind::Image, "Legend", "", Bounds{10, 272, 255, 12}},
        {Kind::Shape, "SwatchCyan", "", Bounds{10, 292, 16, 16}, "", kCyanHint, "colour=230,255,255"},
        {Kind::Label, "LabelCyan", "", Bounds{30, 293, 100, 14}, "Black only", kCyanHint},
        {Kind::Shape, "SwatchYellow", "", Bounds{140, 292, 16, 16}, "", kYellowHint, "colour=255,255,230"},
        {Kind::Label, "LabelYellow", "", Bounds{160, 293, 110, 14}, "CMY only", kYellowHint},
        {Kind::GroupBox, "GroupBG", "", Bounds{280, 8, 272, 168}, "Black Generation"},
        {Kind::Label, "Label1", "GroupBG", Bounds{10, 24, 170, 14}, "Begin Black Generation at:"},
        {Kind::NumEdit, "EditX1", "GroupBG", Bounds{190, 20, 70, 21}, "", "", "min=0 max=1 step=0.05 decimals=2"},
        {Kind::Label, "Label2", "GroupBG", Bounds{10, 52, 170, 14}, "Transition up to this Point:"},
        {Kind::NumEdit, "EditX2", "GroupBG", Bounds{190, 48, 70, 21}, "", "", "min=0 max=1 step=0.05 decimals=2"},
        {Kind::Label, "Label3", "GroupBG", Bounds{10, 80, 170, 14}, "Transition Smoothing:"},
        {Kind::NumEdit, "EditY1", "GroupBG", Bounds{190, 76, 70, 21}, "", "", "min=0 max=1 step=0.05 decimals=2"},
        {Kind::Label, "Label4", "GroupBG", Bounds{10, 108, 170, 14}, "Black Generation effect:"},
        {Kind::NumEdit, "EditY2", "GroupBG", Bounds{190, 104, 70, 21}, "", "", "min=0 max=1 step=0.05 decimals=2"},
        {Kind::Label, "Label6", "GroupBG", Bounds{10, 138, 80, 14}, "Preset Mode:"},
        {Kind::ComboBox, "PresetMode", "GroupBG", Bounds{96, 134, 164, 21}, "", "", "",
         "Current Settings\nStandard Mode\nNo BG ( K only)\nLight BG (small CMY)\nHeavy BG (more CMY)\n"
         "Total BG (all CMY, no K)"},
        {Kind::GroupBox, "GroupInk", "", Bounds{280, 184, 272, 52}, "Ink Limit"},
        {Kind::Label, "Label5", "GroupInk", Bounds{10, 24, 170, 14}, "Maximum Ink Coverage (%)"},
        {Kind::NumEdit, "EditMaxInk", "GroupInk", Bounds{190, 20, 70, 21}, "", "", "min=100 max=400 step=1 decimals=1"},
        {Kind::Button, "ResetButton", "", Bounds{296, 280, 75, 25}, "Reset"},
        {Kind::Button, "AcceptButton", "", Bounds{384, 280, 75, 25}, "Accept", "", "modal=ok"},
        {Kind::Button, "CancelButton", "", Bounds{472, 280, 75, 25}, "Cancel", "", "modal=cancel"},
        {Kind::StatusBar, "StatusBar1", "", Bounds{0, 319, 560, 21}, "", "", "", "Black Generation Module V1.0"},
    };
    return table;
}

// The preset list's entries after "Current Settings", as indices of the preset table.
int presetOfEntry(const std::string& entry) {
    for (int p = 0; p < plugin::kUcrPresetCount; ++p)
        if (plugin::kUcrPresetEditorLabels[static_cast<std::size_t>(p)] == entry) return p;
    // No label equals the entry; PresetChange then leaves the settings as they are.
    return -1;
}

}  // namespace

// The engine is held by reference and must outlive the form. The snapshot is taken here as well as
// in FormShow, so that saved() is valid even for a form that was never shown.
Tfblackgeneration::Tfblackgeneration(colour::ColourEngine& engine)
    : Form(kForm, layout()), engine_(engine), saved_(engine.workingUcr) {
    description = "black-generation editor";
    (*this)["StatusBar1"].text = (*this)["StatusBar1"].items.front();
    // One handler serves all five fields, because ValueChange reads them all again whichever one
    // changed.
    for (const char* edit : {"EditX1", "EditX2", "EditY1", "EditY2", "EditMaxInk"})
        (*this)[edit].onChange = [this] { ValueChange(); };
    (*this)["PresetMode"].onChange = [this] { PresetChange(); };
    (*this)["ResetButton"].onClick = [this] { ResetClick(); };
    (*this)["PaintBox1"].onMouseMove = [this](int x, int y) { GraphMouseMove(x, y); };
    (*this)["Legend"].setPicture(renderGreyLegend(255, 12));
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    loadControls();
    redraw();
}

void Tfblackgeneration::FormShow() {
    // The working settings may have changed since construction, so the point to return to is taken
    // afresh before any edit.
    saved_ = engine_.workingUcr;
    loadControls();
    redraw();
}

void Tfblackgeneration::loadControls() {
    // While this is set, ValueChange and PresetChange return at once. Otherwise a change raised by
    // the first setNumber would write the other fields' old contents back into the engine, and
    // would also clear the chosen preset.
    loading_ = true;
    const plugin::UcrSettings& u = engine_.workingUcr;
    (*this)["EditX1"].setNumber(u.X1);
    (*this)["EditX2"].setNumber(u.X2);
    (*this)["EditY1"].setNumber(u.Y1);
    (*this)["EditY2"].setNumber(u.Y2);
    (*this)["EditMaxInk"].setNumber(u.MaxInk * 100.0 / 255.0);
    loading_ = false;
    changed();
}

void Tfblackgeneration::redraw() {
    (*this)["PaintBox1"].setPicture(renderBlackGenerationEditorGraph(engine_.workingUcr, engine_.inkCurves));
    changed();
}

void Tfblackgeneration::ValueChange() {
    if (loading_) return;
    const auto x1 = (*this)["EditX1"].number(), x2 = (*this)["EditX2"].number();
    const auto y1 = (*this)["EditY1"].number(), y2 = (*this)["EditY2"].number();
    const auto maxInk = (*this)["EditMaxInk"].number();
    // All or nothing: while one field holds no number, the engine and the graph keep the last
    // complete set.
    if (!x1 || !x2 || !y1 || !y2 || !maxInk) return;
    plugin::UcrSettings& u = engine_.workingUcr;
    u.X1 = *x1;
    u.X2 = *x2;
    u.Y1 = *y1;
    u.Y2 = *y2;
    // The inverse of the conversion in loadControls: 300 % gives 765. Rounding is needed because
    // 2.55 has no exact binary form and a plain cast could land one lower.
    u.MaxInk = static_cast<std::int32_t>(std::lrint(*maxInk * 2.55));
    Control& presets = (*this)["PresetMode"];
    // Values set by hand no longer belong to the preset shown, so the selection is cleared.
    // PresetChange ignores an index below 0.
    presets.itemIndex = -1;
    presets.text.clear();
    redraw();
}

void Tfblackgeneration::PresetChange() {
    if (loading_) return;
    const Control& presets = (*this)["PresetMode"];
    if (presets.itemIndex < 0) return;
    plugin::UcrSettings& u = engine_.workingUcr;
    // The assignments below replace the whole record, so the ink limit is set aside and put back.
    // With a limit of 765, choosing any entry leaves it at 765.
    const std::int32_t maxInk = u.MaxInk;
    if (presets.itemIndex == 0) {
        // Entry 0 is not in the preset table; it stands for the settings the window was opened
        // with.
        u = saved_;
    } else {
        const int p = presetOfEntry(presets.items[static_cast<std::size_t>(presets.itemIndex)]);
        if (p < 0) return;
        u = plugin::kUcrPresets[static_cast<std::size_t>(p)];
    }
    u.MaxInk = maxInk;
    // loading_ is set during this call, so filling the fields does not clear the preset just
    // chosen.
    loadControls();
    redraw();
}

void Tfblackgeneration::ResetClick() {
    // Unlike the first preset entry, this brings back the ink limit too.
    engine_.workingUcr = saved_;
    loadControls();
    redraw();
}

void Tfblackgeneration::GraphMouseMove(int x, int y) { (*this)["StatusBar1"].text = blackGenerationReadout(x, y); }

void Tfblackgeneration::FormClose() {
    // On Accept nothing needs copying, since the edits are already in the engine.
    if (modalResult != platform::ModalResult::OK) engine_.workingUcr = saved_;
}

// Returns true only for Accept, with the edits left in engine.workingUcr. The form must still be
// alive when saved() is read, so the restore happens here, before it goes out of scope. Where
// FormClose has already restored the settings, doing it again changes nothing.
bool editBlackGeneration(platform::Ui& ui, colour::ColourEngine& engine) {
    Tfblackgeneration form(engine);
    const bool accepted = ui.showModal(form) == platform::ModalResult::OK;
    // Whatever way the window closed (the terminal never showed it), only Accept keeps the edits.
    if (!accepted) engine.workingUcr = form.saved();
    return accepted;
}

}  // namespace quendra::gamut_tools
