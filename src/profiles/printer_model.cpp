/*
 * Predicts the print Lab of CMYK amounts and finds the amounts for a wanted Lab, either with a
 * Neugebauer model computed here or with an ICC output profile run through LittleCMS. Both stand
 * behind PrinterModel, whose single-colour calls pass a span of one to the virtual batch calls.
 * The built-in constructor prepares the primaries' roots, then solid black's lightness, then a
 * table of starting inks, in that order because each step uses the one before. Its inverse picks a
 * start from that table and improves it by repeated forward evaluations with derivatives. The ICC
 * model opens its handles while it is constructed, and its const conversions then share them.
 */
#include "profiles/printer_model.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::profiles {

using colour::Lab;
using colour::Xyz;

namespace {

// The white that LittleCMS also uses for D50. evaluate divides by it by hand while xyzOfLab goes
// through the library, so the two must agree for the paper to come out at L 100, a = b = 0.
constexpr Xyz kD50{0.9642, 1.0, 0.8249};

Xyz xyzOfLab(const Lab& lab) {
    const cmsCIELab in{lab.L, lab.a, lab.b};
    cmsCIEXYZ out;
    cmsLab2XYZ(cmsD50_XYZ(), &out, &in);
    return {out.X, out.Y, out.Z};
}

double squared(double v) { return v * v; }

// ---------------------------------------------------------------------------------
// The built-in model.

// A small dense linear solve: (A + damping) x = rhs for the free variables; the
// others stay 0. Gaussian elimination with partial pivoting; false when singular.
bool solve4(double A[4][4], double rhs[4], const bool freeVar[4], double x[4]) {
    double M[4][5];
    for (int r = 0; r < 4; ++r) {
        // A held variable gets an identity row and column and a zero right-hand side. With black
        // held, row 3 reads 0 0 0 1 | 0, so its solution is 0 and the other three inks are solved
        // as if it were not there.
        for (int c = 0; c < 4; ++c) M[r][c] = freeVar[r] && freeVar[c] ? A[r][c] : (r == c ? 1.0 : 0.0);
        M[r][4] = freeVar[r] ? rhs[r] : 0.0;
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(M[r][col]) > std::fabs(M[pivot][col])) pivot = r;
        if (std::fabs(M[pivot][col]) < 1e-300) return false;
        if (pivot != col)
            for (int c = 0; c < 5; ++c) std::swap(M[pivot][c], M[col][c]);
        for (int r = col + 1; r < 4; ++r) {
            const double f = M[r][col] / M[col][col];
            for (int c = col; c < 5; ++c) M[r][c] -= f * M[col][c];
        }
    }
    // Back substitution runs from the last row up, because each row needs the solutions of the
    // columns to its right.
    for (int r = 3; r >= 0; --r) {
        double s = M[r][4];
        for (int c = r + 1; c < 4; ++c) s -= M[r][c] * x[c];
        x[r] = s / M[r][r];
    }
    return true;
}

// The model computed from sixteen primaries. Its const methods only read what the constructor
// prepared, which is what lets several threads share one object. The using declarations are needed
// because the batch overrides would otherwise hide the single-colour overloads, and the
// constructor calls one of those itself.
class BuiltinModel final : public PrinterModel {
public:
    explicit BuiltinModel(const BuiltinModelSpec& spec);
    using PrinterModel::toDevice;
    using PrinterModel::toLab;

    std::string description() const override { return "Built-in CMYK printer model (Neugebauer, coated paper)"; }
    std::string source() const override { return "builtin"; }
    // Converts as many entries as the shorter span holds. Amounts outside 0 ... 1 need no check
    // here, as evaluate clamps them.
    void toLab(std::span<const Cmyk> inks, std::span<Lab> out) const override {
        for (std::size_t i = 0; i < inks.size() && i < out.size(); ++i) {
            const double x[4] = {inks[i].c, inks[i].m, inks[i].y, inks[i].k};
            double lab[3];
            evaluate(x, lab, nullptr);
            out[i] = {lab[0], lab[1], lab[2]};
        }
    }
    void toDevice(std::span<const Lab> colours, std::span<Cmyk> out) const override {
        for (std::size_t i = 0; i < colours.size() && i < out.size(); ++i) out[i] = inverse(colours[i]);
    }
    Xyz paperWhite() const override { return paper_; }

private:
    // Residuals of a candidate: its Lab error, the black rule's pull and the ink excess.
    static constexpr int kResiduals = 5;
    // Weak on purpose of the cost's balance: black 0.5 away from the rule costs (2 · 0.5)² = 1, as
    // much as a colour error of 1 ΔE, so the colour match prevails where the two conflict.
    static constexpr double kBlackWeight = 2.0;     // ΔE per unit of black away from the rule
    // Steep enough to act almost as a wall: 0.01 of ink over the limit costs (200 · 0.01)² = 4,
    // the same as an error of 2 ΔE.
    static constexpr double kExcessWeight = 200.0;  // ΔE per unit of total ink beyond the limit
    static constexpr double kTrace = 1e-5;          // amounts this close to none or solid are those

