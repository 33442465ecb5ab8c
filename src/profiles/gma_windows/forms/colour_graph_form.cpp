/*
 * Shows the active GMA record as a graph in a small tool window that can stay open. The
 * constructor paints the hue strip once and calls update, which paints the graph with the selected
 * anchor marked. The window keeps a reference to the engine, which must outlive it.
 */
#include "profiles/gma_windows/forms/colour_graph_form.h"

#include "profiles/gma_windows/colour_graph.h"

namespace quendra::profiles {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

// The plot gets what the status bar and the strip leave over: 220 - 19 - 17 = 184 rows.
constexpr int kWidth = 360, kHeight = 220, kStatus = 19;
constexpr FormDef kForm{"TColourGraph", "Color Specific Parameters", kWidth, kHeight, "tool sizeable stayontop keypreview"};

const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::PaintBox, "Graph", "", Bounds{0, 0, kWidth, kHeight - kStatus - kGraphStripHeight}},
        {Kind::Image, "HueStrip", "", Bounds{0, kHeight - kStatus - kGraphStripHeight, kWidth, kGraphStripHeight}},
        {Kind::StatusBar, "StatusBar1", "", Bounds{0, kHeight - kStatus, kWidth, kStatus}, "", "", "",
         "Current Hue Settings ( Black=Color, Red=Darkness)"},
    };
    return table;
}

}  // namespace

TColourGraph::TColourGraph(colour::ColourEngine& engine) : Form(kForm, layout()), engine_(engine) {
    description = "The colour graph needs a display";
    (*this)["StatusBar1"].text = "Current Hue Settings ( Black=Color, Red=Darkness)";
    onKey = [this](std::string_view key) {
        if (key == "Escape" || key == "Esc") close(platform::ModalResult::Cancel);
    };
    platform::ui::Control& strip = (*this)["HueStrip"];
    // Painted only here, because the strip depends on neither the record nor the selection.
    strip.setPicture(paintGraphHueStrip(engine_.conversions, strip.bounds.width, strip.bounds.height));
    update(0);
}

// The graph is a finished picture, so this must be called again after each change to the active
// record as well as for a new selection. An index outside the anchors draws the curves without a
// mark.
void TColourGraph::update(int selected) {
    selectedAnchor = selected;
    platform::ui::Control& graph = (*this)["Graph"];
    graph.setPicture(paintColourGraph(engine_.gma.active, selected, graph.bounds.width, graph.bounds.height));
    changed();
}

}  // namespace quendra::profiles
