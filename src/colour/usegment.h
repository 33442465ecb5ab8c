#pragma once
// The gamut boundary descriptor: the outer surface of a gamut in CAM Jab, kept as
// segment maxima about the centre J = 50, a = b = 0. Space is divided into 21 hue
// sectors x 21 elevation bands; each segment holds the sample farthest from the
// centre. The boundary queries of gamut mapping, the boundary image a profile
// stores in section [GBD], and the building of the monitor boundary live here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quendra::platform {
class IniFile;
}

namespace quendra::colour {

struct ColourEngine;
struct ColourState;

inline constexpr int kHueSectors = 21;
inline constexpr int kElevationBands = 21;
inline constexpr int kSegments = kHueSectors * kElevationBands;

// An internal consistency check that failed: "message (source, line n)".
class AssertionError : public std::runtime_error {
public:
    AssertionError(std::string_view message, std::string_view source, int line);
};

// One segment's point. J, a, b are the point; hue, elevation and radius travel with
// it (set by the operations that add samples, reset or read). count is 0 for a
// segment holding no measured or filled point.
struct SegmentPoint {
    float hue, elevation, radius;
    float J, a, b;
    std::int32_t count;
};
static_assert(sizeof(SegmentPoint) == 28);

struct RayBounds;

// 441 points, hue sector major.
struct SegmentTable {
    std::array<SegmentPoint, kSegments> points{};
    std::int32_t reserved = 0;            // keeps the table free of padding bytes
    const RayBounds* rays = nullptr;      // set only while a RayQueryScope holds the table

    SegmentTable() = default;
    // A copy is a table of its own: it has the points, never the bounds of the original.
    SegmentTable(const SegmentTable& o) : points(o.points) {}
    SegmentTable& operator=(const SegmentTable& o) {
        points = o.points;
        rays = nullptr;
        return *this;
    }

    SegmentPoint& at(int sector, int band) { return points[static_cast<std::size_t>(sector * kElevationBands + band)]; }
    const SegmentPoint& at(int sector, int band) const {
        return points[static_cast<std::size_t>(sector * kElevationBands + band)];
    }
};
static_assert(sizeof(SegmentTable) == kSegments * sizeof(SegmentPoint) + 4 + sizeof(void*));

// Where each band of a sector can cross a hue plane of that sector: the lightness and
// chroma ranges of the band's three points and the chords between them (a little wider
// than the points, never narrower). A ray query that knows them skips every band whose
// crossing lies wholly on one side of the ray, and so walks only the few bands near the
// ray; what it finds is the same, to the bit, as the walk through every band.
struct RayBounds {
    // By vertex of the walk from white to black: vertex v (1 ... 21) is band 21 - v; vertex 0
    // (the white point) and the two past the last are not numbers. Rounded outwards to float.
    static constexpr int kSlots = 24;
    struct Sector {
        alignas(16) std::array<float, kSlots> Jlo, Jhi, Clo, Chi;
    };
    std::array<Sector, kHueSectors> sectors;
};
RayBounds rayBounds(const SegmentTable& t);

// Gives the table's ray queries (boundaryDistanceAlongRay) its bounds while the scope lives.
// The table must not change meanwhile; copies of it do not have them.
class RayQueryScope {
public:
    explicit RayQueryScope(SegmentTable& t) : table_(t), bounds_(rayBounds(t)) { table_.rays = &bounds_; }
    ~RayQueryScope() { table_.rays = nullptr; }
    RayQueryScope(const RayQueryScope&) = delete;
    RayQueryScope& operator=(const RayQueryScope&) = delete;

private:
    SegmentTable& table_;
    RayBounds bounds_;
};

// The engine's three boundaries and the lightnesses that go with them.
struct GamutBoundaries {
    SegmentTable printer;            // the current profile's gamut
    SegmentTable monitor;            // the default monitor model's gamut
    SegmentTable adjustedMonitor;    // the monitor gamut after the active record's tone and chroma step
    float destinationBlackJ = 50.0f; // J of the printer gamut's black point
    float monitorBlackJ = 0.0f;      // J of monitor RGB (0, 0, 0), neutralised