    // Lab of ink amounts x (C, M, Y, K) and, when jacobian is given, dLab/dx.
    void evaluate(const double x[4], double lab[3], double (*jacobian)[4]) const;
    double ruleBlack(const Lab& target) const;
    void residuals(const double x[4], const Lab& target, double blackGoal, double r[kResiduals],
                   double (*jacobian)[4]) const;
    Cmyk start(const Lab& target) const;
    Cmyk inverse(const Lab& target) const;
    Cmyk withinInkLimit(Cmyk x) const;

    BuiltinModelSpec spec_;
    double root_[16][3] = {};   // relative XYZ of each primary raised to 1/n (a plain array: the hot loop of evaluate)
    Xyz paper_;
    // Lightness of solid black relative to the paper, the dark end of the ramp in ruleBlack. The
    // built-in values give about 17.4, from an absolute L of 16 on a paper of L 95.
    double blackSolidL_ = 0.0;

    // The start table: for nodes of a coarse Lab grid, the best sample of a dense forward table.
    static constexpr int kNodesL = 11, kNodesAb = 17;
    // The nodes cover L 0 ... 100 in 11 steps of the grid and a and b -120 ... 120 in 17. A change
    // of count or step has to keep the other in line, or part of the Lab range falls back on the
    // edge nodes.
    static constexpr double kNodeStepL = 10.0, kNodeStepAb = 15.0, kNodeAbMin = -120.0;
    std::vector<Cmyk> starts_;
};

BuiltinModel::BuiltinModel(const BuiltinModelSpec& spec) : spec_(spec) {
    const Xyz paperAbs = xyzOfLab(spec.primaries[0]);
    // Kept in absolute proportions, unlike the roots below, since mediaXyz needs the paper's own
    // tint to undo the relative scaling.
    paper_ = {paperAbs.X / paperAbs.Y, 1.0, paperAbs.Z / paperAbs.Y};
    for (std::size_t s = 0; s < 16; ++s) {
        // Relative colorimetry: the paper is scaled onto D50 channel by channel.
        const Xyz abs = xyzOfLab(spec.primaries[s]);
        // For the paper itself (s = 0) this gives exactly the D50 white, up to rounding. The floor
        // on the next line keeps a very dark primary's root above zero.
        const double rel[3] = {abs.X * kD50.X / paperAbs.X, abs.Y * kD50.Y / paperAbs.Y, abs.Z * kD50.Z / paperAbs.Z};
        for (std::size_t c = 0; c < 3; ++c) root_[s][c] = std::pow(std::max(rel[c], 1e-9), 1.0 / spec.yuleNielsen);
    }
    // Needs the finished roots, and has to precede the node loop below, where ruleBlack divides by
    // a range that ends at this lightness.
    blackSolidL_ = toLab(Cmyk{0, 0, 0, 1}).L;

    // The dense forward table: nine amounts per ink, within the ink limit.
    struct Sample {
        Cmyk inks;
        Lab lab;
    };
    std::vector<Sample> samples;
    constexpr int kSteps = 9;
    for (int c = 0; c < kSteps; ++c)
        for (int m = 0; m < kSteps; ++m)
            for (int y = 0; y < kSteps; ++y)
                for (int k = 0; k < kSteps; ++k) {
                    const Cmyk x{c / 8.0, m / 8.0, y / 8.0, k / 8.0};
                    // Of the 6561 combinations, those over the limit are dropped. With a limit of
                    // 3.2 the heaviest samples left total 3.125, and the small tolerance keeps a
                    // sum that equals the limit.
                    if (x.c + x.m + x.y + x.k > spec.totalInk + 1e-9) continue;
                    samples.push_back(Sample{x, toLab(x)});
                }
    starts_.resize(std::size_t{kNodesL} * kNodesAb * kNodesAb);
    for (int l = 0; l < kNodesL; ++l)
        for (int a = 0; a < kNodesAb; ++a)
            for (int b = 0; b < kNodesAb; ++b) {
                const Lab node{l * kNodeStepL, kNodeAbMin + a * kNodeStepAb, kNodeAbMin + b * kNodeStepAb};
                const double goal = ruleBlack(node);
                double best = std::numeric_limits<double>::infinity();
                Cmyk chosen;
                for (const Sample& s : samples) {
                    double d = squared(s.lab.L - node.L);
                    if (d >= best) continue;   // most samples are ruled out by their lightness alone
                    // The same weighting as in residuals, so the chosen start is already good by
                    // the measure that inverse minimises. The ink excess has no term because the
                    // samples are within the limit.
                    d += squared(s.lab.a - node.a) + squared(s.lab.b - node.b) + squared(kBlackWeight * (s.inks.k - goal));
                    if (d < best) {
                        best = d;
                        chosen = s.inks;
                    }
                }
                starts_[(static_cast<std::size_t>(l) * kNodesAb + static_cast<std::size_t>(a)) * kNodesAb +
                        static_cast<std::size_t>(b)] = chosen;
            }
}

