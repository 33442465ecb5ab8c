/*
 * Builds the print status, table progress and spool windows from flat lists of named controls and
 * keeps them in step with the state records handed to them. Each constructor wires the buttons,
 * prepares the pictures and leaves any animation timer stopped; after that showState or showInfo
 * looks the controls up by name and overwrites them. Data flows the other way through the public
 * requests and viewChoice members, which click handlers fill and the owner empties, while Pause is
 * simply the down state of its button. Ink data is indexed by channel throughout, with black as 0.
 * The last functions turn a queue name into a page of the print server and start a program on it.
 */
#include "output/forms/output_forms.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/status.h"
#include "platform/canvas.h"
#include "platform/environment.h"
#include "platform/ui/gauge.h"

namespace quendra::output {

using platform::ui::Bounds;
using platform::ui::Control;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;
using platform::ui::Timer;

namespace {

// Shared by the form and its status bar. The layout below counts on it: the page control starts at
// 8 and is 404 wide, so it ends at 412 and leaves the same margin of 8 on the right.
constexpr int kStatusWidth = 420;

// The separation buttons in the order of the window, with their channels.
constexpr std::array<std::pair<const char*, int>, 8> kSeparationButtons{{
    {"RadioCyan", 1}, {"RadioMagenta", 2}, {"RadioYellow", 3}, {"RadioBlack", 0},
    {"RadioOrange", 4}, {"RadioGreen", 5}, {"RadioRed", 6}, {"RadioBlue", 7},
}};
// Indexed by channel, not by window order: entry 0 is black and entry 1 cyan, matching the numbers
// in kSeparationButtons. showState uses the same index for inkGauges, so reordering this list
// would show one ink's figure on another's gauge.
constexpr std::array<const char*, 8> kGauges{"gauge_K", "gauge_C", "gauge_M", "gauge_Y",
                                             "gauge_O", "gauge_G", "gauge_R", "gauge_B"};
// Same channel order as kGauges. The layout creates the labels from these names and showState
// finds them again through the same array, so the uneven spelling does no harm as long as both use
// it.
constexpr std::array<const char*, 8> kPercentLabels{"label_kp", "label_Cp", "label_mp", "label_yp",
                                                    "label_op", "label_gp", "label_Rp", "label_BP"};

// Lists the controls flat; the third field names the parent, and an empty one puts the control on
// the window itself. Each page is listed before the controls that belong to it. The regular rows
// are generated by loops, the others are written out.
std::vector<ControlDef> statusLayout() {
    std::vector<ControlDef> t{
        {Kind::Image, "gifani", "", Bounds{8, 8, 32, 32}},
        {Kind::Image, "imageError", "", Bounds{8, 8, 32, 32}, "", "Crop area is larger than print meadia.", "hidden"},
        {Kind::Label, "Label4", "", Bounds{48, 6, 360, 16}, "", "", "bold font=0,0,128"},
        {Kind::Label, "Label6", "", Bounds{48, 24, 360, 14}},
        {Kind::Label, "Label2", "", Bounds{8, 48, 44, 14}, "Status"},
        {Kind::Label, "label_stage", "", Bounds{56, 48, 356, 14}, "", "", "bold"},
        {Kind::ProgressBar, "ProgressBar1", "", Bounds{8, 66, 404, 16}, "", "", "min=0 max=100"},
        {Kind::SpeedButton, "dabort", "", Bounds{8, 86, 76, 22}, "Abort"},
        {Kind::SpeedButton, "dpause", "", Bounds{90, 86, 76, 22}, "Pause", "", "group=1 allowallup"},
        {Kind::SpeedButton, "SpeedButton2", "", Bounds{336, 86, 76, 22}, "Details..", "", "group=2 allowallup down"},
        {Kind::PageControl, "PageControl1", "", Bounds{8, 124, 404, 372}},

        {Kind::TabSheet, "TabStatus", "PageControl1", Bounds{}, "Printjob Status"},
    };
    // Each pair gives a fixed caption and the name of the value label beside it. showState finds
    // the value labels by these names, so a rename has to be made in both places.
    static const std::array<std::pair<const char*, const char*>, 12> pairs{{
        {"Job Name", "label_jobname"}, {"Page Number", "label_pageno"}, {"Time Elapsed", "label_elapsed"},
        {"Time Remaining", "label_remaining"}, {"Bytes Sent", "label_sent"}, {"Resolution", "label_res"},
        {"Job Size", "label_jobsize"}, {"Scanline", "label_scanline"}, {"Total Estimated:", "label_totaltime"},
        {"Total Estimated", "label_totalsize"}, {"Performance", "label_speed"}, {"Throughput", "label_throughput"},
    }};
    // Filled once, on the first call, and kept for the life of the program, so text taken from it
    // stays valid after this function has returned.
    static const std::array<std::string, 12> captionNames = [] {
        std::array<std::string, 12> n;
        for (int i = 0; i < 12; ++i) n[static_cast<std::size_t>(i)] = "caption" + std::to_string(i);
        return n;
    }();
    // Twelve rows, 20 pixels apart: the first is at y = 10 and the last at 10 + 11 * 20 = 230.
    // That row ends at 244, clear of the printer name at 262; a thirteenth row would start at 250
    // and run into it.
    for (int i = 0; i < 12; ++i) {
        const int y = 10 + i * 20;
        t.push_back({Kind::Label, captionNames[static_cast<std::size_t>(i)], "TabStatus", Bounds{8, y, 100, 14},
                     pairs[static_cast<std::size_t>(i)].first});
        t.push_back({Kind::Label, pairs[static_cast<std::size_t>(i)].second, "TabStatus", Bounds{112, y, 280, 14}});
    }
    // The shapes and images with zero bounds get their place in showState, because their size
    // depends on the picture that arrives with the state.
    const std::vector<ControlDef> rest{
        {Kind::Label, "label_printername", "TabStatus", Bounds{8, 262, 300, 14}, "", "", "bold"},
        {Kind::Label, "label_printerdesc", "TabStatus", Bounds{8, 280, 300, 14}},
        {Kind::Gauge, "Gauge2", "TabStatus", Bounds{8, 300, 120, 40}, "", "", "min=0 max=100 style=needle"},
        {Kind::SpeedButton, "SpeedButton3", "TabStatus", Bounds{310, 308, 76, 24}, "Queue"},

        {Kind::TabSheet, "TabPreview", "PageControl1", Bounds{}, "Print Preview"},
        {Kind::Shape, "Shape5", "TabPreview", Bounds{0, 0, 0, 0}, "", "", "colour=128,128,128"},
        {Kind::Shape, "Shape4", "TabPreview", Bounds{8, 8, 382, 292}, "", "", "style=frame"},
        {Kind::Image, "imagePreview", "TabPreview", Bounds{0, 0, 0, 0}},
        {Kind::Label, "LabelProgress", "TabPreview", Bounds{8, 314, 60, 14}, "Progress:"},
        {Kind::Gauge, "Gauge1", "TabPreview", Bounds{72, 310, 318, 20}, "", "", "min=0 max=100 style=bar"},

        {Kind::TabSheet, "TabSeparations", "PageControl1", Bounds{}, "View Separations"},
        {Kind::Shape, "Shape6", "TabSeparations", Bounds{8, 8, 262, 292}, "", "", "style=frame"},
        {Kind::Shape, "Shape10", "TabSeparations", Bounds{0, 0, 0, 0}, "", "", "colour=128,128,128"},
        {Kind::Shape, "Shape7", "TabSeparations", Bounds{0, 0, 0, 0}, "", "", "style=frame"},
        {Kind::Image, "imagesep", "TabSeparations", Bounds{0, 0, 0, 0}},
        {Kind::RadioButton, "RadioCyan", "TabSeparations", Bounds{282, 10, 100, 17}, "Cyan"},
        {Kind::RadioButton, "RadioMagenta", "TabSeparations", Bounds{282, 30, 100, 17}, "Magenta"},
        {Kind::RadioButton, "RadioYellow", "TabSeparations", Bounds{282, 50, 100, 17}, "Yellow"},
        {Kind::RadioButton, "RadioBlack", "TabSeparations", Bounds{282, 70, 100, 17}, "Black", "", "checked"},
        {Kind::RadioButton, "RadioOrange", "TabSeparations", Bounds{282, 90, 100, 17}, "Orange"},
        {Kind::RadioButton, "RadioGreen", "TabSeparations", Bounds{282, 110, 100, 17}, "Green"},
        {Kind::RadioButton, "RadioRed", "TabSeparations", Bounds{282, 130, 100, 17}, "Red"},
        {Kind::RadioButton, "RadioBlue", "TabSeparations", Bounds{282, 150, 100, 17}, "Blue"},
        {Kind::CheckBox, "CGRAYSCALE", "TabSeparations", Bounds{282, 180, 100, 17}, "Grayscale"},
        {Kind::Label, "LabelSeparation", "TabSeparations", Bounds{282, 210, 70, 14}, "Separation:"},
        {Kind::Label, "Label18", "TabSeparations", Bounds{282, 226, 100, 14}, "", "", "bold"},

        {Kind::TabSheet, "TabCoverage", "PageControl1", Bounds{}, "Ink Coverage"},
        {Kind::Label, "LabelInkUsage", "TabCoverage", Bounds{8, 6, 100, 14}, "Ink Usage"},
        {Kind::PaintBox, "PaintBox1", "TabCoverage", Bounds{8, 22, 240, 120}},
        {Kind::CheckBox, "CheckBox1", "TabCoverage", Bounds{262, 22, 120, 17}, "Include Paper"},
    };
    t.insert(t.end(), rest.begin(), rest.end());
    // Static for the same reason as captionNames above: the names outlive the call.
    static const std::array<std::string, 8> inkCaptions = [] {
        std::array<std::string, 8> n;
        for (int i = 0; i < 8; ++i) n[static_cast<std::size_t>(i)] = "label_ink" + std::to_string(i);
        return n;
    }();
    // In channel order, so that each name lands beside the gauge and the percentage of the same
    // index.
    constexpr std::array<const char*, 8> inkNames{"Black", "Cyan", "Magenta", "Yellow", "Orange", "Green", "Red", "Blue"};
    for (int i = 0; i < 8; ++i) {
        // Rows are 22 pixels apart from 152, so the eighth gauge starts at 306 and ends at 324.
        // The texts sit 3 pixels lower than the gauge to line up with its middle.
        const int y = 152 + i * 22;
        t.push_back({Kind::Label, inkCaptions[static_cast<std::size_t>(i)], "TabCoverage", Bounds{8, y + 3, 60, 14},
                     inkNames[static_cast<std::size_t>(i)]});
        t.push_back({Kind::Gauge, kGauges[static_cast<std::size_t>(i)], "TabCoverage", Bounds{70, y, 250, 18}, "", "",
                     "min=0 max=100 style=bar"});
        t.push_back({Kind::Label, kPercentLabels[static_cast<std::size_t>(i)], "TabCoverage", Bounds{330, y + 3, 60, 14}});
    }
    // The y given here is only a start value: SpeedButton2Click, which the constructor calls last,
    // moves the bar to 21 pixels above the bottom of the chosen height.
    t.push_back({Kind::StatusBar, "StatusBar1", "", Bounds{0, 509, kStatusWidth, 21}});
    return t;
}

// The busy animation's frame: a ring of dots, one of them lit.
platform::Bitmap animationFrame(int frame, bool running) {
    platform::Bitmap b(32, 32, 24);
    {
        // The inner block ends the canvas's life before the bitmap is returned, so nothing is
        // still drawing on it when the caller gets it.
        platform::Canvas c(b);
        c.fill({240, 240, 240});
        c.setAntialias(true);
        for (int i = 0; i < 8; ++i) {
            // Steps of 45 degrees on a circle of radius 11 around (16, 16). As y grows downwards,
            // dot 0 is at the right (27, 16), dot 2 at the bottom (16, 27), and the light runs
            // clockwise.
            const double a = i * 3.14159265358979 / 4;
            // The frame number wraps, so frame 9 lights dot 1. When not running no dot is lit,
            // which gives the idle picture.
            const bool lit = running && i == frame % 8;
            c.ellipse({16 + 11 * std::cos(a), 16 + 11 * std::sin(a)}, 3, 3,
                      lit ? platform::Rgb{0, 90, 200} : platform::Rgb{170, 170, 170}, std::nullopt);
        }
    }
    return b;
}

// A white cross on a red disc, the same 32 x 32 size as an animation frame because both windows
// show it in the same spot in place of the animation.
platform::Bitmap errorPicture() {
    platform::Bitmap b(32, 32, 24);
    {
        platform::Canvas c(b);
        c.fill({240, 240, 240});
        c.setAntialias(true);
        c.ellipse({16, 16}, 14, 14, platform::Rgb{200, 0, 0}, std::nullopt);
        c.line({10, 10}, {22, 22}, {{255, 255, 255}, 3});
        c.line({22, 10}, {10, 22}, {{255, 255, 255}, 3});
    }
    return b;
}

// A gauge's position and its picture, redrawn only when the position moved.
void setGauge(Control& g, int percent) {
    // Values outside the scale are pinned to its ends, so 130 draws as 100 and -5 as 0.
    const int p = std::clamp(percent, 0, 100);
    // The stored position serves as the cache key. The check for an empty picture makes a gauge
    // that was never drawn get its first picture even when its position already matches. A changed
    // size or style alone does not cause a redraw.
    if (p == static_cast<int>(g.position) && !g.picture.empty()) return;
    g.position = p;
    g.setPicture(platform::ui::renderGauge(g.style, p, g.bounds.width, g.bounds.height));
}

// A null pointer or an empty bitmap clears the control, so a picture from an earlier state does
// not linger when the new state has none.
void setPicture(Control& c, const platform::Bitmap* b) {
    if (b && !b->empty()) c.setPicture(*b);
    else c.setPicture(platform::Bitmap());
}

// Keeps letters, digits and the four marks that URLs leave unreserved, and writes every other byte
// as % and two hex digits: "lab 2/a" becomes "lab%202%2Fa". It works on bytes, so a UTF-8
// character of two bytes becomes two escapes.
std::string percentEncoded(std::string_view s) {
    std::string out;
    // The unsigned type matters twice: isalnum is undefined for negative values other than EOF,
    // and a negative char would print as more than two hex digits.
    for (unsigned char ch : s) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            // Exactly enough for the percent sign, two digits and the terminating zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        }
    }
    return out;
}

}  // namespace

