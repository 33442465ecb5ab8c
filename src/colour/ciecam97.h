#pragma once
// CIECAM97s, simple version, in the engine's own variant: linear von Kries
// adaptation on all three channels, achromatic offset 3.05, flare added to the
// stimulus, odd extensions of the compression and of J for negative responses.
// XYZ is relative with the white at Y = 1. A viewing-conditions record holds
// everything that depends only on the conditions; Forward and Inverse only read it.

#include <cstdint>

namespace quendra::colour {

struct Xyz {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// Lightness J and the Cartesian chroma pair (ac, bc): "CAM Jab".
struct Jab {
    double J = 0.0, a = 0.0, b = 0.0;
};

// A triple of cone (or Hunt-Pointer-Estevez) responses.
struct Responses {
    double R = 0.0, G = 0.0, B = 0.0;
};

struct Matrix3 {
    double m[3][3]{};

    constexpr Responses operator*(const Xyz& v) const {
        return {m[0][0] * v.X + m[0][1] * v.Y + m[0][2] * v.Z, m[1][0] * v.X + m[1][1] * v.Y + m[1][2] * v.Z,
                m[2][0] * v.X + m[2][1] * v.Y + m[2][2] * v.Z};
    }
    constexpr Responses operator*(const Responses& v) const { return *this * Xyz{v.R, v.G, v.B}; }
    constexpr Matrix3 operator*(const Matrix3& o) const {
        Matrix3 p;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) p.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c];
        return p;
    }
    friend constexpr bool operator==(const Matrix3&, const Matrix3&) = default;
};

// Inverse by cofactors and determinant; a matrix whose determinant is exactly 0 yields the zero matrix.
constexpr Matrix3 invertMatrix(const Matrix3& a) {
    const auto& m = a.m;
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Matrix3 inv;
    if (det == 0.0) return inv;
    inv.m[0][0] = c00 / det;
    inv.m[1][0] = c01 / det;
    inv.m[2][0] = c02 / det;
    inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return inv;
}

// The chromatic-adaptation matrix M and the Hunt-Pointer-Estevez matrix M_H.
inline constexpr Matrix3 kCamM{{{0.8562, 0.3372, -0.1934}, {-0.8360, 1.8327, 0.0033}, {0.0357, -0.0469, 1.0112}}};
inline constexpr Matrix3 kCamMH{{{0.38971, 0.68898, -0.07868}, {-0.22981, 1.18340, 0.04641}, {0.0, 0.0, 1.0}}};

namespace detail {
// The products are worked from the matrices scaled to integers (M by 10^4, M_H by 10^5):
// adjugate, determinant and product are then exact, and each entry is rounded once.
struct IntegerMatrix {
    long long m[3][3];
};
inline constexpr IntegerMatrix kCamMTimes1e4{{{8562, 3372, -1934}, {-8360, 18327, 33}, {357, -469, 10112}}};
inline constexpr IntegerMatrix kCamMHTimes1e5{{{38971, 68898, -7868}, {-22981, 118340, 4641}, {0, 0, 100000}}};
inline constexpr IntegerMatrix kIntegerIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// a * b^-1 * num / den
constexpr Matrix3 timesInverse(const IntegerMatrix& a, const IntegerMatrix& b, long long num, long long den) {
    const auto& e = b.m;
    const long long adj[3][3] = {
        {e[1][1] * e[2][2] - e[1][2] * e[2][1], e[0][2] * e[2][1] - e[0][1] * e[2][2], e[0][1] * e[1][2] - e[0][2] * e[1][1]},
        {e[1][2] * e[2][0] - e[1][0] * e[2][2], e[0][0] * e[2][2] - e[0][2] * e[2][0], e[0][2] * e[1][0] - e[0][0] * e[1][2]},
        {e[1][0] * e[2][1] - e[1][1] * e[2][0], e[0][1] * e[2][0] - e[0][0] * e[2][1], e[0][0] * e[1][1] - e[0][1] * e[1][0]}};
    const long long det = e[0][0] * adj[0][0] + e[0][1] * adj[1][0] + e[0][2] * adj[2][0];
    Matrix3 p;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            long long sum = 0;
            for (int k = 0; k < 3; ++k) sum += a.m[r][k] * adj[k][c];
            p.m[r][c] = static_cast<double>(static_cast<long double>(sum * num) / static_cast<long double>(det * den));
        }
    return p;
}
}  // namespace detail