// Coverages become weights, weights mix the primaries' roots, and the mixture becomes XYZ and then
// Lab. The derivatives follow the same chain: rows of jacobian are L, a, b and columns are C, M,
// Y, K. Just three rows are written, so residuals can pass its five-row array and fill the last
// two itself. A null jacobian skips that work.
void BuiltinModel::evaluate(const double x[4], double lab[3], double (*jacobian)[4]) const {
    // Effective coverages (dot gain) and their slopes.
    double e[4], de[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = std::clamp(x[i], 0.0, 1.0);
        const double g = spec_.dotGain[i];
        // The gain is zero at none and solid, so paper and solid overprints print exactly as
        // specified. With a gain of 0.14, half cyan covers 0.5 + 4 · 0.14 · 0.25 = 0.64. Gains up
        // to 0.25 keep the curve rising over the whole range.
        e[i] = a + 4.0 * g * a * (1.0 - a);
        de[i] = 1.0 + 4.0 * g * (1.0 - 2.0 * a);
    }
    // S = sum of Demichel weights times the primaries' roots. The weights factor into a
    // cyan-magenta part and a yellow-black part: S = sum over j of yk[j] * T[j] with
    // T[j] = sum over i of cm[i] * root[i + 4j].
    const double cm[4] = {(1 - e[0]) * (1 - e[1]), e[0] * (1 - e[1]), (1 - e[0]) * e[1], e[0] * e[1]};
    const double yk[4] = {(1 - e[2]) * (1 - e[3]), e[2] * (1 - e[3]), (1 - e[2]) * e[3], e[2] * e[3]};
    // Bit 0 of i is cyan and bit 1 magenta, while j carries yellow and black, matching the order
    // of the primaries. Cyan covering 0.64 alone gives cm = {0.36, 0.64, 0, 0} and yk = {1, 0, 0,
    // 0}, a mix of entries 0 and 1.
    double T[4][3] = {};
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t c = 0; c < 3; ++c) T[j][c] += cm[i] * root_[i + 4 * j][c];
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t c = 0; c < 3; ++c) sum[c] += yk[j] * T[j][c];
    double dsum[4][3] = {};
    if (jacobian) {
        // d cm / d e_cyan, d cm / d e_magenta, and the same for yk.
        const double cmC[4] = {-(1 - e[1]), 1 - e[1], -e[1], e[1]};
        const double cmM[4] = {-(1 - e[0]), -e[0], 1 - e[0], e[0]};
        const double ykY[4] = {-(1 - e[3]), 1 - e[3], -e[3], e[3]};
        const double ykK[4] = {-(1 - e[2]), -e[2], 1 - e[2], e[2]};
        // The slopes for yellow and black can reuse T, which does not depend on them. Those for
        // cyan and magenta need the inner sums again with the differentiated weights.
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t c = 0; c < 3; ++c) {
                dsum[2][c] += ykY[j] * T[j][c];
                dsum[3][c] += ykK[j] * T[j][c];
                double tc = 0.0, tm = 0.0;
                for (std::size_t i = 0; i < 4; ++i) {
                    tc += cmC[i] * root_[i + 4 * j][c];
                    tm += cmM[i] * root_[i + 4 * j][c];
                }
                dsum[0][c] += yk[j] * tc;
                dsum[1][c] += yk[j] * tm;
            }
    }
    // XYZ = S^n, then CIE L*a*b* under D50 (the same formulas LittleCMS uses).
    constexpr double kLimit = (24.0 / 116.0) * (24.0 / 116.0) * (24.0 / 116.0);
    constexpr double kSlope = 841.0 / 108.0;
    const double white[3] = {kD50.X, kD50.Y, kD50.Z};
    double fx[3], dfx[3];
    for (std::size_t c = 0; c < 3; ++c) {
        // The slope further down divides by S, so it is held above zero.
        const double S = std::max(sum[c], 1e-12);
        const double v = std::pow(S, spec_.yuleNielsen);
        const double t = v / white[c];
        // Near black the cube root's slope would grow without bound, so CIE's straight segment
        // takes over. Both branches give 24/116 at the limit, so Lab has no jump there.
        if (t > kLimit) {
            fx[c] = std::cbrt(t);
            dfx[c] = fx[c] / (3.0 * t);
        } else {
            fx[c] = kSlope * t + 16.0 / 116.0;
            dfx[c] = kSlope;
        }
        // d f / d S
        dfx[c] *= spec_.yuleNielsen * v / S / white[c];
    }
    lab[0] = 116.0 * fx[1] - 16.0;
    lab[1] = 500.0 * (fx[0] - fx[1]);
    lab[2] = 200.0 * (fx[1] - fx[2]);
    if (!jacobian) return;
    // Chain rule per ink: f by mixture, mixture by effective coverage, and coverage by nominal
    // amount.
    for (std::size_t i = 0; i < 4; ++i) {
        double dfi[3];
        for (std::size_t c = 0; c < 3; ++c) dfi[c] = dfx[c] * dsum[i][c] * de[i];
        jacobian[0][i] = 116.0 * dfi[1];
        jacobian[1][i] = 500.0 * (dfi[0] - dfi[1]);
        jacobian[2][i] = 200.0 * (dfi[1] - dfi[2]);
    }
}

