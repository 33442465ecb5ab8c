#pragma once
// The profile's ink-side tables: one output curve per ink and the eight lightness
// tables black generation folds black through. All are 256 bytes; the identity is
// every table's default. A profile stores each as 256 comma-separated decimal
// integers, entry 0 first, in sections [Curves] and [Black Generation].

#include <array>
#include <cstdint>
#include <string_view>

namespace quendra::platform {
class IniFile;
}

namespace quendra::colour {

using ByteTable = std::array<std::uint8_t, 256>;

// Ink curves, in the channel order of the separation.
enum InkCurve : int { kBlackCurve, kCyanCurve, kMagentaCurve, kYellowCurve, kOrangeCurve, kGreenCurve, kRedCurve, kBlueCurve };
inline constexpr std::array<std::string_view, 8> kInkCurveKeys{"Black", "Cyan",  "Magenta", "Yellow",
                                                                "Orange", "Green", "Red",     "Blue"};

// Lightness tables: "X R to L" maps 255 - amount of ink X to the lightness it prints
// (255 = paper white); "L to X R" maps back.
enum LightnessTable : int { KR_TO_L, L_TO_KR, CR_TO_L, L_TO_CR, MR_TO_L, L_TO_MR, YR_TO_L, L_TO_YR };
inline constexpr std::array<std::string_view, 8> kLightnessKeys{"KR_TO_L", "L_TO_KR", "CR_TO_L", "L_TO_CR",
                                                                 "MR_TO_L", "L_TO_MR", "YR_TO_L", "L_TO_YR"};

inline constexpr std::string_view kCurvesSection = "Curves";
inline constexpr std::string_view kBlackGenerationSection = "Black Generation";

ByteTable identityTable();

struct InkCurves {
    // False until Load curves and after Release curves: black folding then does
    // nothing and the ink curves act as the identity.
    bool loaded = false;
    std::array<ByteTable, 8> curve{};        // by InkCurve
    std::array<ByteTable, 8> lightness{};    // by LightnessTable
};

// The curve a gamma gives: entry i = Round(255 * (i/255)^gamma); gamma 0 gives the identity.
ByteTable gammaCurve(double gamma);

// Reads one table value into t: exactly 256 comma-separated items store their low
// 8 bits; an item that is not an integer makes t the identity; any other item count
// leaves t as it was.
void readTableValue(std::string_view value, ByteTable& t);

// Builds all sixteen tables: lightness tables from [Black Generation] over the identity;
// ink curves from the gamma, or from [Curves] over the identity when gamma is 0.
// Malformed values never fail the load.
void loadCurves(InkCurves& curves, const platform::IniFile& profile, double gamma);

// Frees the tables: black folding becomes a no-op, the curves the identity.
void releaseCurves(InkCurves& curves);

// One value (0 ... 255) through the curve of one ink.
inline int inkCurve(const InkCurves& curves, InkCurve ink, int v) {
    if (!curves.loaded || v < 0 || v > 255) return v;
    return curves.curve[ink][static_cast<std::size_t>(v)];
}

// Each amount through its ink's curve (arguments in the order of the separation's call).
void applyInkCurves(const InkCurves& curves, int& c, int& m, int& y, int& k, int& orange, int& green, int& red,
                    int& blue);

}  // namespace quendra::colour
