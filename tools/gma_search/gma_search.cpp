// The search that chose the recipes of src/profiles/gma_intents.cpp: a coordinate
// descent over a recipe's global values, focal window, per-anchor hue shift and cusp
// following (and for Default and Saturation the per-anchor chroma range and polar blend,
// for Saturation how far past the described boundary colours land),
// judged by the figures of bench_colour_quality on two compiled profiles at once (the
// built-in model and default_cmyk.icc, each its own truth). It prints the recipes found;
// they are copied into gma_intents.cpp by hand.
//
//   gma_search [--icc PRINTER.icc] [--samples N] [--passes N] [--intent 0|1|2]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"
#include "platform/ui.h"
#include "profiles/colour_quality.h"
#include "profiles/gma_intents.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"

namespace {

using namespace quendra;
using profiles::IntentRecipe;
using profiles::QualityFigures;

// Tunes each recipe by trial: change one value, rebuild the mapping for both printers, measure,
// and keep the change only if the summed cost falls. main first compiles a profile per printer in
// a temporary directory and loads it into an engine; these engines, with their boundaries and
// samples, serve every evaluation. evaluate() turns a recipe into the active record and cost()
// turns the measured figures into one number. Progress and figures go to stderr, the recipes to
// stdout. The Ui class answers each message with OK and declines input, so compiling does not wait
// for a person.
class SilentUi : public platform::Ui {
public:
    platform::ModalResult messageDlg(std::string_view, platform::MsgType, platform::MsgButtons) override {
        return platform::ModalResult::OK;
    }
    bool inputQuery(std::string_view, std::string_view, std::string&) override { return false; }
};

// A penalty that is zero up to the limit and then grows linearly. Swapping the arguments penalises
// a shortfall instead: over(0.9, 0.8) is 0.1. Two terms on one figure make the slope steeper past
// the second limit: a ramp step of 1.8 costs 3 * 0.4 + 20 * 0.08 = 2.8.
double over(double v, double limit) { return v > limit ? v - limit : 0.0; }

// What each intent promises, as one number (smaller is better).
double cost(int intent, const QualityFigures& f) {
    // sRGB's own ramps step by up to 1.56: a step beyond 1.72 shows the mapping.
    const double shared = 0.3 * over(f.hueShiftMax, 12.0) + 3.0 * over(f.rampStepMax, 1.4) +
                          20.0 * over(f.rampStepMax, 1.72) +
                          5.0 * over(f.rampLightnessReversal, 0.25) + 20.0 * over(f.rampLightnessReversal, 0.3) + 0.3 * over(f.rampChromaReversal, 0.25) +
                          over(f.rampChromaReversal, 6.0) +
                          3.0 * over(f.neutralMax, 0.9);
    switch (intent) {
        case 0:
            // Chroma counts only while it falls short of 0.9: a hueChroma of 0.8 adds 40 * 0.1 =
            // 4, and more than 0.9 earns nothing.
            return shared + 3.0 * f.inMean + f.inP95 + 0.5 * std::fabs(f.grey128L - f.grey128SourceL) +
                   2.0 * over(std::fabs(f.blackL - f.printerBlackL), 0.5) + 40.0 * over(0.9, f.hueChroma) +
                   2.0 * over(0.9, f.primaryChromaMin);
        case 1:
            // Above a mean of 0.85 the slope rises from 3 to 23: a mean of 0.95 costs 2.85 + 2.
            return shared + 3.0 * f.inMean + 20.0 * over(f.inMean, 0.85) + f.inP95 + 0.3 * f.outHueMean +
                   over(std::fabs(f.blackL - f.printerBlackL), 0.5);
        default:
            // Here hueChroma has no threshold, so more of it keeps lowering the cost, while inMean
            // weighs only 0.1 against 3 for the other intents.
            return shared + 100.0 * over(0.98, f.primaryChromaMin) + 10.0 * (1.0 - f.hueChroma) + 0.1 * f.inMean +
                   2.0 * over(f.paleDarkening, 5.0) +
                   over(std::fabs(f.blackL - f.printerBlackL), 0.5);
    }
}

// Everything one printer needs for repeated evaluation. The truth model judges what the engine
// renders from the compiled profile. The unique_ptr members make the struct movable but not
// copyable.
struct Printer {
    std::string name;
    std::unique_ptr<profiles::PrinterModel> truth;
    std::filesystem::path profile;
    std::unique_ptr<colour::ColourEngine> engine;
    colour::SegmentTable boundary;
    double blackJ = 0.0, monitorBlackJ = 0.0;
    profiles::PrinterReach reach;
    profiles::QualitySamples samples;
};

}  // namespace