// Neutral L 50 with the built-in values gives t = (85 - 50) / (85 - 17.4) = 0.518 and a black of
// 0.518^1.5, about 0.37. At chroma 20, half of blackChromaLimit, that halves to 0.19. The spec
// must have blackStartL above solid black's lightness and a positive chroma limit, as both ranges
// are divisors.
double BuiltinModel::ruleBlack(const Lab& target) const {
    const double t = std::clamp((spec_.blackStartL - target.L) / (spec_.blackStartL - blackSolidL_), 0.0, 1.0);
    const double chroma = std::hypot(target.a, target.b);
    const double neutral = std::clamp(1.0 - chroma / spec_.blackChromaLimit, 0.0, 1.0);
    return std::pow(t, 1.5) * neutral;
}

void BuiltinModel::residuals(const double x[4], const Lab& target, double blackGoal, double r[kResiduals],
                             double (*jacobian)[4]) const {
    double lab[3];
    evaluate(x, lab, jacobian);
    r[0] = lab[0] - target.L;
    r[1] = lab[1] - target.a;
    r[2] = lab[2] - target.b;
    r[3] = kBlackWeight * (x[3] - blackGoal);
    // One-sided: below the limit both the residual and its slopes are zero, so unused ink room
    // does not influence the solution. Above it, the four inks are pushed down equally.
    const double excess = x[0] + x[1] + x[2] + x[3] - spec_.totalInk;
    r[4] = kExcessWeight * std::max(0.0, excess);
    if (!jacobian) return;
    for (int i = 0; i < 4; ++i) {
        jacobian[3][i] = i == 3 ? kBlackWeight : 0.0;
        jacobian[4][i] = excess > 0.0 ? kExcessWeight : 0.0;
    }
}

// Takes the nearest node: L 53 goes to 50 and a = 20 to 15. Colours beyond the grid use its edge.
// The index must match the layout the constructor filled, with L slowest and b fastest.
Cmyk BuiltinModel::start(const Lab& target) const {
    const auto node = [](double v, double lo, double step, int count) {
        return std::clamp(static_cast<int>(std::lround((v - lo) / step)), 0, count - 1);
    };
    const int l = node(target.L, 0.0, kNodeStepL, kNodesL);
    const int a = node(target.a, kNodeAbMin, kNodeStepAb, kNodesAb);
    const int b = node(target.b, kNodeAbMin, kNodeStepAb, kNodesAb);
    return starts_[(static_cast<std::size_t>(l) * kNodesAb + static_cast<std::size_t>(a)) * kNodesAb +
                   static_cast<std::size_t>(b)];
}