// ---- Progress cubes -----------------------------------------------------------------

platform::Bitmap renderProgressCubes(int steps, int width, int height) {
    // Starts from an empty background on each call and draws the whole stack again, so the picture
    // depends on the arguments alone and not on the calls before.
    platform::Bitmap b(width, height, 24);
    {
        platform::Canvas c(b);
        c.fill({240, 240, 240});
        // An isometric 4 x 4 x 4 stack: a runs right-down, b left-down, c up.
        const double s = 14, ox = width / 2.0, oy = height - 4 * s * 0.5 - 12;
        // More than 64 steps draw the full stack, and zero or fewer leave the background empty.
        // Later cubes paint over earlier ones, so the order in which progressCube hands them out
        // decides which faces stay visible.
        for (int step = 0; step < std::min(steps, 64); ++step) {
            const ProgressCube q = progressCube(step);
            // 0.87 and 0.5 are the cosine and sine of 30 degrees, the slope of the two ground
            // axes. Moving along a and b by the same amount therefore leaves x alone and only
            // lowers the cube.
            const double x = ox + (q.a - q.b) * s * 0.87;
            // This is the centre of the top face, from which the three faces are laid out. With
            // the origin (81.5, 152), the cube at 0, 0, 0 gets y = 152 - 14 = 138, and its lowest
            // corner lies at 138 + 21 = 159.
            const double y = oy + (q.a + q.b) * s * 0.5 - q.c * s - 2 * s * 0.5;
            const platform::Point top[] = {{x, y - s * 0.5}, {x + s * 0.87, y}, {x, y + s * 0.5}, {x - s * 0.87, y}};
            const platform::Point left[] = {{x - s * 0.87, y}, {x, y + s * 0.5}, {x, y + s * 1.5}, {x - s * 0.87, y + s}};
            const platform::Point right[] = {{x + s * 0.87, y}, {x, y + s * 0.5}, {x, y + s * 1.5}, {x + s * 0.87, y + s}};
            const platform::Pen outline{{0, 0, 0}, 1};
            // Each visible face gets its own tone from the cube, which is what makes the flat
            // polygons read as a solid.
            c.polygon(top, q.light, outline);
            c.polygon(left, q.colour, outline);
            c.polygon(right, q.half, outline);
        }
    }
    return b;
}

