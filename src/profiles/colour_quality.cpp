/*
 * Scores a way of printing sRGB: test colours go through a renderer to inks, the inks through the
 * printer model to Lab, and the result is compared with LittleCMS's reading of the same colours.
 * The reach and the samples depend on the model and not on the renderer, so one set of them can
 * serve several renderers. measureQuality takes both and returns a fresh set of figures.
 * measureSoftProof then adds its own two figures to an existing set, and needs the driver's engine
 * itself, because it repeats the appearance conversion and gamut mapping beside the print.
 */
#include "profiles/colour_quality.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"

namespace quendra::profiles {

using colour::Lab;
using colour::Rgb8;

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// Takes the shorter way round the circle, so 350 and 10 differ by 20 and not by 340. Both hues
// must lie in 0 ... 360, as hueDegrees gives them; the result is then 0 ... 180.
double hueDifference(double h1, double h2) {
    const double d = std::fabs(h1 - h2);
    return std::min(d, 360.0 - d);
}

// Nearest rank without interpolation, on a copy that can be sorted freely. With 10 values and q =
// 0.95 the position is 0.95 * 9 + 0.5 = 9.05, so the largest value, index 9, is returned. No
// values give 0.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size() - 1) + 0.5))];
}

double mean(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double s = 0.0;
    for (double d : v) s += d;
    return s / double(v.size());
}

// Clamps before narrowing, so a rounded value just outside the range saturates instead of wrapping
// round.
Rgb8 rgb(int r, int g, int b) {
    const auto byte = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    return {byte(r), byte(g), byte(b)};
}

// The renderer writes into a span and cannot grow it, so the inks are sized first. Result i
// belongs to colour i, which the callers rely on when they pair prints with sources.
std::vector<Lab> printed(const PrinterModel& truth, const Renderer& render, std::span<const Rgb8> colours) {
    std::vector<Cmyk> inks(colours.size());
    render(colours, inks);
    std::vector<Lab> labs(colours.size());
    truth.toLab(inks, labs);
    return labs;
}

// Holds the largest movement seen and the step where it first occurred. Only a strictly larger
// value replaces it, so size 0 at step 0 means that nothing went the wrong way.
struct Reversal {
    double size = 0.0;
    int step = 0;   // where it is largest

    void see(double rise, std::size_t at) {
        if (rise > size) {
            size = rise;
            step = static_cast<int>(at);
        }
    }
};

// The largest movement of lightness against the ramp's direction: it only falls.
Reversal lightnessReversal(const std::vector<Lab>& labs) {
    // Each step is compared with the darkest one so far and not with its neighbour, so a slow
    // climb counts in full: L* 50, 48, 49, 51 gives 3 at step 3. The list must not be empty.
    Reversal worst;
    double lowestL = labs.front().L;
    for (std::size_t i = 0; i < labs.size(); ++i) {
        worst.see(labs[i].L - lowestL, i);
        lowestL = std::min(lowestL, labs[i].L);
    }
    return worst;
}

// Chroma rises up to the colour (steps 0 ... 127) and falls after it.
Reversal chromaReversal(const std::vector<Lab>& labs) {
    // The halves are judged separately, each against its own running extreme: a drop counts in the
    // first, a rise in the second. The second starts afresh at step 128 of 256, the first one on
    // the way to black, so the turn at the full colour is not taken for a reversal.
    Reversal worst;
    const std::size_t half = labs.size() / 2;
    double highestC = chroma(labs.front());
    for (std::size_t i = 0; i < half; ++i) {
        worst.see(highestC - chroma(labs[i]), i);
        highestC = std::max(highestC, chroma(labs[i]));
    }
    double lowestC = chroma(labs[half]);
    for (std::size_t i = half; i < labs.size(); ++i) {
        worst.see(chroma(labs[i]) - lowestC, i);
        lowestC = std::min(lowestC, chroma(labs[i]));
    }
    return worst;
}

}  // namespace