// The coloured inks give way when the total is over the limit; black keeps its amount.
Cmyk BuiltinModel::withinInkLimit(Cmyk x) const {
    // Scaling the three by one factor keeps their ratios. With a limit of 3.2, black 0.8 and 0.9
    // of each colour, the room is 2.4 for 2.7, and each comes down to 0.8.
    const double cmy = x.c + x.m + x.y;
    const double room = std::max(0.0, spec_.totalInk - x.k);
    if (cmy > room && cmy > 0.0) {
        const double f = room / cmy;
        x.c *= f;
        x.m *= f;
        x.y *= f;
    }
    return x;
}

// Damped Gauss-Newton (Levenberg-Marquardt) on the residuals, inside the unit box:
// a variable at a bound that the descent would push past it is held there.
Cmyk BuiltinModel::inverse(const Lab& target) const {
    // A NaN or infinity cannot be rounded to a table node, so such a colour gets no ink.
    if (!std::isfinite(target.L) || !std::isfinite(target.a) || !std::isfinite(target.b)) return {};
    const double goal = ruleBlack(target);
    double x[4];
    {
        const Cmyk s = start(target);
        x[0] = s.c, x[1] = s.m, x[2] = s.y, x[3] = s.k;
    }
    const auto costOf = [](const double r[kResiduals]) {
        double s = 0.0;
        for (int i = 0; i < kResiduals; ++i) s += r[i] * r[i];
        return s;
    };

    double r[kResiduals], J[kResiduals][4];
    residuals(x, target, goal, r, J);
    double cost = costOf(r);
    double damping = 1e-3;
    for (int iteration = 0; iteration < 60 && cost > 1e-12; ++iteration) {
        // A is J'J, the Gauss-Newton curvature, and g is J'r, half the gradient of the cost.
        // Descent therefore goes along -g.
        double A[4][4], g[4];
        for (int p = 0; p < 4; ++p) {
            g[p] = 0.0;
            for (int i = 0; i < kResiduals; ++i) g[p] += J[i][p] * r[i];
            for (int q = 0; q < 4; ++q) {
                A[p][q] = 0.0;
                for (int i = 0; i < kResiduals; ++i) A[p][q] += J[i][p] * J[i][q];
            }
        }
        bool freeVar[4];
        // An ink at 0 with a positive g would be pushed below 0, so it is held, while a negative g
        // leaves it free to rise. Without this the clamp would cancel its move, though the other
        // inks' steps had been solved counting on it.
        for (int v = 0; v < 4; ++v) freeVar[v] = !((x[v] <= 0.0 && g[v] > 0.0) || (x[v] >= 1.0 && g[v] < 0.0));

        bool improved = false;
        double moved = 0.0;
        // Tries steps from the same point, shorter as the damping grows, until one lowers the
        // cost. Reaching 1e10 means that no useful step is left.
        while (damping < 1e10) {
            double M[4][4], rhs[4], delta[4];
            for (int p = 0; p < 4; ++p) {
                for (int q = 0; q < 4; ++q) M[p][q] = A[p][q];
                // Damping is relative to each ink's own curvature. The small constant keeps the
                // diagonal positive where an ink has no effect on the residuals.
                M[p][p] += damping * (A[p][p] + 1e-9);
                rhs[p] = -g[p];
            }
            if (!solve4(M, rhs, freeVar, delta)) {
                damping *= 10.0;
                continue;
            }
            double next[4];
            moved = 0.0;
            for (int v = 0; v < 4; ++v) {
                // The step is measured after clamping, so a move that the bounds swallow counts as
                // no movement in the stopping test.
                next[v] = std::clamp(x[v] + delta[v], 0.0, 1.0);
                moved = std::max(moved, std::fabs(next[v] - x[v]));
            }
            double rn[kResiduals], Jn[kResiduals][4];
            // The derivatives are computed along with the trial residuals, because an accepted
            // trial becomes the next iteration's starting point.
            residuals(next, target, goal, rn, Jn);
            const double nextCost = costOf(rn);
            if (nextCost < cost) {
                const double gain = cost - nextCost;
                std::memcpy(x, next, sizeof x);
                std::memcpy(r, rn, sizeof r);
                std::memcpy(J, Jn, sizeof J);
                cost = nextCost;
                // A success relaxes the damping towards plain Gauss-Newton, and a refusal
                // multiplies it by 6. The value carries over between iterations: from 1e-3,
                // success leads to 2.5e-4 and refusal to 6e-3.
                damping = std::max(damping / 4.0, 1e-9);
                improved = true;
                // The step is kept, but a gain this small relative to the cost ends the outer
                // loop. Colours outside the gamut need this, as their cost stays well above the
                // loop's own threshold.
                if (gain < 1e-10 * (1.0 + cost)) moved = 0.0;
                break;
            }
            damping *= 6.0;
        }
        if (!improved || moved < 1e-9) break;
    }
    // The iterations stop once the cost is negligible, which can leave an ink the rule
    // wants at none (or solid) a trace away from it; no printer prints such a trace.
    for (double& v : x) {
        if (v < kTrace) v = 0.0;
        if (v > 1.0 - kTrace) v = 1.0;
    }
    // The excess penalty is soft and can settle slightly over the limit, and snapping to solid can
    // add a trace, so the exact limit is applied last.
    return withinInkLimit(Cmyk{x[0], x[1], x[2], x[3]});
}