// ---- Status window ------------------------------------------------------------------

Tprintstatusform::Tprintstatusform(platform::Ui& ui)
    : Form(FormDef{"Tprintstatusform", "Printer Status...", kStatusWidth, kStatusWindowTall, "tool"}, statusLayout()),
      ui_(ui) {
    description = "print status window";
    (*this)["dabort"].onClick = [this] { dabortClick(); };
    (*this)["SpeedButton2"].onClick = [this] { SpeedButton2Click(); };
    (*this)["SpeedButton3"].onClick = [this] { SpeedButton3Click(); };
    // One handler serves all the buttons because SeparationClick reads the whole choice back from
    // the controls, so it need not know which one was clicked.
    for (const auto& [name, channel] : kSeparationButtons) (*this)[name].onClick = [this] { SeparationClick(); };
    (*this)["CGRAYSCALE"].onClick = [this] { SeparationClick(); };
    (*this)["CheckBox1"].onClick = [this] { SeparationClick(); };
    // Routes the window's own close button through the request queue as well.
    onCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    (*this)["imageError"].setPicture(errorPicture());
    // This has to stay the first timer of the form, since showState switches it through
    // timers().front(). At 100 ms a frame the light goes round in 0.8 seconds; the control's tag
    // remembers the current frame.
    Timer& animation = addTimer("Animation", 100, [this] {
        Control& gif = (*this)["gifani"];
        gif.tag = (gif.tag + 1) % 8;
        gif.setPicture(animationFrame(gif.tag, true));
    });
    // Stays off until a state reports that the job is animating.
    animation.enabled = false;
    (*this)["gifani"].setPicture(animationFrame(0, false));
    // Gives the gauges a picture at zero, so they are not blank before the first state arrives.
    for (Control& c : controls())
        if (c.kind == Kind::Gauge) c.setPicture(platform::ui::renderGauge(c.style, 0, c.bounds.width, c.bounds.height));
    // This only applies the button's present state and does not toggle it. The layout has the
    // button down, so the window opens tall with its pages visible. It has to come after ui_ is
    // set, because the placement needs the work area.
    SpeedButton2Click();
}

