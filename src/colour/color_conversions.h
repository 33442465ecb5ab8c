#pragma once
// The engine's colour state (monitor models, print white and black, Lab reference
// white, the three viewing conditions, the out-of-gamut flag) and every
// conversion between 8-bit monitor RGB, XYZ, L*a*b*, CAM Jab and the normalised
// coordinates of the colour lookup table. No conversion allocates or reports an
// error; out-of-range linear RGB is clamped and raises the out-of-gamut flag.

#include <array>
#include <cstdint>

#include "colour/ciecam97.h"

namespace quendra::colour {

struct Rgb8 {
    std::uint8_t R = 0, G = 0, B = 0;
    friend constexpr bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct Lab {
    double L = 0.0, a = 0.0, b = 0.0;
};

// Normalised lookup coordinates: (a/180, b/180, (J - 50)/50).
struct LookupCoords {
    double u = 0.0, v = 0.0, w = 0.0;
};

struct MonitorModel {
    Matrix3 matrix;                 // linear RGB -> XYZ; columns are the primaries
    Matrix3 inverseMatrix;          // XYZ -> linear RGB
    std::array<double, 3> gamma{};  // R, G, B
    Xyz rgbWhite;                   // matrix * (1, 1, 1)
    Xyz camWhite;                   // Inverse of (100, 0, 0) under the model's conditions
    Xyz adoptedWhite;
    Xyz flareWhite;
    double La = 0.0;
    double flareFraction = 0.0;

    // (v/255)^gamma for every 8-bit value, valid while gamma equals linearGamma.
    std::array<std::array<double, 256>, 3> linear{};
    std::array<double, 3> linearGamma{};
};

// Recomputes a model's linearisation table after its gammas changed.
void updateLinearisation(MonitorModel& model);

// Inputs of Set calibrated monitor.
struct CalibratedMonitor {
    Xyz red, green, blue;           // XYZ of the primaries
    std::array<double, 3> gamma{2.2, 2.2, 2.2};
    Xyz adoptedWhite;
    Xyz flareWhite;
    double La = 80.0;
    double flareFraction = 0.01;
};

struct ColourState {
    MonitorModel monitor;           // the default monitor model
    MonitorModel calibrated;        // the calibrated monitor model
    Xyz labWhite;                   // Lab reference white (Xn, Yn, Zn)
    Xyz printWhite;                 // normalised to Y = 1 by refresh
    Xyz printCamWhite;              // Inverse of (100, 0, 0) under the print conditions
    Xyz printBlack;
    Jab monitorBlack;               // Jk, ak, bk: RGB to Jab of (0, 0, 0)
    ViewingConditions monitorConditions;
    ViewingConditions printConditions;
    ViewingConditions calibratedConditions;
    bool outOfGamut = false;        // set by the RGB-producing conversions, never cleared by them

    // The start-up values, then a refresh.
    ColourState();
};

// Start-up values of the default monitor model (sRGB primaries, gamma 2.2, 1 % flare at La = 80).
MonitorModel defaultMonitorModel();

// Re-initialises the monitor and print conditions and their CAM whites, normalises the
// print white to Y = 1 and recomputes the monitor black.
void refresh(ColourState& s);

// Calibrated matrix from the primaries, its inverse, RGB white, the calibrated conditions
// (average surround, Yb = 0.2) and the calibrated CAM white.
void setCalibratedMonitor(ColourState& s, const CalibratedMonitor& m);

Xyz rgbToXyz(const ColourState& s, Rgb8 rgb);
Rgb8 xyzToRgb(ColourState& s, const Xyz& xyz);
Lab xyzToLab(const ColourState& s, const Xyz& xyz);
Xyz labToXyz(const ColourState& s, const Lab& lab);
Lab rgbToLab(const ColourState& s, Rgb8 rgb);
Rgb8 labToRgb(ColourState& s, const Lab& lab);
// Under the monitor conditions, with the monitor white mapped onto the CAM white.
Jab rgbToJab(const ColourState& s, Rgb8 rgb);
Rgb8 jabToRgb(ColourState& s, const Jab& jab);
// Removes the monitor black's tint in proportion to the distance from white.
Jab neutraliseMonitorBlack(const ColourState& s, const Jab& jab);
// Under the print conditions, with the Lab white mapped onto the print CAM white.
Jab labToJab(const ColourState& s, const Lab& lab);
Lab jabToLab(const ColourState& s, const Jab& jab);

LookupCoords normalise(const Jab& jab);       // clamped to [-1, 1]
Jab denormalise(const LookupCoords& c);       // not clamped
LookupCoords xyzToLookup(const ColourState& s, const Xyz& xyz);
Xyz lookupToXyz(const ColourState& s, const LookupCoords& c);
// Adds the print black's tint in proportion to the distance from white.
LookupCoords addPrintBlack(const ColourState& s, const LookupCoords& c);
Xyz lookupWithPrintBlackToXyz(const ColourState& s, const LookupCoords& c);
// Screen proof of printed colour on the calibrated monitor (no white scaling).
Rgb8 jabToCalibratedRgb(ColourState& s, const Jab& jab);

}  // namespace quendra::colour