// The three factors of 1.0 weight lightness, chroma and hue equally, which is the formula's
// reference setting.
double deltaE2000(const Lab& x, const Lab& y) {
    const cmsCIELab a{x.L, x.a, x.b}, b{y.L, y.a, y.b};
    return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

// atan2 gives -180 ... 180, so the negative half is moved up by a full turn: a* 0, b* -10 becomes
// 270. A tiny negative angle can round to exactly 360, which users of the result as an index must
// allow for.
double hueDegrees(const Lab& lab) {
    const double h = std::atan2(lab.b, lab.a) * kDegrees;
    return h < 0.0 ? h + 360.0 : h;
}

double chroma(const Lab& lab) { return std::hypot(lab.a, lab.b); }

// ---- Source ----

SrgbSource::SrgbSource() {
    // The finished transform no longer needs the profiles, so they are closed at once. The test
    // for failure comes after that, so they are released on that path too. A null white point
    // gives the Lab profile D50.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    transform_ = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    if (!transform_) throw std::runtime_error("LittleCMS cannot make the sRGB -> Lab transform");
}

SrgbSource::~SrgbSource() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

Lab SrgbSource::lab(Rgb8 c) const {
    // TYPE_RGB_8 reads three packed bytes, so the colour is copied into an array instead of
    // relying on the layout of Rgb8.
    const std::uint8_t in[3] = {c.R, c.G, c.B};
    cmsCIELab out;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, &out, 1);
    return {out.L, out.a, out.b};
}

// ---- Reach ----

double PrinterReach::at(double hue) const {
    // Looks at the hue's own bin and both neighbours, which bridges a bin that no sample of the
    // ink cube fell into. Adding 360 before the remainder keeps the index from going negative: hue
    // 0.4 reads bins 359, 0 and 1, and hue 360 counts as 0.
    const int h = static_cast<int>(std::floor(hue)) % 360;
    double best = 0.0;
    for (int d = -1; d <= 1; ++d) best = std::max(best, chroma[static_cast<std::size_t>((h + d + 360) % 360)]);
    return best;
}

PrinterReach printerReach(const PrinterModel& truth) {
    PrinterReach reach;
    // The inks the model itself picks for L* 0 set the ink limit: 0.7 + 0.6 + 0.6 + 0.9 would
    // allow a total of 2.8. The floor of 1.0 keeps each single solid ink within reach even if the
    // model's black uses less.
    const Cmyk black = truth.toDevice(Lab{0.0, 0.0, 0.0});
    reach.black = truth.toLab(black);
    reach.inkLimit = std::max(1.0, black.c + black.m + black.y + black.k);

    // The faces of the ink cube where two inks are none or solid, within the ink limit.
    constexpr int kSide = 33;
    std::vector<Cmyk> inks;
    // Six pairs of varying inks times four states of the other two make 24 faces, each sampled on
    // a 33 by 33 grid: 26136 points before the ink limit removes some.
    for (int f1 = 0; f1 < 4; ++f1)
        for (int f2 = f1 + 1; f2 < 4; ++f2)
            for (int fixed = 0; fixed < 4; ++fixed)
                for (int u = 0; u < kSide; ++u)
                    for (int v = 0; v < kSide; ++v) {
                        std::array<double, 4> x{};
                        // Advances only at the two inks that do not vary, so the low bit of fixed
                        // goes to the earlier one. With f1 = 0, f2 = 2 and fixed = 1, ink 1 is
                        // solid and ink 3 is none.
                        int bit = 0;
                        for (int ink = 0; ink < 4; ++ink) {
                            if (ink == f1) x[static_cast<std::size_t>(ink)] = u / double(kSide - 1);
                            else if (ink == f2) x[static_cast<std::size_t>(ink)] = v / double(kSide - 1);
                            else x[static_cast<std::size_t>(ink)] = (fixed >> bit++) & 1 ? 1.0 : 0.0;
                        }
                        // The small slack keeps mixtures that lie on the limit from being lost to
                        // rounding.
                        if (x[0] + x[1] + x[2] + x[3] <= reach.inkLimit + 0.005) inks.push_back({x[0], x[1], x[2], x[3]});
                    }
    std::vector<Lab> labs(inks.size());
    truth.toLab(inks, labs);
    for (const Lab& lab : labs) {
        // hueDegrees can return exactly 360, which would index one past the last bin without the
        // limit of 359.
        const auto bin = static_cast<std::size_t>(std::min(359, static_cast<int>(hueDegrees(lab))));
        reach.chroma[bin] = std::max(reach.chroma[bin], chroma(lab));
    }
    return reach;
}

// ---- Samples ----

