/*
 * Converts colours between 8-bit RGB, XYZ, Lab, CAM Jab and normalised lookup coordinates, using
 * the settings and derived values held in a ColourState. After a change to the working monitor or
 * the print white, refresh must run before the Jab conversions are used; setCalibratedMonitor does
 * the same work for the calibrated monitor. Most Jab routes rescale XYZ between a device or Lab
 * white and the XYZ the model assigns to J = 100, so that white maps to a neutral 100. Encoding to
 * RGB can raise the state's outOfGamut flag, and nothing here clears it.
 */
#include "colour/color_conversions.h"

#include <algorithm>
#include <cmath>

namespace quendra::colour {
namespace {

constexpr Xyz kDefaultMonitorWhite{0.95, 1.0, 1.09};
constexpr Xyz kStartupPrintWhite{0.968, 1.0, 0.8867};
// Equals the floor inside camInverse, where J / 100 is raised to 1e-4.
constexpr double kMinimumInverseJ = 0.01;
constexpr double kGamutTolerance = 0.0001;
// An a or b of 180 maps to 1; normalise clamps larger chroma, which is then lost.
constexpr double kLookupChromaScale = 180.0;
constexpr double kSnapToZero = 1e-7;

// CIE 1976 constants as the engine has always used them.
constexpr double kLabEpsilon = 0.008856;
// Close to 116 * 7.787 = 903.29, so the linear part of L follows the linear part of labFunction.
constexpr double kLabKappa = 903.3;
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 16.0 / 116.0;
constexpr double kLabInverseKnee = 0.206893;
// About 8.0, the L at which labToXyz switches from the linear part to the cube.
const double kLabLightnessKnee = 116.0 * std::cbrt(kLabEpsilon) - 16.0;

// The XYZ of linear RGB (1, 1, 1), the white the matrix itself implies.
Xyz columnSum(const Matrix3& m) {
    const Responses r = m * Xyz{1.0, 1.0, 1.0};
    return {r.R, r.G, r.B};
}

Xyz toXyz(const Responses& r) { return {r.R, r.G, r.B}; }

// Maps the white from exactly onto to, channel by channel; from must have no zero component.
Xyz scaleByWhites(const Xyz& xyz, const Xyz& to, const Xyz& from) {
    return {xyz.X * (to.X / from.X), xyz.Y * (to.Y / from.Y), xyz.Z * (to.Z / from.Z)};
}

ViewingParameters workingConditions(const Xyz& white, const Xyz& flareWhite, double La, double flareFraction) {
    ViewingParameters p;
    p.surround = kSurroundAverage;
    p.adoptedWhite = white;
    p.Yb = 0.2;
    p.La = La;
    p.flareFraction = flareFraction;
    p.flareWhite = flareWhite;
    return p;
}

// The XYZ that the model sees as J = 100 without chroma. The conditions must be initialised first.
Xyz camWhiteOf(const ViewingConditions& vc) { return camInverse(vc, Jab{100.0, 0.0, 0.0}); }

double linearise(const MonitorModel& model, int channel, std::uint8_t value) {
    const auto c = static_cast<std::size_t>(channel);
    // The table is used only while the gamma it was built from is still current. After a gamma
    // change without updateLinearisation the result stays right, at the cost of a power per
    // channel.
    if (model.gamma[c] == model.linearGamma[c]) return model.linear[c][value];
    return std::pow(value / 255.0, model.gamma[c]);
}

// Clamps one linear channel to [0, 1], raising the flag beyond the tolerance (NaN counts as
// out of gamut and becomes 0), then applies the channel's gamma and rounds to a byte.
std::uint8_t encodeChannel(double v, double gamma, bool& outOfGamut) {
    // The negated comparisons also catch NaN. A v of -0.00005 becomes 0 silently, while -0.001
    // becomes 0 and raises the flag.
    if (!(v >= 0.0)) {
        if (!(v >= -kGamutTolerance)) outOfGamut = true;
        v = 0.0;
    } else if (v > 1.0) {
        if (v > 1.0 + kGamutTolerance) outOfGamut = true;
        v = 1.0;
    }
    double byte = std::pow(v, 1.0 / gamma) * 255.0;
    // A degenerate gamma can still yield NaN or infinity, so the byte is bounded before the
    // conversion to an integer. In the normal case, v = 0.5 with gamma 2.2 gives 186.08 and thus
    // 186.
    if (!(byte >= 0.0)) byte = 0.0;
    if (byte > 255.0) byte = 255.0;
    return static_cast<std::uint8_t>(std::lrint(byte));
}

Rgb8 encodeRgb(const MonitorModel& model, const Xyz& xyz, bool& outOfGamut) {
    const Responses lin = model.inverseMatrix * xyz;
    return {encodeChannel(lin.R, model.gamma[0], outOfGamut), encodeChannel(lin.G, model.gamma[1], outOfGamut),
            encodeChannel(lin.B, model.gamma[2], outOfGamut)};
}

// The two parts meet at the knee: 7.787 * 0.008856 + 16/116 = 0.206893, which is the threshold
// inverseLabFunction tests.
double labFunction(double r) { return r <= kLabEpsilon ? kLabSlope * r + kLabOffset : std::cbrt(r); }

double inverseLabFunction(double f) { return f <= kLabInverseKnee ? (f - kLabOffset) / kLabSlope : f * f * f; }

// Negative values become 0 too, so labToXyz returns no negative component.
double snapTiny(double v) { return v < kSnapToZero ? 0.0 : v; }

Jab raiseLightness(Jab jab) {
    jab.J = std::max(jab.J, kMinimumInverseJ);
    return jab;
}

// A print white without a positive finite Y cannot be normalised; the start-up white stands in.
Xyz normalisedPrintWhite(const Xyz& w) {
    if (!(w.Y > 0.0) || !std::isfinite(w.X / w.Y) || !std::isfinite(w.Z / w.Y)) return kStartupPrintWhite;
    return {w.X / w.Y, 1.0, w.Z / w.Y};
}

}  // namespace

// Recording the gamma next to the table is what lets linearise recognise a stale one.
void updateLinearisation(MonitorModel& model) {
    for (std::size_t c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) model.linear[c][static_cast<std::size_t>(v)] = std::pow(v / 255.0, model.gamma[c]);
        model.linearGamma[c] = model.gamma[c];
    }
}