// Overwrites the controls from a complete state; texts that are empty in the state are cleared in
// the window too. The order matters in two places: the pictures are set before they are centred,
// and changed() comes last, when the controls agree with each other.
void Tprintstatusform::showState(const platform::PrintStatusState& s) {
    Form& f = *this;
    f["Label4"].caption = s.printerName;
    f["label_printername"].caption = s.printerName;
    f["Label6"].caption = s.printerDescription;
    f["label_printerdesc"].caption = s.printerDescription;
    f["label_stage"].caption = s.stage;
    f["label_jobname"].caption = s.jobName;
    f["label_pageno"].caption = s.pageNumber;
    f["label_elapsed"].caption = s.elapsed;
    f["label_remaining"].caption = s.remaining;
    f["label_totaltime"].caption = s.totalTime;
    f["label_sent"].caption = s.sent;
    f["label_totalsize"].caption = s.totalSize;
    f["label_jobsize"].caption = s.jobSize;
    f["label_res"].caption = s.resolution;
    f["label_scanline"].caption = s.scanline;
    f["label_speed"].caption = s.speed;
    f["label_throughput"].caption = s.throughput;
    f["StatusBar1"].text = s.statusBar;
    f["ProgressBar1"].position = s.progress;
    setGauge(f["Gauge1"], s.progress);
    setGauge(f["Gauge2"], s.progress);
    // Both images occupy the same place, so exactly one of them is visible. WindowedUi also reads
    // this flag back to see whether the error state has changed.
    f["imageError"].visible = s.errorShown;
    f["gifani"].visible = !s.errorShown;
    // A Pause pressed in the window stops the animation even while the job still reports that it
    // is running.
    timers().front().enabled = s.animating && !paused();
    // A state can press the button but not lift it. Otherwise a state put together before the job
    // noticed the click would undo the user's pause; releasePause is the way to lift it from code.
    f["dpause"].down = s.paused || paused();
    // Kept for the Queue button, which may be clicked long after this call.
    queueEntry_ = s.queueEntry;
    // The state's arrays go by channel, not by position in the window: RadioBlack is the fourth
    // button but reads inkButtons[0]. The check mark follows the channel the job reports, while a
    // click reaches the job through viewChoice.
    for (std::size_t i = 0; i < kSeparationButtons.size(); ++i) {
        const auto& [name, channel] = kSeparationButtons[i];
        f[name].enabled = s.inkButtons[static_cast<std::size_t>(channel)];
        f[name].checked = channel == s.separationChannel;
    }
    for (std::size_t ch = 0; ch < 8; ++ch) {
        setGauge(f[kGauges[ch]], s.inkGauges[ch]);
        f[kPercentLabels[ch]].caption = s.inkPercent[ch];
    }
    f["Label18"].caption = s.separationPercent;

    // The pictures, centred in their frames with the shadow 3 pixels right and below.
    setPicture(f["imagePreview"], s.preview);
    setPicture(f["imagesep"], s.separation);
    setPicture(f["PaintBox1"], s.graph);
    // Takes the size from the picture just set. A 200 x 280 preview in the 382 x 292 frame at (8,
    // 8) goes to x = 8 + 91 = 99 and y = 8 + 6 = 14, with its shadow at (102, 17). A picture
    // larger than the frame sticks out on both sides.
    const auto centre = [&](const char* image, const char* frame, const char* shadow, const char* border) {
        Control& img = f[image];
        const Bounds& fr = f[frame].bounds;
        const int w = img.picture.width(), h = img.picture.height();
        img.bounds = {fr.x + (fr.width - w) / 2, fr.y + (fr.height - h) / 2, w, h};
        f[shadow].bounds = {img.bounds.x + 3, img.bounds.y + 3, w, h};
        if (border) f[border].bounds = img.bounds;
    };
    // The preview has no outline shape of its own, hence the null; the separation uses Shape7 for
    // it.
    centre("imagePreview", "Shape4", "Shape5", nullptr);
    centre("imagesep", "Shape6", "Shape10", "Shape7");
    changed();
}