QualitySamples drawQualitySamples(const PrinterModel& truth, const SrgbSource& source, int count, unsigned seed) {
    QualitySamples s;
    std::mt19937 random(seed);
    // A seed repeats its colours within one toolchain. How the distribution maps the generator's
    // numbers, and the order in which the three arguments below are evaluated, are left to the
    // implementation, so another compiler may draw a different set.
    std::uniform_int_distribution<int> byte(0, 255);
    // A count below 1 is treated as 1. The draws stop at 400 per wanted colour, 200000 for a count
    // of 500, so a model that prints nearly everything or nearly nothing ends the loop with one
    // list short or even empty.
    const int wanted = std::max(1, count);
    for (int drawn = 0; drawn < 400 * wanted && (int(s.inGamut.size()) < wanted || int(s.outOfGamut.size()) < wanted);
         ++drawn) {
        const Rgb8 c = rgb(byte(random), byte(random), byte(random));
        const Lab lab = source.lab(c);
        // The split uses the model's own round trip and not a renderer, so all renderers are
        // judged on the same two lists. A colour whose list is already full is dropped while the
        // other one fills.
        auto& bin = deltaE2000(truth.toLab(truth.toDevice(lab)), lab) <= 1.0 ? s.inGamut : s.outOfGamut;
        if (int(bin.size()) < wanted) bin.push_back(c);
    }
    return s;
}

// ---- Renderers ----

Renderer driverRenderer(const colour::ColourEngine& engine) {
    // The engine is held by reference: it must outlive the renderer, and a record made active
    // later affects the following calls.
    return [&engine](std::span<const Rgb8> in, std::span<Cmyk> out) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            const colour::InkValues v = colour::lookupInkValues(engine, in[i].R, in[i].G, in[i].B, false);
            // The lookup puts black first on a scale of 0 ... 255, while Cmyk takes it last on a
            // scale of 0 ... 1.
            out[i] = {v[1] / 255.0, v[2] / 255.0, v[3] / 255.0, v[0] / 255.0};
        }
    };
}

// Throws when the profile cannot be opened or does not support the transform. Both profiles are
// closed before the second test, so neither failure leaves one open.
IccRenderer::IccRenderer(const std::filesystem::path& profile, int intent) {
    cmsHPROFILE printer = cmsOpenProfileFromFile(profile.c_str(), "r");
    if (!printer) throw std::runtime_error("LittleCMS cannot open " + profile.string());
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    transform_ = cmsCreateTransform(srgb, TYPE_RGB_8, printer, TYPE_CMYK_DBL, static_cast<cmsUInt32Number>(intent), 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(printer);
    if (!transform_) throw std::runtime_error("LittleCMS cannot make an sRGB transform to " + profile.string());
}

IccRenderer::~IccRenderer() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

// Copying is deleted and std::function needs a copyable target, so a Renderer must refer to this
// object, through std::ref or a lambda, and the object must outlive it.
void IccRenderer::operator()(std::span<const Rgb8> in, std::span<Cmyk> out) const {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::uint8_t px[3] = {in[i].R, in[i].G, in[i].B};
        double cmyk[4];
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), px, cmyk, 1);
        // LittleCMS gives floating-point CMYK in per cent, and Cmyk holds fractions of 1.
        out[i] = {cmyk[0] / 100.0, cmyk[1] / 100.0, cmyk[2] / 100.0, cmyk[3] / 100.0};
    }
}

// ---- Test colours ----

std::array<Rgb8, 24> fullSaturationHues() {
    std::array<Rgb8, 24> out{};
    for (int n = 0; n < 24; ++n) {
        // The whole part picks one of six sectors and the fraction moves one channel. For n = 5
        // the hue is 75 degrees, h = 1.25, f = 64 and the colour 191, 255, 0. Steps of a quarter
        // are exact in binary, so every fourth hue has f = 0 and is a pure primary or secondary.
        const double h = n * 15.0 / 60.0;   // HSV with S = V = 1
        const int sector = static_cast<int>(h);
        const int f = static_cast<int>(std::lround((h - sector) * 255.0));
        switch (sector) {
            case 0: out[static_cast<std::size_t>(n)] = rgb(255, f, 0); break;
            case 1: out[static_cast<std::size_t>(n)] = rgb(255 - f, 255, 0); break;
            case 2: out[static_cast<std::size_t>(n)] = rgb(0, 255, f); break;
            case 3: out[static_cast<std::size_t>(n)] = rgb(0, 255 - f, 255); break;
            case 4: out[static_cast<std::size_t>(n)] = rgb(f, 0, 255); break;
            default: out[static_cast<std::size_t>(n)] = rgb(255, 0, 255 - f); break;
        }
    }
    return out;
}