int main(int argc, char** argv) {
    std::string icc = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    int samples = 400, passes = 3, only = -1;
    // Options come in pairs, so an option at the end without a value is ignored, and an unknown
    // one is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--icc") icc = argv[i + 1];
        else if (arg == "--samples") samples = std::atoi(argv[i + 1]);
        else if (arg == "--passes") passes = std::atoi(argv[i + 1]);
        else if (arg == "--intent") only = std::atoi(argv[i + 1]);
    }
    // The process id keeps searches running at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quendra-gma-search-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const profiles::SrgbSource source;
    std::vector<Printer> printers;
    for (int p = 0; p < 2; ++p) {
        Printer x;
        x.name = p == 0 ? "built-in" : icc;
        x.truth = p == 0 ? profiles::makeBuiltinModel() : profiles::openIccModel(icc);
        profiles::ProfileRequest request;
        request.output = dir / (p == 0 ? "Builtin.icc" : "Icc.icc");
        SilentUi ui;
        const colour::ColourState state;
        x.profile = profiles::compileProfile(*x.truth, request, state, ui).profile;
        x.engine = std::make_unique<colour::ColourEngine>();
        colour::loadProfileColourData(*x.engine, x.profile);
        colour::loadLookupTable(x.engine->lookupTable, colour::profileLookupTablePath(x.profile));
        // Boundary and black values are taken once, before any recipe is applied, so each record
        // is derived from the same starting data.
        x.boundary = x.engine->gamut.printer;
        x.blackJ = x.engine->gamut.destinationBlackJ;
        x.monitorBlackJ = x.engine->gamut.monitorBlackJ;
        x.reach = profiles::printerReach(*x.truth);
        // Drawn once per printer: costs of different recipes are comparable only because they are
        // measured on the same samples.
        x.samples = profiles::drawQualitySamples(*x.truth, source, samples, 7);
        printers.push_back(std::move(x));
    }

    // Adds up the cost over both printers, so a change that helps one may be accepted although it
    // harms the other a little. It leaves the engines set to the recipe tried last.
    const auto evaluate = [&](int intent, const IntentRecipe& r) {
        double total = 0.0;
        for (Printer& x : printers) {
            const colour::GmaRecord rec = profiles::intentRecord(intent, r, x.boundary, x.blackJ, x.monitorBlackJ);
            colour::setActiveGmaRecord(*x.engine, rec);
            // Follows the activation of the record, because the boundary is to be adjusted for
            // this recipe and not for the previous one.
            colour::buildAdjustedMonitorBoundary(*x.engine);
            // Must stay alive until measureQuality has returned, hence a named object and not a
            // temporary.
            const colour::CuspTableScope cusps(*x.engine);
            total += cost(intent, profiles::measureQuality(*x.truth, x.reach, source, x.samples,
                                                           profiles::driverRenderer(*x.engine)));
        }
        return total;
    };

    for (int intent = 0; intent < 3; ++intent) {
        if (only >= 0 && intent != only) continue;
        IntentRecipe best = profiles::intentRecipes()[static_cast<std::size_t>(intent)];
        struct Knob {
            // Points straight into best, so a write through a knob changes the recipe that
            // evaluate() is given. best must stay where it is while the knobs exist.
            double* value;
            double lo, hi, step;
        };
        std::vector<Knob> knobs{{&best.clipping, 0.5, 1.0, 0.1},    {&best.saturation, 0.4, 1.0, 0.05},
                                {&best.blackBase, 0.0, 1.0, 0.25},  {&best.windowLow, 0.0, 1.0, 0.2},
                                {&best.windowHigh, -1.0, 1.0, 0.2}, {&best.contrast, 0.2, 0.6, 0.05}};
        // Saturation keeps the lightness exponent 1: pale tints keep their lightness.
        if (intent != 2) knobs.push_back({&best.gamma, 0.3, 0.9, 0.1});
        for (double& s : best.hueShift) knobs.push_back({&s, -0.4, 0.4, 0.1});
        // For intent 1 these three groups are not searched and keep the values of the starting
        // recipe.
        if (intent != 1) {
            for (double& s : best.targetShift) knobs.push_back({&s, -0.6, 0.6, 0.1});
            for (double& s : best.polarBlend) knobs.push_back({&s, -0.9, 0.9, 0.2});
            for (double& s : best.chromaRange) knobs.push_back({&s, -0.5, 1.0, 0.25});
        }
        for (double& s : best.cuspFollowing) knobs.push_back({&s, 0.0, 1.0, 0.25});
        if (intent == 2)
            for (double& s : best.boundaryReach) knobs.push_back({&s, 0.0, 0.16, 0.04});
        // The lightness skew moves pale tints as much as saturated colours; the polar blend
        // darkens saturated colours alone, so Saturation reaches the cusp with the blend.
        double bestCost = evaluate(intent, best);
        for (int pass = 0; pass < passes; ++pass) {
            for (Knob& k : knobs) {
                // Four step sizes, since an eighth is still above a ninth and a sixteenth is not:
                // a knob with step 0.1 is tried at 0.1, 0.05, 0.025 and 0.0125.
                for (double step = k.step; step > k.step / 9.0; step /= 2.0) {
                    // Repeats the same step size as long as it pays, so a knob can travel further
                    // than one step in a pass.
                    for (bool improved = true; improved;) {
                        improved = false;
                        // This dir is a sign, and hides the directory of the same name inside the
                        // loop.
                        for (double dir : {-1.0, 1.0}) {
                            const double old = *k.value;
                            *k.value = std::clamp(old + dir * step, k.lo, k.hi);
                            const double c = evaluate(intent, best);
                            // The margin keeps rounding noise from counting as progress. At a
                            // limit the clamp leaves the value as it was, the cost stays equal and
                            // the loop ends. After a gain the break skips the restoring line
                            // below, so the new value stays.
                            if (c < bestCost - 1e-9) {
                                bestCost = c;
                                improved = true;
                                break;
                            }
                            *k.value = old;
                        }
                    }
                }
            }
            std::fprintf(stderr, "intent %d pass %d: cost %.4f\n", intent, pass, bestCost);
        }
        for (Printer& x : printers) {
            // The engines still hold the last trial, which was usually a rejected one, so the best
            // recipe has to be applied again before measuring.
            colour::setActiveGmaRecord(*x.engine, profiles::intentRecord(intent, best, x.boundary, x.blackJ, x.monitorBlackJ));
            colour::buildAdjustedMonitorBoundary(*x.engine);
            const colour::CuspTableScope cusps(*x.engine);
            const QualityFigures f = profiles::measureQuality(*x.truth, x.reach, source, x.samples,
                                                              profiles::driverRenderer(*x.engine));
            // The cost shown here is for one printer; the two together make the total that was
            // minimised.
            std::fprintf(stderr,
                         "  %s: cost %.2f in %.2f/%.2f grey %.1f/%.1f black %.1f/%.1f chroma %.3f least %.3f shift %.1f "
                         "step %.2f L %.2f C %.2f (%s) neutral %.2f pale %.1f\n",
                         x.name.c_str(), cost(intent, f), f.inMean, f.inP95, f.grey128L, f.grey128SourceL, f.blackL,
                         f.printerBlackL, f.hueChroma, f.primaryChromaMin, f.hueShiftMax, f.rampStepMax,
                         f.rampLightnessReversal, f.rampChromaReversal, f.rampChromaWorst.c_str(), f.neutralMax,
                         f.paleDarkening);
        }
        // As the initialiser of gma_intents.cpp.
        const auto list = [](const std::array<double, colour::kHueAnchors>& v) {
            std::string t = "{";
            for (std::size_t n = 0; n < v.size(); ++n) {
                char number[32];
                // Three decimals round off what the finest steps reach: 0.0125 is printed as
                // 0.013.
                std::snprintf(number, sizeof number, "%s%.3f", n ? ", " : "", v[n]);
                t += number;
            }
            return t + "}";
        };
        // The arguments must keep the order of the initialiser, which differs from that of the
        // knobs. method and lightnessSkew are not searched and come out as they went in.
        std::printf("    r[%d] = {%d, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f, %.3f,\n            %s,\n            %s,\n"
                    "            %s,\n            %s,\n            %s,\n            %s,\n            %s};\n",
                    intent, best.method, best.clipping, best.contrast, best.gamma, best.saturation, best.blackBase,
                    best.windowLow, best.windowHigh, list(best.hueShift).c_str(), list(best.lightnessSkew).c_str(),
                    list(best.chromaRange).c_str(), list(best.polarBlend).c_str(), list(best.targetShift).c_str(),
                    list(best.cuspFollowing).c_str(), list(best.boundaryReach).c_str());
        // Each intent takes many evaluations, so a finished recipe is pushed out at once, even
        // when stdout goes to a file.
        std::fflush(stdout);
    }
    std::error_code ec;
    // With the error_code overload a failed removal does not throw, so it cannot spoil a search
    // whose results are already printed.
    std::filesystem::remove_all(dir, ec);
    return 0;
}
