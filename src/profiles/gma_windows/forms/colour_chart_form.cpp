/*
 * Runs the chart window, where one hue can be set in three ways. The HueAngle field holds the hue,
 * the colour list shows the nearest name, and drawChart and drawStrip paint from the field's
 * value. During a drag on the strip only the name and the strip follow the mouse; the chart is
 * redrawn on release. PrintClick builds a separate L*a*b* chart with its colour list, then offers
 * to print the one and save the other.
 */
#include "profiles/gma_windows/forms/colour_chart_form.h"

#include <cmath>
#include <cstdio>

#include "platform/canvas.h"

namespace quendra::profiles {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

constexpr FormDef kForm{"TColourChart", "Custom Color Charts", 335, 520, "centred"};

// The items keep the order of kNamedHues, so an item index in the combo box is also an index into
// that table. Removing the last line feed relies on the table not being empty.
std::string hueNames() {
    std::string items;
    for (const NamedHue& h : kNamedHues) items += std::string(h.name) + "\n";
    items.pop_back();
    return items;
}

const std::vector<ControlDef>& layout() {
    // Must be initialised before the table, which takes its combo box items from it.
    static const std::string items = hueNames();
    static const std::vector<ControlDef> table{
        {Kind::Label, "Label1", "", Bounds{8, 10, 90, 14}, "Standard Colors"},
        {Kind::ComboBox, "StandardColors", "", Bounds{100, 6, 110, 21}, "", "", "", items},
        {Kind::Label, "Label2", "", Bounds{220, 10, 60, 14}, "Hue Angle:"},
        {Kind::SpinEdit, "HueAngle", "", Bounds{278, 6, 50, 21}, "", "", "min=0 max=360 step=15"},
        {Kind::PaintBox, "HueStrip", "", Bounds{8, 34, 319, 20}},
        {Kind::PaintBox, "ChartView", "", Bounds{16, 62, 303, 383}},
        {Kind::Button, "PrintButton", "", Bounds{160, 456, 75, 25}, "Print"},
        {Kind::Button, "CancelButton", "", Bounds{248, 456, 75, 25}, "Cancel", "", "modal=cancel"},
        {Kind::StatusBar, "StatusBar1", "", Bounds{0, 499, 335, 21}, "", "", "", "Custom Color Chart"},
    };
    return table;
}

std::string format0(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", v);
    return buffer;
}

}  // namespace

// Both kinds of slash are refused on every platform. An embedded zero is refused because C file
// functions would end the name there.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

TColourChart::TColourChart(platform::Ui& ui, colour::ColourEngine& engine, std::filesystem::path hostDir,
                           std::filesystem::path rememberedProfile, PrintCallback print)
    : Form(kForm, layout()), ui_(ui), engine_(engine), hostDir_(std::move(hostDir)),
      remembered_(std::move(rememberedProfile)), print_(std::move(print)) {
    description = "The colour chart needs a display";
    (*this)["StatusBar1"].text = "Custom Color Chart";
    (*this)["HueAngle"].setNumber(0);
    (*this)["HueAngle"].onChange = [this] { HueChange(); };
    (*this)["StandardColors"].onChange = [this] { StandardColorsChange(); };
    platform::ui::Control& strip = (*this)["HueStrip"];
    strip.onMouseDown = [this](int x, int y) { StripMouseDown(x, y); };
    strip.onMouseMove = [this](int x, int y) { StripMouseMove(x, y); };
    strip.onMouseUp = [this](int x, int y) { StripMouseUp(x, y); };
    (*this)["PrintButton"].onClick = [this] { PrintClick(); };
    (*this)["StandardColors"].itemIndex = nearestNamedHue(0);
    // Drawing comes last because the title needs both the angle and the list index set above.
    // Angle 0 is nearest to Maroon, so the window opens with "Maroon (0)".
    drawChart();
    drawStrip();
}

// A field that holds no number counts as 0 degrees.
double TColourChart::hue() const { return (*this)["HueAngle"].number().value_or(0); }

// The name is the nearest one and the angle the real one: 120 degrees gives "Lime (120)", as Lime
// is 16.7 away and Yellow 17.36. Without a selection the name part is empty.
std::string TColourChart::chartName() const {
    const int index = (*this)["StandardColors"].itemIndex;
    const std::string name = index >= 0 ? std::string(kNamedHues[static_cast<std::size_t>(index)].name) : "";
    return name + " (" + format0(hue()) + ")";
}

void TColourChart::HueChange() {
    // The field is empty for a moment while a new angle is typed; the old chart stays instead of
    // jumping to 0.
    if ((*this)["HueAngle"].text.empty()) return;
    (*this)["StandardColors"].itemIndex = nearestNamedHue(hue());
    // StripMouseMove redraws the strip itself and StripMouseUp the chart, so neither is done here
    // during a drag.
    if (dragging_) return;
    drawChart();
    drawStrip();
}

void TColourChart::StandardColorsChange() {
    const int index = (*this)["StandardColors"].itemIndex;
    // An index of -1 means that no colour is selected; the hue is then left alone.
    if (index < 0) return;
    (*this)["HueAngle"].setNumber(kNamedHues[static_cast<std::size_t>(index)].degrees);
    drawChart();
    drawStrip();
}

void TColourChart::drawChart() {
    platform::ui::Control& view = (*this)["ChartView"];
    const std::string name = chartName();
    // The on-screen chart is the RGB form and fills no list. At the view's width of 303 the pitch
    // is 17 and the patches are 14 pixels wide.
    view.setPicture(buildColourChart(engine_, view.bounds.width, view.bounds.height, name, false, nullptr, hue()));
    (*this)["StatusBar1"].text = name + "  Cusp C*=" + format0(chartMaxChroma(engine_, hue()));
}

