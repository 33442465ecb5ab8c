/*
 * Turns pointer positions, nudges and tools into changes of one GmaRecord, and formats its values
 * as text. The functions work on the caller's record and keep no state between calls. hotAnchor
 * turns a pointer position into the anchor index that dragAnchor, nudgeAnchor and anchorReadout
 * take along with the edit mode, while graphY and dragValue are the two directions of one scale.
 * The two hue tools write H[0] only, from the printer's hues or from its boundary.
 */
#include "profiles/gma_editor/gma_editing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/ini_file.h"

namespace quendra::profiles::gma_editor {

using colour::GmaRecord;
using colour::HueAnchor;
using colour::kHueAnchors;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Anchor indices of the default table.
enum Anchor { Maroon, Red, Orange, Yellow, Lime, Green, Jade, Cyan, Aqua, Blue, Purple, Magenta };

// Neither index is checked here, so callers test the mode and anchor first or loop below
// kHueAnchors.
double& edited(GmaRecord& rec, int mode, int anchor) {
    return rec.anchors[static_cast<std::size_t>(anchor)].H[static_cast<std::size_t>(mode)];
}

bool validMode(int mode) { return mode >= 0 && mode < kEditModes; }
bool validAnchor(int anchor) { return anchor >= 0 && anchor < kHueAnchors; }

// A hue in 0 ... 2pi.
double positiveHue(double hue) {
    // fmod keeps the sign of its argument, so -30° stays -30° and needs the full turn added to
    // become 330°.
    const double h = std::fmod(hue, 2.0 * std::numbers::pi);
    return h < 0.0 ? h + 2.0 * std::numbers::pi : h;
}

}  // namespace

int anchorDegrees(const HueAnchor& anchor) { return static_cast<int>(std::lrint(anchor.hue / kDegree)); }

int hueDegrees(double hue) {
    // Rounding comes before the remainder, so 359.6° becomes 360 and then 0; the sign test turns
    // -10 into 350.
    const long d = std::lrint(hue / kDegree) % 360;
    return static_cast<int>(d < 0 ? d + 360 : d);
}

// The scale is 75 pixels for 1, so 0.4 lands at 75 - 30 = 45, and dragValue(45) gives 0.4 back.
int graphY(double value) { return kGraphZero - static_cast<int>(std::lrint(75.0 * value)); }

int hotAnchor(const GmaRecord& rec, int mode, int x, int y) {
    if (!validMode(mode)) return -1;
    int hot = -1;
    for (int n = 0; n < kHueAnchors; ++n) {
        const HueAnchor& a = rec.anchors[n];
        if (std::abs(anchorDegrees(a) - x) < 6 && std::abs(graphY(a.H[mode]) - y) < 6) hot = n;
    }
    return hot;
}

double dragValue(int y) { return (kGraphZero - std::clamp(y, 0, kGraphHeight)) / 75.0; }

int dragAnchor(GmaRecord& rec, int mode, int anchor, int y, bool allAnchors) {
    if (!validMode(mode) || !validAnchor(anchor)) return 0;
    const double v = dragValue(y);
    if (allAnchors)
        for (int n = 0; n < kHueAnchors; ++n) edited(rec, mode, n) = v;
    else
        edited(rec, mode, anchor) = v;
    return hueDegrees(rec.anchors[anchor].hue);
}

bool nudgeAnchor(GmaRecord& rec, int mode, int anchor, int direction) {
    if (!validMode(mode) || !validAnchor(anchor)) return false;
    double& v = edited(rec, mode, anchor);
    if (direction > 0 && v < 1.0) v += 0.01;
    else if (direction < 0 && v > -1.0) v -= 0.01;
    else return false;
    return true;
}

std::string anchorReadout(const GmaRecord& rec, int mode, int anchor) {
    if (!validMode(mode) || !validAnchor(anchor)) return {};
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", rec.anchors[anchor].H[mode]);
    return std::string(rec.anchors[anchor].name.view()) + "  " + value;
}

void clearParameter(GmaRecord& rec, int mode) {
    if (!validMode(mode)) return;
    for (int n = 0; n < kHueAnchors; ++n) edited(rec, mode, n) = 0.0;
}

bool hueShiftTool(GmaRecord& rec, const PrinterHues& printer, double r) {
    // The refusal comes before H[0] is cleared, so a zero, infinite or NaN r leaves the record as
    // it was.
    if (r == 0.0 || !std::isfinite(r)) return false;
    for (HueAnchor& a : rec.anchors) a.H[0] = 0.0;
    constexpr std::array<int, 6> named{Cyan, Magenta, Yellow, Red, Green, Blue};
    for (std::size_t i = 0; i < named.size(); ++i) {
        HueAnchor& a = rec.anchors[named[i]];
        // H[0] counts in units of 50°: a printer hue of 40° against an anchor at 30° gives 10 / 50
        // = 0.2 for r = 1.
        a.H[0] = (positiveHue(printer[i]) - a.hue) * r / (50.0 * kDegree);
    }
    // The anchors between two named ones take the mean of their neighbours.
    constexpr std::array<std::array<int, 3>, 6> between{{{Orange, Red, Yellow},
                                                         {Lime, Yellow, Green},
                                                         {Jade, Green, Cyan},
                                                         {Aqua, Cyan, Blue},
                                                         {Purple, Blue, Magenta},
                                                         {Maroon, Red, Magenta}}};
    for (const auto& [own, first, second] : between)
        rec.anchors[own].H[0] = (rec.anchors[first].H[0] + rec.anchors[second].H[0]) / 2.0;
    // The limit comes after the means, so a large neighbour still counts in them: Red 1.2 and
    // Yellow 0.2 give Orange 0.7, and only then does Red drop to 0.
    for (HueAnchor& a : rec.anchors)
        if (std::abs(a.H[0]) >= 1.0) a.H[0] = 0.0;
    return true;
}

void maxChromaHueTool(GmaRecord& rec, const colour::SegmentTable& printer) {
    constexpr std::array<int, 6> named{Red, Yellow, Green, Cyan, Blue, Magenta};
    for (std::size_t i = 0; i < named.size(); ++i) {
        HueAnchor& a = rec.anchors[named[i]];
        const int own = anchorDegrees(a);
        const int previous = anchorDegrees(rec.anchors[named[i] - 1]);
        // No anchor follows Magenta, so its search ends at the full turn. The neighbours are taken
        // by index, which relies on the anchors keeping the order of the enum.
        const int next = named[i] == Magenta ? 360 : anchorDegrees(rec.anchors[named[i] + 1]);
        int best = 0;
        double bestChroma = -1.0;
        for (int offset = previous - own; offset <= next - own; ++offset) {
            const double chroma = colour::maxChromaAtHue(printer, (own + offset) * kDegree);
            // The strict comparison keeps the lowest offset when several share the largest chroma.
            if (chroma > bestChroma) {
                bestChroma = chroma;
                best = offset;
            }
        }
        a.H[0] = best / 50.0;
    }
}

void roundGlobalValues(GmaRecord& rec) {
    for (int g = colour::kClipping; g <= colour::kGamma; ++g) rec.global[g] = std::lrint(rec.global[g] * 100.0) / 100.0;
}

std::string clipboardText(const GmaRecord& rec) {
    // The section writer's own lines, so that the numbers read back as a profile's do.
    platform::IniFile ini;
    colour::writeGmaRecord(ini, "GMA_0", rec);
    ini.deleteKey("GMA_0", "M#");
    return ini.text();
}

}  // namespace quendra::profiles::gma_editor