    // Every table reset at radius 0 (the state before the monitor boundary is built).
    GamutBoundaries();
};

// Spherical coordinates about (J = 50, a = b = 0): hue in (-pi, pi], elevation in [-pi/2, pi/2].
struct Spherical {
    double hue = 0.0, elevation = 0.0, radius = 0.0;
};
struct JabPoint {
    double J = 0.0, a = 0.0, b = 0.0;
};

Spherical toSpherical(double J, double a, double b);
JabPoint fromSpherical(double hue, double elevation, double radius);

// The segment of a direction; any finite hue is taken round the circle, NaN gives 0.
int hueSector(double hue);
int elevationBand(double elevation);
double sectorCentreHue(int sector);
double bandCentreElevation(int band);

// Every point at its segment centre at radius r0, count 0. Returns the destination
// black lightness that goes with such a table, 50 - r0.
float resetTable(SegmentTable& t, float r0);

// Keeps the sample when it is the farthest from the centre in its segment; near-neutral
// samples (a^2 + b^2 < 0.25) and samples that are not finite are ignored.
void addSample(SegmentTable& t, double J, double a, double b);

// Moves the stored point of (sector, band) into its segment, at radius >= 0.5. The hue,
// elevation and radius fields are left as they were. Indices outside 0 ... 20 do nothing.
void clampToSegment(SegmentTable& t, int sector, int band);

// Fill empty segments of one sector from the bands above and below (whiteJ and blackJ
// stand in beyond the top and bottom band), and of one band from the sectors around it.
// Throw AssertionError when a chord is parallel to its plane; points changed so far stay.
void fillElevationGaps(SegmentTable& t, int sector, double whiteJ, double blackJ);
void fillHueGaps(SegmentTable& t, int band);

// Remove inward kinks (turns below minAngle, radians) around one band or along one
// sector; true when a point changed. The column closes at (J = destinationBlackJ) and (J = 100).
bool smoothHueRing(SegmentTable& t, int band, double minAngle);
bool smoothLightnessColumn(SegmentTable& t, int sector, double minAngle, double destinationBlackJ);

// The signed turn at p2 between p1->p2 and p2->p3 as seen from p4 (points as (a, b, J)).
double signedTurnAngle(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                       const std::array<double, 3>& p3, const std::array<double, 3>& p4);

// Where the boundary of one band crosses the half-plane of a hue.
JabPoint boundaryPointAtHue(const SegmentTable& t, int band, double hue);

// How far the boundary lies from (C = 0, J = focalJ) in the direction of the colour
// (hue, elevation, radius) within its hue plane; -1 when the ray meets nothing.
double boundaryDistanceAlongRay(const SegmentTable& t, double hue, double elevation, double radius, double focalJ,
                                double blackJ);

// The boundary's distance from the centre in the direction (hue, elevation).
double radialBoundaryDistance(const SegmentTable& t, double hue, double elevation, double radius, double blackJ,
                              double destinationBlackJ);

// A boundary of segment maxima lies inside the surface it was sampled from: between two
// stored points the surface bulges out past their chord. Pushes every point out from the
// centre (along its own direction, by at most a quarter) until the boundary's radial
// distance reaches every sample of its segment; a few rounds, as the neighbours of a
// point share its chords. blackJ closes the boundary at the bottom.
void encloseSamples(SegmentTable& t, std::span<const JabPoint> samples, double blackJ);

// The largest chroma of the boundary at a hue (radians), bands 1 ... 19; 0 when all are 0.
double maxChromaAtHue(const SegmentTable& t, double hue);

// The boundary image: two integers 20, the black lightness, 8 bytes not read, then for
// every point (sector major) its hue, elevation and radius computed from J, a, b.
inline constexpr std::size_t kBoundaryImageSize = 5312;
inline constexpr std::string_view kBoundarySection = "GBD";
std::array<std::uint8_t, kBoundaryImageSize> boundaryImage(const SegmentTable& t, float destinationBlackJ);

// Fills t from an image: reset at radius 5, then every point the image holds (count 1,
// clamped). A point whose values are not finite keeps its reset value, as do the points
// past the end of a short image. Returns the black lightness (50 when the image has none).
// Throws AssertionError "GAMUT NVAL WRONG SIZE" when the first integer is not 20.
float readBoundaryImage(std::span<const std::uint8_t> image, SegmentTable& t);

// Section [GBD]: COUNT and the base64 lines of the image under the keys 0 ... COUNT-1.
// Keys of an older, longer boundary beyond COUNT are left in place.
void writeBoundary(platform::IniFile& profile, const SegmentTable& t, float destinationBlackJ);
// The same in a file, replaced atomically; throws platform::FileError (the file then
// stays as it was), also for a file that exists but cannot be read.
void writeBoundary(const std::filesystem::path& profile, const SegmentTable& t, float destinationBlackJ);

// Reads section [GBD] into t and returns its black lightness. Without a boundary the table
// stays reset at radius 5 and the result is 50. Throws AssertionError for an image whose
// first integer is not 20 and platform::Base64Error for text that is not base64; t is then
// the reset table.
float readBoundary(const platform::IniFile& profile, SegmentTable& t);

// Rebuilds the monitor boundary and the monitor black lightness from the six faces of
// the monitor RGB cube (refreshing the colour state first).
void buildMonitorBoundary(ColourEngine& engine);
void buildMonitorBoundary(ColourState& state, GamutBoundaries& gamut);

// The boundaries as the engine starts: every table reset at radius 0 (destination black
// lightness 50), then the monitor boundary built. state is the engine's fresh state (it
// is refreshed); its monitor boundary is always the same, so it is stored with the
// sources (start_boundary_data.cpp) and the engine's start computes none of it.
GamutBoundaries startUpBoundaries(ColourState& state);
// The same built sample by sample: what the stored boundary holds
// (tools/start_boundary writes and checks it).
GamutBoundaries buildStartUpBoundaries(ColourState& state);

// The stored monitor boundary of a fresh state and its black lightness.
extern const std::array<SegmentPoint, kSegments> kStartUpMonitorBoundary;
extern const float kStartUpMonitorBlackJ;

}  // namespace quendra::colour