// The counterpart to the rule in showState that a state never lifts the button.
void Tprintstatusform::releasePause() {
    (*this)["dpause"].down = false;
    changed();
}

// Only records the wish. Nothing is stopped here; the job acts when it fetches the request through
// takeStatusRequest.
void Tprintstatusform::dabortClick() { requests.push_back(platform::StatusRequest::Abort); }

// "Details..": the tall window with the pages, or only its top; at the right edge of the
// screen above the bottom of the work area.
void Tprintstatusform::SpeedButton2Click() {
    const auto [screenWidth, workHeight] = ui_.workArea();
    // The button's down state selects the height. Left and top are set again on each click, so a
    // window the user has moved goes back to its corner.
    const StatusWindowPlacement p = statusWindowPlacement((*this)["SpeedButton2"].down, clientWidth, screenWidth,
                                                          workHeight);
    clientHeight = p.height;
    left = p.left;
    top = p.top;
    (*this)["StatusBar1"].bounds.y = p.height - 21;
    (*this)["PageControl1"].visible = (*this)["SpeedButton2"].down;
}

// An empty queue name and a program that fails to start both end in the same message.
void Tprintstatusform::SpeedButton3Click() {
    const std::string name = printerQueueName(queueEntry_);
    if (!OpenPrinterQueue(ui_, name)) ui_.showMessage("Queue for Printer " + name + " is not available");
}