// ---------------------------------------------------------------------------------
// ICC output profiles through LittleCMS.

// LittleCMS reports its errors to a handler of its context; the last one becomes our message.
struct ErrorLog {
    std::mutex lock;
    std::string last;
};

// Finds the log through the context's user data, which is set when the context is created. A later
// message replaces the earlier one.
void logError(cmsContext context, cmsUInt32Number, const char* text) {
    auto* log = static_cast<ErrorLog*>(cmsGetContextUserData(context));
    if (!log) return;
    std::lock_guard<std::mutex> guard(log->lock);
    log->last = text ? text : "";
}

// Unpacks the four-character signature from its high byte down, with ? for unprintable bytes.
// 0x52474220 is "RGB " and comes out as RGB once the padding is trimmed.
std::string colourSpaceName(cmsColorSpaceSignature space) {
    char name[5];
    const auto v = static_cast<std::uint32_t>(space);
    for (int i = 0; i < 4; ++i) {
        const char ch = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        name[i] = (ch >= 32 && ch < 127) ? ch : '?';
    }
    name[4] = '\0';
    std::string s(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Owns raw LittleCMS handles, so copying is deleted: two objects would free the same ones, and a
// copied context would still point to the first object's log.
class IccModel final : public PrinterModel {
public:
    explicit IccModel(const std::filesystem::path& file);
    using PrinterModel::toDevice;
    using PrinterModel::toLab;
    ~IccModel() override;
    IccModel(const IccModel&) = delete;
    IccModel& operator=(const IccModel&) = delete;

    std::string description() const override { return description_; }
    std::string source() const override {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file_, ec);
        return (ec ? file_ : absolute).string();
    }
    void toLab(std::span<const Cmyk> inks, std::span<Lab> out) const override;
    void toDevice(std::span<const Lab> colours, std::span<Cmyk> out) const override;
    Xyz paperWhite() const override { return paper_; }

private:
    [[noreturn]] void fail(const std::string& what);
    void release();

    std::filesystem::path file_;
    // The context keeps a pointer to this member. release runs in the destructor's body, before
    // members are destroyed, so the log outlives the context.
    ErrorLog log_;
    cmsContext context_ = nullptr;
    cmsHPROFILE profile_ = nullptr;
    cmsHPROFILE lab_ = nullptr;
    cmsHTRANSFORM toLab_ = nullptr;
    cmsHTRANSFORM toDevice_ = nullptr;
    std::string description_;
    Xyz paper_{1.0, 1.0, 1.0};
};

// Adds LittleCMS's last message, if there is one, to the reason. Called inside the constructor's
// try block, so the handles opened so far are released on the way out.
void IccModel::fail(const std::string& what) {
    std::string message = "cannot use " + file_.string() + " as a printer model: " + what;
    if (!log_.last.empty()) message += " (" + log_.last + ")";
    throw ModelError(message);
}

IccModel::IccModel(const std::filesystem::path& file) : file_(file) {
    // A constructor that throws does not get its destructor run, hence the catch block that
    // releases by hand.
    try {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) fail("no such file");
        if (!std::filesystem::is_regular_file(file, ec)) fail("not a regular file");

        context_ = cmsCreateContext(nullptr, &log_);
        if (!context_) fail("LittleCMS could not start");
        cmsSetLogErrorHandlerTHR(context_, logError);

        profile_ = cmsOpenProfileFromFileTHR(context_, file.c_str(), "r");
        if (!profile_) fail("not an ICC profile");
        // Checked before the transforms are made, since their buffers are laid out as four ink
        // channels.
        if (cmsGetColorSpace(profile_) != cmsSigCmykData)
            fail("its device colour space is " + colourSpaceName(cmsGetColorSpace(profile_)) + ", not CMYK");
        if (!cmsIsIntentSupported(profile_, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT))
            fail("it has no relative colorimetric output tables");

        lab_ = cmsCreateLab4ProfileTHR(context_, nullptr);
        if (!lab_) fail("LittleCMS could not make its Lab profile");
        // No cache: the transforms are shared by the worker threads. No optimisation: the
        // profile's own tables are evaluated, not a resampled copy of them.
        constexpr cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
        toLab_ = cmsCreateTransformTHR(context_, profile_, TYPE_CMYK_DBL, lab_, TYPE_Lab_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, flags);
        if (!toLab_) fail("its device to Lab tables cannot be used");
        toDevice_ = cmsCreateTransformTHR(context_, lab_, TYPE_Lab_DBL, profile_, TYPE_CMYK_DBL,
                                          INTENT_RELATIVE_COLORIMETRIC, flags);
        if (!toDevice_) fail("its Lab to device tables cannot be used");

        char text[256] = {};
        if (cmsGetProfileInfoASCII(profile_, cmsInfoDescription, "en", "US", text, sizeof text) > 0)
            description_ = text;
        if (description_.empty()) description_ = file.filename().string();

        // The media white gives the paper's tint at Y = 1: X 0.84, Y 0.88, Z 0.70 become 0.955, 1,
        // 0.795. Without a usable tag the paper counts as D50 white, and mediaXyz then changes
        // nothing.
        if (const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile_, cmsSigMediaWhitePointTag));
            white && white->Y > 0.0 && std::isfinite(white->X) && std::isfinite(white->Z))
            paper_ = {white->X / white->Y, 1.0, white->Z / white->Y};
        else
            paper_ = kD50;
    } catch (...) {
        release();
        throw;
    }
}