std::vector<Rgb8> ramp(Rgb8 c) {
    std::vector<Rgb8> out(256);
    const bool grey = c.R == c.G && c.G == c.B;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        // Up to t = 0.5 a channel goes from 255 to the colour's value, then from there to 0. For
        // red, step 64 gives 255, 127, 127 and step 192 gives 126, 0, 0.
        const auto mix = [&](int v) {
            // The value of a grey is ignored: each one gives the same straight ramp, where step i
            // is 255 - i.
            if (grey) return static_cast<int>(std::lround(255.0 * (1.0 - t)));
            if (t <= 0.5) return static_cast<int>(std::lround(255.0 + (v - 255.0) * 2.0 * t));
            return static_cast<int>(std::lround(v * (2.0 - 2.0 * t)));
        };
        out[static_cast<std::size_t>(i)] = rgb(mix(c.R), mix(c.G), mix(c.B));
    }
    return out;
}

// The order is fixed: measureQuality names the ramps by position and treats the first as the grey
// one.
std::array<Rgb8, 7> rampEnds() {
    return {rgb(128, 128, 128), rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 255, 0),
            rgb(0, 255, 255), rgb(0, 0, 255), rgb(255, 0, 255)};
}

double sourceRampStepMax(const SrgbSource& source) {
    double worst = 0.0;
    for (const Rgb8 end : rampEnds()) {
        const std::vector<Rgb8> steps = ramp(end);
        for (std::size_t i = 1; i < steps.size(); ++i)
            worst = std::max(worst, deltaE2000(source.lab(steps[i - 1]), source.lab(steps[i])));
    }
    return worst;
}

// ---- Figures ----