MonitorModel defaultMonitorModel() {
    // camWhite is left unset because it depends on viewing conditions; whoever installs the model
    // has to fill it in.
    MonitorModel m;
    m.matrix = Matrix3{{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}};
    m.inverseMatrix = invertMatrix(m.matrix);
    m.gamma = {2.2, 2.2, 2.2};
    m.rgbWhite = columnSum(m.matrix);
    m.adoptedWhite = kDefaultMonitorWhite;
    m.flareWhite = kDefaultMonitorWhite;
    m.La = 80.0;
    m.flareFraction = 0.01;
    updateLinearisation(m);
    return m;
}

ColourState::ColourState() {
    const ViewingParameters startup;  // average surround, D50 white, Yb 0.2, La 33, no flare
    initialiseViewingConditions(monitorConditions, startup);
    initialiseViewingConditions(printConditions, startup);
    initialiseViewingConditions(calibratedConditions, startup);

    monitor = defaultMonitorModel();
    // Until the monitor settings calibrate it, the calibrated monitor is the default
    // monitor seen under the start-up conditions of its record.
    calibrated = monitor;
    calibrated.adoptedWhite = startup.adoptedWhite;
    calibrated.flareWhite = startup.flareWhite;
    calibrated.La = startup.La;
    calibrated.flareFraction = startup.flareFraction;
    calibrated.camWhite = camWhiteOf(calibratedConditions);

    printWhite = kStartupPrintWhite;
    labWhite = kStartupPrintWhite;
    printBlack = {0.0, 0.0, 0.0};
    monitorBlack = {0.0, 0.0, 0.0};
    // Replaces the start-up monitor and print conditions with working ones and fills the values
    // derived from them. It runs last because it reads the monitor model and print white set
    // above; the calibrated record is not touched.
    refresh(*this);
}