IccModel::~IccModel() { release(); }

// Transforms and profiles go before the context they were created in. The null checks allow for a
// constructor that stopped halfway, and clearing the handles makes a second call do nothing.
void IccModel::release() {
    if (toDevice_) cmsDeleteTransform(toDevice_);
    if (toLab_) cmsDeleteTransform(toLab_);
    if (lab_) cmsCloseProfile(lab_);
    if (profile_) cmsCloseProfile(profile_);
    if (context_) cmsDeleteContext(context_);
    toDevice_ = toLab_ = nullptr;
    lab_ = profile_ = nullptr;
    context_ = nullptr;
}

// Batches go through fixed buffers on the stack, so a call allocates none of its own and threads
// share no scratch memory. 600 colours run as 256, 256 and 88.
constexpr std::size_t kChunk = 256;

void IccModel::toLab(std::span<const Cmyk> inks, std::span<Lab> out) const {
    const std::size_t n = std::min(inks.size(), out.size());
    double in[kChunk * 4], lab[kChunk * 3];
    for (std::size_t first = 0; first < n; first += kChunk) {
        const std::size_t count = std::min(kChunk, n - first);
        for (std::size_t i = 0; i < count; ++i) {
            const Cmyk& x = inks[first + i];
            // LittleCMS takes ink amounts in double format as percentages, so 0.5 goes in as 50;
            // toDevice divides by 100 on the way back.
            in[4 * i + 0] = 100.0 * std::clamp(x.c, 0.0, 1.0);
            in[4 * i + 1] = 100.0 * std::clamp(x.m, 0.0, 1.0);
            in[4 * i + 2] = 100.0 * std::clamp(x.y, 0.0, 1.0);
            in[4 * i + 3] = 100.0 * std::clamp(x.k, 0.0, 1.0);
        }
        cmsDoTransform(toLab_, in, lab, static_cast<cmsUInt32Number>(count));
        for (std::size_t i = 0; i < count; ++i) out[first + i] = {lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]};
    }
}

