#include "colour/black_generation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "colour/colour_engine.h"

namespace quendra::colour {

namespace {

bool isInk(int v) { return v >= 0 && v <= 255; }

// Round half to even of an amount that may be anything a profile or a dialog gave;
// NaN gives 0 and the range is bounded so the conversion stays defined.
int roundAmount(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -1.0e6, 1.0e6)));
}

// Darkness of an ink on the lightness scale (0 = paper white) through its "to L" table.
int darkness(const InkCurves& t, LightnessTable toL, int amount) {
    return 255 - t.lightness[toL][static_cast<std::size_t>(255 - amount)];
}

// The amount an ink needs to reach a darkness, through its "L to" table.
int amountFor(const InkCurves& t, LightnessTable fromL, int dark) {
    return 255 - t.lightness[fromL][static_cast<std::size_t>(255 - dark)];
}

// Darkness combined multiplicatively with the black's: 1 - d'/255 = (1 - d/255)(1 - dK/255).
// Round(d * (255 - dK)/255) in integers; the quotient is never exactly half-way.
int withBlack(int d, int dK) { return (2 * (255 - dK) * d + 255) / 510 + dK; }

}  // namespace

bool sameBlackGeneration(const plugin::UcrSettings& a, const plugin::UcrSettings& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.Mode == b.Mode;
}

double blackGenerationCurve(const plugin::UcrSettings& ucr, double x) {
    if (x >= ucr.X2) return ucr.Y2;
    if (x <= ucr.X1) return 0.0;
    const double gamma = ucr.Y1 != 0.0 ? std::log(ucr.Y1) / std::log(0.5) : 999.0;
    if (ucr.X2 == ucr.X1) return ucr.Y2 / 2.0;
    return ucr.Y2 * std::pow((x - ucr.X1) / (ucr.X2 - ucr.X1), gamma);
}

void foldBlack(const InkCurves& curves, int& c, int& m, int& y, int& k) {
    if (!curves.loaded) return;
    if (!isInk(c) || !isInk(m) || !isInk(y) || !isInk(k)) {
        c = m = y = k = 0;
        return;
    }
    const int dK = darkness(curves, KR_TO_L, k);
    const int dC = withBlack(darkness(curves, CR_TO_L, c), dK);
    const int dM = withBlack(darkness(curves, MR_TO_L, m), dK);
    const int dY = withBlack(darkness(curves, YR_TO_L, y), dK);
    c = amountFor(curves, L_TO_CR, dC);
    m = amountFor(curves, L_TO_MR, dM);
    y = amountFor(curves, L_TO_YR, dY);
    k = amountFor(curves, L_TO_KR, 0);
}

namespace {

int replacedBlack(const plugin::UcrSettings& ucr, int k) {
    const double x = (255.0 - k) / 255.0;
    return roundAmount(blackGenerationCurve(ucr, x) * k);
}

void ucrStepReplacing(int replaced, const InkCurves& curves, int& c, int& m, int& y, int& k) {
    // The black that stays, so that (1 - K) = (1 - replaced)(1 - kept) on the 0 ... 255 scale.
    const std::int64_t kept = replaced >= 255 ? std::int64_t{k} - replaced
                                              : (std::int64_t{k} - replaced) * 255 / (255 - replaced);
    foldBlack(curves, c, m, y, replaced);
    k = static_cast<int>(std::clamp<std::int64_t>(kept + replaced, 0, 255));
}

}  // namespace

void ucrStep(const plugin::UcrSettings& ucr, const InkCurves& curves, int& c, int& m, int& y, int& k) {
    ucrStepReplacing(replacedBlack(ucr, k), curves, c, m, y, k);
}

ReplacedBlack::ReplacedBlack(const plugin::UcrSettings& ucr) : ucr_(ucr) {
    for (int k = 0; k < 256; ++k) replaced_[static_cast<std::size_t>(k)] = replacedBlack(ucr, k);
}

int ReplacedBlack::operator()(int k) const {
    return k >= 0 && k <= 255 ? replaced_[static_cast<std::size_t>(k)] : replacedBlack(ucr_, k);
}

void ucrStep(const ReplacedBlack& table, const InkCurves& curves, int& c, int& m, int& y, int& k) {
    ucrStepReplacing(table(k), curves, c, m, y, k);
}

void ucrStep(const ColourEngine& engine, int& c, int& m, int& y, int& k) {
    ucrStep(engine.workingUcr, engine.inkCurves, c, m, y, k);
}

void inkLimit(const plugin::UcrSettings& ucr, int& c, int& m, int& y, int k, int& ink5, int& ink6) {
    // A limit below the black itself leaves no budget rather than a negative one.
    const std::int64_t budget = std::max<std::int64_t>(0, std::int64_t{ucr.MaxInk} - k);
    const std::int64_t sum = std::int64_t{c} + m + y + ink5 + ink6;
    if (sum <= budget) return;
    for (int* v : {&c, &m, &y, &ink5, &ink6}) *v = static_cast<int>(std::int64_t{*v} * budget / sum);
}

}  // namespace quendra::colour