QualityFigures measureQuality(const PrinterModel& truth, const PrinterReach& reach, const SrgbSource& source,
                              const QualitySamples& samples, const Renderer& render) {
    QualityFigures f;
    {
        const std::vector<Lab> out = printed(truth, render, samples.inGamut);
        std::vector<double> d, dL;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Lab src = source.lab(samples.inGamut[i]);
            d.push_back(deltaE2000(out[i], src));
            // The sign is kept, so lighter and darker prints cancel in this mean and it shows an
            // overall drift. paleDarkening below starts at 0 and grows only where a tint prints
            // darker than its source.
            dL.push_back(out[i].L - src.L);
            if (chroma(src) < 25.0 && src.L > 60.0) f.paleDarkening = std::max(f.paleDarkening, src.L - out[i].L);
        }
        f.inMean = mean(d);
        f.inP95 = percentile(d, 0.95);
        f.inMeanL = mean(dL);
    }
    {
        const std::vector<Lab> out = printed(truth, render, samples.outOfGamut);
        std::vector<double> d;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Lab src = source.lab(samples.outOfGamut[i]);
            // Hue means nothing near the neutral axis.
            if (chroma(src) < 10.0 || chroma(out[i]) < 5.0) continue;
            // The skipped colours add no zero here, so they do not pull the mean down.
            d.push_back(hueDifference(hueDegrees(src), hueDegrees(out[i])));
        }
        f.outHueMean = mean(d);
    }
    {
        // The positions matter: the inks are read back below as 0 for grey, 1 for black and 2 for
        // red.
        const std::array<Rgb8, 3> probes{rgb(128, 128, 128), rgb(0, 0, 0), rgb(255, 0, 0)};
        std::array<Cmyk, 3> inks{};
        render(probes, inks);
        f.grey128L = truth.toLab(inks[0]).L;
        f.grey128SourceL = source.lab(probes[0]).L;
        f.blackL = truth.toLab(inks[1]).L;
        f.blackInk = 100.0 * (inks[1].c + inks[1].m + inks[1].y + inks[1].k);
        f.red = inks[2];
        f.printerBlackL = reach.black.L;
    }
    {
        const std::array<Rgb8, 24> hues = fullSaturationHues();
        const std::vector<Lab> out = printed(truth, render, hues);
        double sum = 0.0;
        // Starts above any real ratio, so the first primary, red at n = 0, replaces it.
        f.primaryChromaMin = 1e9;
        for (std::size_t n = 0; n < hues.size(); ++n) {
            // The reach is taken at the hue that printed and not at the source's. A turned hue is
            // therefore compared with what the printer can do there, and the turn itself is
            // counted only in the hue shift below.
            const double reachable = reach.at(hueDegrees(out[n]));
            const double ratio = reachable > 0.0 ? chroma(out[n]) / reachable : 0.0;
            sum += ratio;
            if (n % 4 == 0 && ratio < f.primaryChromaMin) {
                f.primaryChromaMin = ratio;
                f.primaryChromaAt = static_cast<int>(15 * n);
            }
            const double shift = hueDifference(hueDegrees(out[n]), hueDegrees(source.lab(hues[n])));
            if (shift > f.hueShiftMax) {
                f.hueShiftMax = shift;
                f.hueShiftAt = static_cast<int>(15 * n);
            }
        }
        f.hueChroma = sum / double(hues.size());
    }
    {
        static constexpr const char* kNames[7] = {"grey", "red", "yellow", "green", "cyan", "blue", "magenta"};
        const std::array<Rgb8, 7> ends = rampEnds();
        for (std::size_t r = 0; r < ends.size(); ++r) {
            const std::vector<Rgb8> steps = ramp(ends[r]);
            const std::vector<Lab> out = printed(truth, render, steps);
            for (std::size_t i = 1; i < out.size(); ++i) {
                // A step is named by its later colour, so "red 128" is the jump from step 127 to
                // step 128.
                const double step = deltaE2000(out[i - 1], out[i]);
                if (step > f.rampStepMax) {
                    f.rampStepMax = step;
                    f.rampStepWorst = std::string(kNames[r]) + " " + std::to_string(i);
                }
                // Compares with the same step of the source, so a coarse place in sRGB itself is
                // not held against the print: 2.0 printed where the source moves 1.5 counts as
                // 0.5. A smoother print than the source leaves the figure at 0.
                f.rampStepOverSource =
                    std::max(f.rampStepOverSource, step - deltaE2000(source.lab(steps[i - 1]), source.lab(steps[i])));
            }
            const Reversal dL = lightnessReversal(out);
            // Equality also counts, so the name is filled in even when no ramp reverses. A tie
            // goes to the later ramp.
            if (dL.size >= f.rampLightnessReversal) {
                f.rampLightnessReversal = dL.size;
                f.rampLightnessWorst = std::string(kNames[r]) + " " + std::to_string(dL.step);
            }
            // The grey ramp runs straight from white to black without passing a saturated colour,
            // so it has no rise and fall of chroma to judge.
            const Reversal dC = r == 0 ? Reversal{} : chromaReversal(out);
            if (r > 0 && dC.size >= f.rampChromaReversal) {
                f.rampChromaReversal = dC.size;
                f.rampChromaWorst = std::string(kNames[r]) + " " + std::to_string(dC.step);
            }
            if (r == 0)
                for (std::size_t i = 0; i < out.size(); ++i) {
                    const double off = std::max(std::fabs(out[i].a), std::fabs(out[i].b));
                    if (off > f.neutralMax) {
                        f.neutralMax = off;
                        f.neutralAt = static_cast<int>(i);
                    }
                }
        }
    }
    return f;
}

void measureSoftProof(const colour::ColourEngine& engine, const PrinterModel& truth, const QualitySamples& samples,
                      QualityFigures& figures) {
    // The print side uses the same engine as the proof, so the difference comes from the two paths
    // and not from different settings.
    const Renderer render = driverRenderer(engine);
    const auto proofAndPrint = [&](std::span<const Rgb8> colours) {
        const std::vector<Lab> out = printed(truth, render, colours);
        std::vector<double> d;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            colour::Jab jab = colour::neutraliseMonitorBlack(
                engine.conversions, colour::rgbToJab(engine.conversions, colours[i]));
            // With the record disabled the appearance stays unmapped. Otherwise the mapping must
            // come after the monitor black is neutralised, as it works on that adjusted
            // appearance.
            if (!engine.gma.active.disabled) jab = colour::gamutMap(engine, jab);
            d.push_back(deltaE2000(colour::jabToLab(engine.conversions, jab), out[i]));
        }
        return d;
    };
    // A copy, so the caller's lists stay as they are. Each colour then weighs the same in the
    // mean, whichever list it came from.
    std::vector<Rgb8> all = samples.inGamut;
    all.insert(all.end(), samples.outOfGamut.begin(), samples.outOfGamut.end());
    figures.proofMean = mean(proofAndPrint(all));
    const std::array<Rgb8, 1> black{rgb(0, 0, 0)};
    // One colour in gives one difference out, so front() has an element.
    figures.proofBlack = proofAndPrint(black).front();
}

}  // namespace quendra::profiles