void IccModel::toDevice(std::span<const Lab> colours, std::span<Cmyk> out) const {
    const std::size_t n = std::min(colours.size(), out.size());
    double in[kChunk * 3], device[kChunk * 4];
    for (std::size_t first = 0; first < n; first += kChunk) {
        const std::size_t count = std::min(kChunk, n - first);
        for (std::size_t i = 0; i < count; ++i) {
            const Lab& c = colours[first + i];
            // One bad component turns the whole colour into L 0, a = b = 0, so it prints as black.
            // The built-in model answers such input with no ink instead.
            const bool finite = std::isfinite(c.L) && std::isfinite(c.a) && std::isfinite(c.b);
            in[3 * i + 0] = finite ? c.L : 0.0;
            in[3 * i + 1] = finite ? c.a : 0.0;
            in[3 * i + 2] = finite ? c.b : 0.0;
        }
        cmsDoTransform(toDevice_, in, device, static_cast<cmsUInt32Number>(count));
        for (std::size_t i = 0; i < count; ++i)
            out[first + i] = {std::clamp(device[4 * i] / 100.0, 0.0, 1.0), std::clamp(device[4 * i + 1] / 100.0, 0.0, 1.0),
                              std::clamp(device[4 * i + 2] / 100.0, 0.0, 1.0),
                              std::clamp(device[4 * i + 3] / 100.0, 0.0, 1.0)};
    }
}

}  // namespace

Lab PrinterModel::toLab(const Cmyk& inks) const {
    Lab out;
    toLab(std::span<const Cmyk>(&inks, 1), std::span<Lab>(&out, 1));
    return out;
}

Cmyk PrinterModel::toDevice(const Lab& colour) const {
    Cmyk out;
    toDevice(std::span<const Lab>(&colour, 1), std::span<Cmyk>(&out, 1));
    return out;
}

// L 100, a = b = 0 gives back paperWhite. Y needs no scaling, because both the paper and D50 have
// Y = 1.
Xyz PrinterModel::mediaXyz(const Lab& colour) const {
    const Xyz rel = xyzOfLab(colour);
    const Xyz paper = paperWhite();
    return {rel.X * paper.X / kD50.X, rel.Y, rel.Z * paper.Z / kD50.Z};
}

// The values after the table follow the field order of BuiltinModelSpec, so reordering that struct
// would silently change their meaning. The static object lives to the end of the program, which
// makes the returned reference usable as a default argument.
const BuiltinModelSpec& builtinModelSpec() {
    // Absolute L*a*b* under D50 of the paper and the solid overprints, in primary order
    // (bit 0 cyan, bit 1 magenta, bit 2 yellow, bit 3 black).
    static const BuiltinModelSpec spec{
        {{
            {95.0, 0.0, -2.0},     // paper
            {55.0, -37.0, -50.0},  // C
            {48.0, 74.0, -3.0},    // M
            {24.0, 22.0, -46.0},   // CM (blue)
            {89.0, -5.0, 93.0},    // Y
            {50.0, -65.0, 27.0},   // CY (green)
            {47.0, 68.0, 48.0},    // MY (red)
            {22.0, 2.0, 1.0},      // CMY
            {16.0, 0.0, 0.0},      // K
            {12.0, -6.0, -10.0},   // CK
            {12.0, 10.0, -2.0},    // MK
            {9.0, 3.0, -8.0},      // CMK
            {15.0, -1.0, 8.0},     // YK
            {11.0, -8.0, 3.0},     // CYK
            {11.0, 9.0, 5.0},      // MYK
            {6.0, 0.0, 0.0},       // CMYK
        }},
        {0.14, 0.15, 0.13, 0.17},
        1.6,
        3.2,
        85.0,
        40.0,
    };
    return spec;
}

// The model copies the spec, so the caller's may go away afterwards.
std::unique_ptr<PrinterModel> makeBuiltinModel(const BuiltinModelSpec& spec) {
    return std::make_unique<BuiltinModel>(spec);
}

std::unique_ptr<PrinterModel> openIccModel(const std::filesystem::path& file) {
    return std::make_unique<IccModel>(file);
}

// The name is trimmed first, so blanks alone select the built-in model. A relative name is
// resolved against the current directory, not the profile's folder.
std::unique_ptr<PrinterModel> openProfileModel(const std::filesystem::path& profile) {
    const std::string named =
        platform::trim(platform::IniFile::load(profile).readString("Profile Info", kPrinterModelKey, ""));
    if (named.empty() || named == "builtin") return makeBuiltinModel();
    try {
        return openIccModel(named);
    } catch (const ModelError& e) {
        // Rethrown as the same type with the recorded name in front, so callers catching
        // ModelError still do. Errors from loading the profile itself arise outside the try block
        // and pass unchanged.
        throw ModelError("the printer model of the profile, " + named + ": " + e.what());
    }
}

}  // namespace quendra::profiles