// Builds the complete choice anew and replaces one that has not been fetched yet. Only the latest
// view matters, so there is no queue as for the requests.
void Tprintstatusform::SeparationClick() {
    platform::StatusViewChoice v;
    for (const auto& [name, channel] : kSeparationButtons)
        if ((*this)[name].checked) v.separation = channel;
    v.grayscale = (*this)["CGRAYSCALE"].checked;
    v.includePaper = (*this)["CheckBox1"].checked;
    viewChoice = v;
}

// The caption's close button does not close the window: it asks the Abort question.
void Tprintstatusform::FormCloseQuery(bool& canClose) {
    // The form never closes itself; WindowedUi takes it down in hideStatusWindow. Close is queued
    // as a request distinct from Abort, so the receiver can tell the two apart.
    canClose = false;
    requests.push_back(platform::StatusRequest::Close);
}

// ---- Progress window ----------------------------------------------------------------

Tfprogress::Tfprogress()
    : Form(FormDef{"Tfprogress", "Progress", 219, 281, "tool stayontop centred"},
           {
               {Kind::Label, "Label2", "", Bounds{8, 8, 203, 14}, "Building Lookup Table", "", "bold"},
               {Kind::Bevel, "Bevel1", "", Bounds{8, 28, 203, 200}},
               {Kind::PaintBox, "PaintBox1", "", Bounds{28, 32, 163, 192}},
               {Kind::Label, "Label1", "", Bounds{8, 236, 203, 14}, "Status:"},
               {Kind::ProgressBar, "ProgressBar1", "", Bounds{8, 254, 203, 18}, "", "", "min=0 max=100"},
           }) {
    description = "progress window";
    (*this)["PaintBox1"].setPicture(renderProgressCubes(0, 163, 192));
}