void refresh(ColourState& s) {
    // Only the conditions, CAM whites, print white and monitor black are rebuilt. The matrix, its
    // inverse and rgbWhite must already agree with each other, and labWhite stays as it is.
    initialiseViewingConditions(s.monitorConditions, workingConditions(s.monitor.adoptedWhite, s.monitor.flareWhite,
                                                                       s.monitor.La, s.monitor.flareFraction));
    s.monitor.camWhite = camWhiteOf(s.monitorConditions);
    // Must precede the print conditions, which take this white as both adopted and flare white.
    s.printWhite = normalisedPrintWhite(s.printWhite);
    initialiseViewingConditions(s.printConditions, workingConditions(s.printWhite, s.printWhite, 80.0, 0.01));
    s.printCamWhite = camWhiteOf(s.printConditions);
    // Comes after the monitor conditions and camWhite because rgbToJab reads both.
    s.monitorBlack = rgbToJab(s, Rgb8{0, 0, 0});
}

void setCalibratedMonitor(ColourState& s, const CalibratedMonitor& m) {
    MonitorModel& c = s.calibrated;
    // Each primary forms a column, so linear RGB weights add up the primaries. If the determinant
    // is exactly 0, the inverse is the zero matrix and, with positive gammas, every colour encodes
    // as black.
    c.matrix = Matrix3{{{m.red.X, m.green.X, m.blue.X}, {m.red.Y, m.green.Y, m.blue.Y}, {m.red.Z, m.green.Z, m.blue.Z}}};
    c.inverseMatrix = invertMatrix(c.matrix);
    c.gamma = m.gamma;
    c.rgbWhite = columnSum(c.matrix);
    c.adoptedWhite = m.adoptedWhite;
    c.flareWhite = m.flareWhite;
    c.La = m.La;
    c.flareFraction = m.flareFraction;
    updateLinearisation(c);
    initialiseViewingConditions(s.calibratedConditions,
                                workingConditions(m.adoptedWhite, m.flareWhite, m.La, m.flareFraction));
    c.camWhite = camWhiteOf(s.calibratedConditions);
}

Xyz rgbToXyz(const ColourState& s, Rgb8 rgb) {
    const Xyz linear{linearise(s.monitor, 0, rgb.R), linearise(s.monitor, 1, rgb.G), linearise(s.monitor, 2, rgb.B)};
    return toXyz(s.monitor.matrix * linear);
}

Rgb8 xyzToRgb(ColourState& s, const Xyz& xyz) { return encodeRgb(s.monitor, xyz, s.outOfGamut); }

