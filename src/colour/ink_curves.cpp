/*
 * Fills the ink and lightness tables and sends ink amounts through the ink curves. loadCurves
 * first gives each table a default, then readTableValue replaces those for which the profile holds
 * a well-formed list. The loaded flag is set last, and inkCurve passes values through unchanged
 * while it is false.
 */
#include "colour/ink_curves.h"

#include <cmath>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::colour {

namespace {

// Round half to even into a byte; NaN gives 0.
std::uint8_t roundToByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(std::nearbyint(v));
}

}  // namespace

ByteTable identityTable() {
    ByteTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
}

ByteTable gammaCurve(double gamma) {
    // A NaN or infinite gamma counts as 1, just as 0 does. With gamma 2, entry 128 is 255 *
    // (128/255)^2 = 64.25, stored as 64.
    const double g = (gamma == 0.0 || !std::isfinite(gamma)) ? 1.0 : gamma;
    ByteTable t{};
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = roundToByte(255.0 * std::pow(static_cast<double>(i) / 255.0, g));
    return t;
}

void readTableValue(std::string_view value, ByteTable& t) {
    const std::vector<std::string> items = platform::split(value, ',');
    if (items.size() != t.size()) return;
    // Parsed into a separate array so that a bad item halfway never leaves t partly overwritten.
    ByteTable read{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto v = platform::parseInt(items[i]);
        if (!v) {
            t = identityTable();
            return;
        }
        // Numbers outside a byte wrap: 256 becomes 0 and -1 becomes 255.
        read[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*v) & 0xFFu);
    }
    t = read;
}

void loadCurves(InkCurves& curves, const platform::IniFile& profile, double gamma) {
    const ByteTable identity = identityTable();
    curves.lightness.fill(identity);
    curves.curve.fill(gammaCurve(gamma));
    // Any other gamma, NaN included, leaves [Curves] unread.
    if (gamma == 0.0)
        for (std::size_t ink = 0; ink < kInkCurveKeys.size(); ++ink)
            readTableValue(profile.readString(kCurvesSection, kInkCurveKeys[ink], ""), curves.curve[ink]);
    for (std::size_t t = 0; t < kLightnessKeys.size(); ++t)
        readTableValue(profile.readString(kBlackGenerationSection, kLightnessKeys[t], ""), curves.lightness[t]);
    curves.loaded = true;
}

void releaseCurves(InkCurves& curves) { curves.loaded = false; }

void applyInkCurves(const InkCurves& curves, int& c, int& m, int& y, int& k, int& orange, int& green, int& red,
                    int& blue) {
    // The enum starts with black but these arguments start with cyan, so each pairing goes by
    // name.
    c = inkCurve(curves, kCyanCurve, c);
    m = inkCurve(curves, kMagentaCurve, m);
    y = inkCurve(curves, kYellowCurve, y);
    k = inkCurve(curves, kBlackCurve, k);
    orange = inkCurve(curves, kOrangeCurve, orange);
    green = inkCurve(curves, kGreenCurve, green);
    red = inkCurve(curves, kRedCurve, red);
    blue = inkCurve(curves, kBlueCurve, blue);
}

}  // namespace quendra::colour