// An empty caption keeps the title shown so far, whereas an empty text puts the label back to
// "Status:".
void Tfprogress::showInfo(const platform::ProgressInfo& info) {
    if (!info.caption.empty()) caption = info.caption;
    (*this)["Label1"].caption = info.text.empty() ? "Status:" : info.text;
    Control& bar = (*this)["ProgressBar1"];
    // A maximum of zero or less becomes 100, which also keeps the division below from dividing by
    // zero.
    bar.max = info.max > 0 ? info.max : 100;
    bar.position = std::clamp(info.position, 0, static_cast<int>(bar.max));
    // CubeStep for every step the position reached.
    const int steps = static_cast<int>(bar.position * 64 / bar.max);
    // Redraws only when the number of cubes changes. steps_ starts at -1, so the first call draws
    // even for zero steps.
    if (steps != steps_) {
        steps_ = steps;
        (*this)["PaintBox1"].setPicture(renderProgressCubes(steps, 163, 192));
    }
    changed();
}

// ---- Spool window -------------------------------------------------------------------

Tfspoolfile::Tfspoolfile()
    : Form(FormDef{"Tfspoolfile", "Spooling Print File", 436, 93, "tool centred tag=2"},
           {
               {Kind::Image, "gifani", "", Bounds{8, 8, 32, 32}},
               {Kind::Image, "imageError", "", Bounds{8, 8, 32, 32}, "", "Crop area is larger than print meadia.", "hidden"},
               {Kind::Label, "Label3", "", Bounds{48, 6, 300, 16}, "Generic / Textonly on lpt1", "", "bold"},
               {Kind::Label, "Label4", "", Bounds{48, 26, 60, 14}, "Filename"},
               {Kind::Label, "Label5", "", Bounds{112, 26, 230, 14}},
               {Kind::Label, "Label6", "", Bounds{48, 42, 60, 14}, "File size"},
               {Kind::Label, "Label7", "", Bounds{112, 42, 100, 14}},
               {Kind::Label, "Label8", "", Bounds{220, 42, 60, 14}, "Data sent"},
               {Kind::Label, "Label9", "", Bounds{284, 42, 60, 14}},
               {Kind::ProgressBar, "ProgressBar1", "", Bounds{8, 66, 338, 18}, "", "", "min=0 max=100"},
               {Kind::SpeedButton, "dabort", "", Bounds{354, 6, 74, 24}, "Abort", "", "hidden"},
               {Kind::SpeedButton, "dpause", "", Bounds{354, 34, 74, 24}, "Pause", "", "group=1 allowallup"},
           }) {
    description = "spool window";
    (*this)["dabort"].onClick = [this] { requests.push_back(platform::SpoolRequest::Abort); };
    // As in the status window, closing is refused and queued as a request, and the owner decides
    // when the window goes.
    onCloseQuery = [this](bool& canClose) {
        canClose = false;
        requests.push_back(platform::SpoolRequest::Close);
    };
    (*this)["imageError"].setPicture(errorPicture());
    // Again the first timer, because showState below switches it through timers().front().
    Timer& animation = addTimer("Animation", 100, [this] {
        Control& gif = (*this)["gifani"];
        gif.tag = (gif.tag + 1) % 8;
        gif.setPicture(animationFrame(gif.tag, true));
    });
    animation.enabled = false;
    (*this)["gifani"].setPicture(animationFrame(0, false));
}