Lab xyzToLab(const ColourState& s, const Xyz& xyz) {
    const double yr = xyz.Y / s.labWhite.Y;
    const double fx = labFunction(xyz.X / s.labWhite.X);
    const double fy = labFunction(yr);
    const double fz = labFunction(xyz.Z / s.labWhite.Z);
    const double L = yr <= kLabEpsilon ? kLabKappa * yr : 116.0 * std::cbrt(yr) - 16.0;
    return {L, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Xyz labToXyz(const ColourState& s, const Lab& lab) {
    const double t = (lab.L + 16.0) / 116.0;
    // For L = 50, t is 66/116 = 0.569 and yr is 0.184. Below the knee yr is proportional to L.
    const double yr = lab.L >= kLabLightnessKnee ? t * t * t : lab.L / kLabKappa;
    // fy is taken from yr rather than from t, so below the knee it follows the same linear part
    // that xyzToLab uses.
    const double fy = labFunction(yr);
    const double fx = lab.a * 0.002 + fy;
    const double fz = fy - lab.b * 0.005;
    return {snapTiny(inverseLabFunction(fx) * s.labWhite.X), snapTiny(yr * s.labWhite.Y),
            snapTiny(inverseLabFunction(fz) * s.labWhite.Z)};
}

Lab rgbToLab(const ColourState& s, Rgb8 rgb) { return xyzToLab(s, rgbToXyz(s, rgb)); }

Rgb8 labToRgb(ColourState& s, const Lab& lab) { return xyzToRgb(s, labToXyz(s, lab)); }

Jab rgbToJab(const ColourState& s, Rgb8 rgb) {
    // Without the scaling, RGB 255, 255, 255 would keep a tint wherever the matrix white differs
    // from the model's; with it, that colour lands on J = 100 and no chroma.
    const Xyz xyz = scaleByWhites(rgbToXyz(s, rgb), s.monitor.camWhite, s.monitor.rgbWhite);
    return camForward(s.monitorConditions, xyz);
}

Rgb8 jabToRgb(ColourState& s, const Jab& jab) {
    const Xyz xyz = camInverse(s.monitorConditions, raiseLightness(jab));
    return xyzToRgb(s, scaleByWhites(xyz, s.monitor.rgbWhite, s.monitor.camWhite));
}

// Removes the black's tint in full at the black's own J, fading linearly to none at J = 100. With
// a black of J = 10 and a = 2, a colour at J = 55 has w = 0.5 and loses 1 from a. The black's J
// must not be 100.
Jab neutraliseMonitorBlack(const ColourState& s, const Jab& jab) {
    const Jab& k = s.monitorBlack;
    const double w = 1.0 - (jab.J - k.J) / (100.0 - k.J);
    return {jab.J, jab.a - w * k.a, jab.b - w * k.b};
}

Jab labToJab(const ColourState& s, const Lab& lab) {
    // Lab 100, 0, 0 is the Lab white, which this scaling turns into the print model's white and so
    // into J = 100.
    const Xyz xyz = scaleByWhites(labToXyz(s, lab), s.printCamWhite, s.labWhite);
    return camForward(s.printConditions, xyz);
}

Lab jabToLab(const ColourState& s, const Jab& jab) {
    const Xyz xyz = camInverse(s.printConditions, jab);
    return xyzToLab(s, scaleByWhites(xyz, s.labWhite, s.printCamWhite));
}

// The order changes here: u and v hold a and b, and w holds J with 0 ... 100 mapped to -1 ... 1.
// Clamping makes the step irreversible for values outside those ranges.
LookupCoords normalise(const Jab& jab) {
    return {std::clamp(jab.a / kLookupChromaScale, -1.0, 1.0), std::clamp(jab.b / kLookupChromaScale, -1.0, 1.0),
            std::clamp((jab.J - 50.0) / 50.0, -1.0, 1.0)};
}

Jab denormalise(const LookupCoords& c) { return {50.0 * c.w + 50.0, kLookupChromaScale * c.u, kLookupChromaScale * c.v}; }

LookupCoords xyzToLookup(const ColourState& s, const Xyz& xyz) {
    return normalise(camForward(s.printConditions, scaleByWhites(xyz, s.printCamWhite, s.labWhite)));
}

Xyz lookupToXyz(const ColourState& s, const LookupCoords& c) {
    return scaleByWhites(camInverse(s.printConditions, denormalise(c)), s.labWhite, s.printCamWhite);
}

LookupCoords addPrintBlack(const ColourState& s, const LookupCoords& c) {
    // Converted on each call, so a new printBlack takes effect without refresh, provided the print
    // conditions are current.
    const LookupCoords k = xyzToLookup(s, s.printBlack);
    // A print black as light as white (or not a number) leaves nothing to add.
    if (!(k.w < 1.0)) return c;
    // Stretches lightness about white (w = 1) so that the input step trunc(32 * k.w)/32 lands
    // exactly on the print black. For k.w = -0.9, m is 60 and scale 60/60.8, so an input of -0.875
    // gives w = -0.9. Because k.w is below 1, m is at least 1 and the division by scale is sound.
    const double m = 32.0 - std::trunc(32.0 * k.w);
    const double scale = m / (32.0 * (1.0 - k.w));
    const double w = (c.w - 1.0) / scale + 1.0;
    // The share of the black's tint: 0 at white, 1 at the black's lightness, and more than 1 below
    // it.
    const double tint = (1.0 - w) / (1.0 - k.w);
    return {c.u + k.u * tint, c.v + k.v * tint, w};
}

Xyz lookupWithPrintBlackToXyz(const ColourState& s, const LookupCoords& c) {
    return lookupToXyz(s, addPrintBlack(s, c));
}

Rgb8 jabToCalibratedRgb(ColourState& s, const Jab& jab) {
    // Passing through lookup coordinates clamps the chroma and lightness first. Adding black can
    // push w below -1, hence the raised J afterwards.
    const Jab withBlack = raiseLightness(denormalise(addPrintBlack(s, normalise(jab))));
    // Unlike jabToRgb, the model's XYZ goes to the calibrated matrix without scaling between
    // whites.
    return encodeRgb(s.calibrated, camInverse(s.calibratedConditions, withBlack), s.outOfGamut);
}

}  // namespace quendra::colour
