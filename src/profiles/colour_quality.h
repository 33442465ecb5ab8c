#pragma once
// How good the colour of a way of printing sRGB is, measured against a printer model
// taken as the truth: the inks a renderer chooses are printed through the model and
// compared with the source colour (sRGB to L*a*b* D50, relative colorimetric, through
// LittleCMS). The figures are those a photographer judges by: in-gamut accuracy, grey
// and black, chroma and hue of saturated colours, smooth ramps and neutral greys.
//
// Renderers: the driver's lookup through a compiled profile with one GMA record, and
// LittleCMS's own sRGB -> ICC output profile transforms as the anchor.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colour/color_conversions.h"
#include "profiles/printer_model.h"

namespace quendra::colour {
struct ColourEngine;
}

namespace quendra::profiles {

double deltaE2000(const colour::Lab& x, const colour::Lab& y);
double hueDegrees(const colour::Lab& lab);        // 0 ... 360
double chroma(const colour::Lab& lab);

// sRGB to L*a*b* (D50, relative colorimetric) through LittleCMS.
class SrgbSource {
public:
    SrgbSource();
    ~SrgbSource();
    SrgbSource(const SrgbSource&) = delete;
    SrgbSource& operator=(const SrgbSource&) = delete;
    colour::Lab lab(colour::Rgb8 rgb) const;

private:
    void* transform_;
};

// The chroma a printer reaches at each hue (one-degree bins) within its ink limit,
// from the surface of its ink cube, and its own black.
struct PrinterReach {
    std::array<double, 360> chroma{};
    colour::Lab black;              // the model's relative colorimetric result for L* 0
    double inkLimit = 4.0;          // the largest total ink of the model's own black

    double at(double hue) const;    // the largest chroma within one degree of the hue
};
PrinterReach printerReach(const PrinterModel& truth);

// Seeded random sRGB colours, split by whether the model prints them within 1 ΔE2000
// (its own Lab -> device -> Lab round trip).
struct QualitySamples {
    std::vector<colour::Rgb8> inGamut, outOfGamut;
};
QualitySamples drawQualitySamples(const PrinterModel& truth, const SrgbSource& source, int count, unsigned seed);

// sRGB -> ink amounts, many at once.
using Renderer = std::function<void(std::span<const colour::Rgb8>, std::span<Cmyk>)>;

// The driver's lookup with the engine's active record (or none when it is disabled):
// the engine must have its profile's colour data, lookup table and record installed.
Renderer driverRenderer(const colour::ColourEngine& engine);

// LittleCMS: sRGB -> the ICC output profile with an ICC intent (0 perceptual,
// 1 relative colorimetric, 2 saturation) and black point compression off.
class IccRenderer {
public:
    IccRenderer(const std::filesystem::path& profile, int intent);
    ~IccRenderer();
    IccRenderer(const IccRenderer&) = delete;
    IccRenderer& operator=(const IccRenderer&) = delete;
    void operator()(std::span<const colour::Rgb8> in, std::span<Cmyk> out) const;

private:
    void* transform_;
};

// The 24 hues at full saturation (HSV hue 0, 15, ... 345); every fourth one is a
// primary or secondary (red, yellow, green, cyan, blue, magenta).
std::array<colour::Rgb8, 24> fullSaturationHues();
// A 256-step ramp from white through the colour to black (the colour between steps
// 127 and 128), or from white to black for a grey colour.
std::vector<colour::Rgb8> ramp(colour::Rgb8 colour);

// The ramps' colours end to end, as ramp() makes them: white, grey, then each primary and
// secondary (red, yellow, green, cyan, blue, magenta).
std::array<colour::Rgb8, 7> rampEnds();
// The largest neighbour ΔE2000 of the sRGB ramps themselves: no print can be smoother.
double sourceRampStepMax(const SrgbSource& source);

struct QualityFigures {
    double inMean = 0, inP95 = 0;          // ΔE2000 of the in-gamut colours
    double inMeanL = 0;                    // mean printed minus source L*
    double paleDarkening = 0;              // the most an in-gamut tint (C* < 25, L* > 60) prints darker
    double outHueMean = 0;                 // mean |hue error| of the out-of-gamut colours, degrees
    double grey128L = 0, grey128SourceL = 0;
    double blackL = 0, blackInk = 0;       // sRGB black: L*, total ink in per cent
    double printerBlackL = 0;
    double hueChroma = 0;                  // mean over the 24 hues of chroma / reachable chroma
    double primaryChromaMin = 0;           // the smallest such ratio of a primary or secondary
    int primaryChromaAt = 0;               // at HSV hue
    double hueShiftMax = 0;                // degrees, over the 24 hues
    int hueShiftAt = 0;                    // at HSV hue
    Cmyk red;                              // the inks of sRGB red
    double rampStepMax = 0;                // the largest neighbour ΔE2000 on any ramp
    std::string rampStepWorst;             // on that ramp, at its step
    // The most a printed step exceeds the same step of the sRGB ramp: the sRGB ramps step
    // by up to 1.56 themselves, so a print that follows them exactly still steps that far.
    double rampStepOverSource = 0;
    double rampLightnessReversal = 0;      // the largest rise of L* on any ramp
    std::string rampLightnessWorst;        // on that ramp
    double rampChromaReversal = 0;         // the largest chroma against its direction on a colour ramp
    std::string rampChromaWorst;
    double neutralMax = 0;                 // the largest |a*| or |b*| of the grey ramp
    int neutralAt = 0;                     // at step
    double proofMean = 0, proofBlack = 0;  // soft proof against print (driver renderers only)
};

QualityFigures measureQuality(const PrinterModel& truth, const PrinterReach& reach, const SrgbSource& source,
                              const QualitySamples& samples, const Renderer& render);

// The soft proof (the mapped appearance in print Lab) against what prints, over the
// in-gamut and out-of-gamut samples together, and for sRGB black.
void measureSoftProof(const colour::ColourEngine& engine, const PrinterModel& truth, const QualitySamples& samples,
                      QualityFigures& figures);

}  // namespace quendra::profiles