// Unlike the status window, this leaves the Pause button alone: it changes by the user's click or
// by releasePause. The percentage is clamped here because it goes straight to the bar.
void Tfspoolfile::showState(const platform::SpoolWindowState& s) {
    Form& f = *this;
    f["Label3"].caption = s.printer;
    f["Label5"].caption = s.fileName;
    f["Label7"].caption = s.fileSize;
    f["Label9"].caption = s.dataSent;
    f["ProgressBar1"].position = std::clamp(s.percent, 0, 100);
    // The layout hides Abort, so it appears only once a state asks for it.
    f["dabort"].visible = s.abortVisible;
    f["imageError"].visible = s.errorShown;
    f["gifani"].visible = !s.errorShown;
    timers().front().enabled = s.animating && !paused();
    changed();
}

void Tfspoolfile::releasePause() {
    (*this)["dpause"].down = false;
    changed();
}

// ---- Printer queue pages ------------------------------------------------------------

std::string printerQueueUrl(std::string_view queue, std::string_view cupsServer, bool properties) {
    std::string host = "localhost:631";
    // A socket path or nothing means the local server; a host name may carry a port.
    if (!cupsServer.empty() && cupsServer.front() != '/') {
        host = std::string(cupsServer);
        // The standard port is added only when the name has none: "print1" becomes "print1:631",
        // while "print1:8631" stays as it is.
        if (host.find(':') == std::string::npos) host += ":631";
    }
    // Encoding the slash as well keeps a queue name a single path segment, so it cannot lead to
    // another page.
    std::string url = "http://" + host + "/printers/" + percentEncoded(queue);
    if (properties) url += "?op=set-printer-options";
    return url;
}

// Without a name there is no page to show, so nothing is started. The server setting is read at
// each call rather than remembered.
bool OpenPrinterQueue(platform::Ui& ui, std::string_view name) {
    if (name.empty()) return false;
    return ui.startProgram({"xdg-open", printerQueueUrl(name, platform::environment().cupsServer, false)});
}

// The same rules as for the queue page; only the last argument differs and selects the options
// page.
bool OpenPrinterProperties(platform::Ui& ui, std::string_view name) {
    if (name.empty()) return false;
    return ui.startProgram({"xdg-open", printerQueueUrl(name, platform::environment().cupsServer, true)});
}

}  // namespace quendra::output