// The products the transforms use, in full double precision.
inline constexpr Matrix3 kCamMInverse = detail::timesInverse(detail::kIntegerIdentity, detail::kCamMTimes1e4, 10000, 1);
inline constexpr Matrix3 kCamMHTimesMInverse = detail::timesInverse(detail::kCamMHTimes1e5, detail::kCamMTimes1e4, 1, 10);
inline constexpr Matrix3 kCamMTimesMHInverse = detail::timesInverse(detail::kCamMTimes1e4, detail::kCamMHTimes1e5, 10, 1);

// Surround codes. Any code other than 0, 1, 2 and 4 is treated as average.
inline constexpr std::int32_t kSurroundFromLuminance = 0;
inline constexpr std::int32_t kSurroundDark = 1;
inline constexpr std::int32_t kSurroundDim = 2;
inline constexpr std::int32_t kSurroundAverage = 3;
inline constexpr std::int32_t kSurroundCutSheet = 4;

// The inputs of Initialise.
struct ViewingParameters {
    std::int32_t surround = kSurroundAverage;
    Xyz adoptedWhite{0.9642, 1.0, 0.8249};
    double Yb = 0.2;                    // relative luminance of the background
    double La = 33.0;                   // adapting luminance, cd/m2
    double surroundLuminance = 0.0;     // only for surround code 0; only its ratio to La matters
    double flareFraction = 0.0;         // share of the white's luminance added as flare
    Xyz flareWhite{0.9642, 1.0, 0.8249};  // chromaticity of the flare
};

struct ViewingConditions {
    std::int32_t surround = kSurroundAverage;
    Xyz adoptedWhite;               // Xw, Yw, Zw
    double Yb = 0.0;                // background, >= 0.005
    double La = 0.0;                // adapting luminance
    double flareFraction = 0.0;
    Xyz flareWhite;
    double c = 0.0, Nc = 0.0, F = 0.0;
    double flareScale = 0.0;        // s = Yw / (Yw + flare Y)
    double inverseFlareScale = 0.0;
    Xyz scaledFlare;                // flare XYZ * s
    Responses white;                // Rw, Gw, Bw
    double D = 0.0;                 // degree of adaptation
    Responses adaptedWhite;         // Rcw, Gcw, Bcw
    Responses whiteHpe;             // R'w, G'w, B'w
    double n = 0.0;                 // Yb / Yw
    double chromaFactor = 0.0;      // (1.64 - 0.29^n)^1.41
    double FL = 0.0;
    double Nbb = 0.0, Ncb = 0.0;
    double z = 0.0;
    Responses whiteAchromatic;      // R'aw, G'aw, B'aw
    double Aw = 0.0;

    // Derived from the fields above so that the transforms do no set-up work.
    Responses adaptationGain;       // D/Rw + 1 - D per channel
    double exponentJ = 0.0;         // c * z
    double inverseExponentJ = 0.0;  // 1 / (c * z)
    double exponentChroma = 0.0;    // 0.945 * n
    double inverseFL = 0.0;         // 1 / FL
};

// Fills every field of the record from the parameters.
void initialiseViewingConditions(ViewingConditions& vc, const ViewingParameters& p);
ViewingConditions makeViewingConditions(const ViewingParameters& p);

// XYZ (white at Y = 1) -> J, a, b. NaN in gives NaN out; nothing loops.
Jab camForward(const ViewingConditions& vc, const Xyz& xyz);
// J, a, b -> XYZ. J below 1 behaves as 0.01 (Jn is raised to 1e-4).
Xyz camInverse(const ViewingConditions& vc, const Jab& jab);

// Eccentricity factor e for a hue angle in degrees (piecewise linear, intervals closed on the right).
double camEccentricity(double hueDegrees);

}  // namespace quendra::colour