void TColourChart::drawStrip() {
    platform::ui::Control& strip = (*this)["HueStrip"];
    const int w = strip.bounds.width, h = strip.bounds.height;
    platform::Bitmap picture(w, h, 24);
    for (int x = 0; x < w; ++x) {
        const double phi = x * 2 * 3.14159265358979323846 / w;
        // Lightness 65 and chroma 150 are fixed, so the strip does not depend on the chosen hue;
        // only the marker moves.
        const colour::Rgb8 c = colour::jabToRgb(engine_.conversions, {65, 150 * std::cos(phi), 150 * std::sin(phi)});
        for (int y = 0; y < h; ++y) {
            std::uint8_t* p = picture.scanLine(y) + x * 3;
            p[0] = c.B;
            p[1] = c.G;
            p[2] = c.R;
        }
    }
    // The marker inverts what lies under it.
    platform::Bitmap mask(w, h, 24);
    // The marker is drawn on a white mask first, because the inversion needs to know which pixels
    // it covers. At 90 degrees and width 319 its line stands at x = 80.
    mask.fill(255, 255, 255);
    {
        platform::Canvas canvas(mask);
        const int x = static_cast<int>(std::nearbyint(hue() * w / 360.0));
        const int r = h / 2 - 3;
        canvas.line({static_cast<double>(x), 0}, {static_cast<double>(x), static_cast<double>(h - 1)}, {{0, 0, 0}, 1});
        canvas.ellipse({x + 0.5, h / 2 + 0.5}, r + 0.5, r + 0.5, std::nullopt, platform::Pen{{0, 0, 0}, 1});
        canvas.flush();
    }
    // Only mask pixels with a first byte of exactly 0 count, so partly shaded edges stay as they
    // are. XOR with 0xFF turns 200 into 55.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.scanLine(y)[x * 3] == 0)
                for (int k = 0; k < 3; ++k) picture.scanLine(y)[x * 3 + k] ^= 0xFF;
    strip.setPicture(std::move(picture));
}

void TColourChart::StripMouseDown(int x, int y) {
    // Set before the call, since StripMouseMove ignores a mouse that is not dragging. A plain
    // click therefore sets the hue too.
    dragging_ = true;
    StripMouseMove(x, y);
}

void TColourChart::StripMouseMove(int x, int) {
    if (!dragging_) return;
    const int w = (*this)["HueStrip"].bounds.width;
    // A drag that leaves the strip stays at its ends. With width 319, x = 80 gives 90 degrees and
    // the last column, 318, gives 359.
    x = std::clamp(x, 0, w - 1);
    (*this)["HueAngle"].setNumber(std::nearbyint(x * 360.0 / w));
    HueChange();
    drawStrip();
    // Handles waiting events, so the window can repaint while the button is still down.
    ui_.processMessages();
}

// The last position is applied while dragging_ is still set, so HueChange skips the chart and it
// is drawn just once, here.
void TColourChart::StripMouseUp(int x, int y) {
    StripMouseMove(x, y);
    dragging_ = false;
    drawChart();
}

void TColourChart::PrintClick() {
    const int index = (*this)["StandardColors"].itemIndex;
    const std::string hueName = index >= 0 ? std::string(kNamedHues[static_cast<std::size_t>(index)].name) : "";
    // With a remembered profile "press.icc" and Green at 147.19, the proposal is
    // "press_Green_(147)".
    std::string name = remembered_.stem().string() + "_" + hueName + "_(" + format0(hue()) + ")";
    ui_.inputQuery("Specify Color Chart Name",
                   "Please enter a unique name to identify this chart.\r\rNote: The name should be a valid DOS filename.",
                   name);
    if (name.empty()) return;
    // The name becomes a file of the chart folder: it must not lead out of it.
    if (!isPlainFileName(name)) {
        ui_.messageDlg("The chart name must not contain a folder: " + name, platform::MsgType::Error, platform::mbOK);
        return;
    }
    // The list is filled in the same pass as the bitmap, so its names and values belong to the
    // printed patches. The size is the fixed print size, not that of the view.
    SpotList list;
    const platform::Bitmap chart =
        buildColourChart(engine_, kPrintedChartWidth, kPrintedChartHeight, name, true, &list, hue());
    if (ui_.messageDlg("Print this Color Chart?", platform::MsgType::Confirmation, platform::mbYesNo) ==
            platform::ModalResult::Yes &&
        print_)
        print_(2, chart, 100, 100);
    // Asked whatever the answer about printing was, so a list can be saved without a print.
    if (ui_.messageDlg("Save Colors as Spot Color List?", platform::MsgType::Confirmation, platform::mbYesNo) !=
        platform::ModalResult::Yes)
        return;
    const std::filesystem::path file = hostDir_ / "Profiles" / "ColorCharts" / (name + ".ini");
    std::error_code ec;
    // The chart folder must exist already; it is not created. With the error_code overload a path
    // that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_directory(file.parent_path(), ec)) {
        ui_.messageDlg("Unable to Save File!\r\r" + file.string(), platform::MsgType::Error, platform::mbOK);
        return;
    }
    try {
        saveSpotList(file, list);
        // Set only after the write succeeded, so after a failure savedList still names the
        // previous list.
        saved_ = file;
    } catch (const std::exception&) {
        ui_.messageDlg("Unable to Save File!\r\r" + file.string(), platform::MsgType::Error, platform::mbOK);
    }
}

}  // namespace quendra::profiles
