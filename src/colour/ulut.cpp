/*
 * Finds and loads a colour table and interpolates ink amounts from it. profileLookupTablePath
 * picks the file, and loadLookupTable or readLookupTable fills the cells and checks the format
 * number. lookupInkValues then converts a colour, gamut-maps it and hands its normalised
 * coordinates to blendLookupTable. Both loaders release the old table first, so a failed load
 * leaves no table rather than the former one.
 */
#include "colour/ulut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::colour {

namespace {

constexpr std::string_view kLookupTablesSection = "Lookup Tables";
constexpr std::string_view kLookupTableKey = "CIECAM97LUT";

// Put together byte by byte, lowest first, so the result does not depend on the host's byte order:
// 55, 2, 0, 0 gives 2 * 256 + 55 = 567.
std::int32_t formatNumber(const std::uint8_t* header) {
    return static_cast<std::int32_t>(std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                     std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One axis of the blend: the two grid points and the weight of the upper one.
struct AxisStep {
    int lo, hi;
    double t;
};

// Coordinate 0.2 gives p = 38.4, hence lo 38, hi 39 and t 0.4. At 1 p is 64, so lo and hi are both
// 64 with t 0 and no index passes the last grid point.
AxisStep axisStep(double coordinate) {
    double p = 32.0 * coordinate + 32.0;
    // Has to come before the cast below, because converting NaN or an out-of-range double to int
    // is undefined.
    if (!(p >= 0.0)) p = 0.0;  // also NaN
    if (p > 64.0) p = 64.0;
    const int i = static_cast<int>(p);
    return {i, std::min(i + 1, kLutGridPoints - 1), p - i};
}

}  // namespace

void releaseLookupTable(LookupTable& table) {
    table.cells = {};
    table.valid = false;
}

void readLookupTable(LookupTable& table, std::span<const std::uint8_t> bytes) {
    releaseLookupTable(table);
    std::uint8_t header[kLutHeaderSize]{};
    const std::size_t headerBytes = std::min(bytes.size(), kLutHeaderSize);
    if (headerBytes) std::memcpy(header, bytes.data(), headerBytes);   // an empty span may have no data
    // The full size is allocated however short the input is, so every index the blend can form
    // stays inside the vector.
    table.cells.assign(kLutCellCount * kLutCellSize, 0);
    if (bytes.size() > kLutHeaderSize) {
        const std::size_t cellBytes = std::min(bytes.size() - kLutHeaderSize, table.cells.size());
        std::memcpy(table.cells.data(), bytes.data() + kLutHeaderSize, cellBytes);
    }
    table.valid = formatNumber(header) == kLutFormat;
}

void loadLookupTable(LookupTable& table, const std::filesystem::path& file) {
    releaseLookupTable(table);
    std::error_code ec;
    // Only a regular file: a pipe or device named by a profile must not hold the host.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f) return;

    std::uint8_t header[kLutHeaderSize]{};
    // Read into a local vector, so that a read error returns with the table still released instead
    // of half filled.
    std::vector<std::uint8_t> cells(kLutCellCount * kLutCellSize, 0);
    const std::size_t headerBytes = std::fread(header, 1, sizeof header, f.get());
    if (headerBytes == sizeof header) std::fread(cells.data(), 1, cells.size(), f.get());
    // Only a real read error gives up here. A file that merely ends early goes on with zeros in
    // the cells it lacks.
    if (std::ferror(f.get())) return;
    table.cells = std::move(cells);
    table.valid = formatNumber(header) == kLutFormat;
}

std::filesystem::path profileLookupTablePath(const std::filesystem::path& profile) {
    std::string value;
    try {
        value = platform::trim(platform::IniFile::load(profile).readString(kLookupTablesSection, kLookupTableKey, ""));
    } catch (const std::exception&) {
        value.clear();
    }
    if (!value.empty()) {
        std::filesystem::path named(value);
        // A bare "x.lut" is looked for next to the profile, while "sub/x.lut" is taken as it
        // stands and so depends on the working directory.
        if (!named.has_parent_path()) named = profile.parent_path() / named;
        // Returned without checking that it exists. The file beside the profile is not tried then,
        // and loadLookupTable leaves no table if this one is absent.
        return named;
    }
    std::filesystem::path beside = profile;
    beside.replace_extension(".LUT");
    std::error_code ec;
    return std::filesystem::exists(beside, ec) ? beside : std::filesystem::path{};
}

#if defined(__SSE2__)
namespace {

// Ink bytes 0 ... 5 of a cell as three pairs of doubles.
struct CellPairs {
    __m128d i01, i23, i45;
};
inline CellPairs cellPairs(const std::uint8_t* cell) {
    // Loads all 8 bytes of the cell, which stays in bounds because a cell is 8 bytes long. Bytes 6
    // and 7 end up in the upper half of hi, which the last conversion ignores.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cell));
    const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    const __m128i lo = _mm_unpacklo_epi16(words, _mm_setzero_si128()), hi = _mm_unpackhi_epi16(words, _mm_setzero_si128());
    return {_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_unpackhi_epi64(lo, lo)), _mm_cvtepi32_pd(hi)};
}

// clampByte of two sums: not a number and up to 0 give 0, from 255 on 255, else rounded half to
// even (adding and taking away 2^52 rounds to the nearest integer, ties to even).
inline void storeBytes(__m128d v, std::uint8_t* out) {
    // The operand order matters: _mm_max_pd returns its second operand when either one is NaN, so
    // NaN becomes 0 here. With the operands swapped it would pass through.
    const __m128d clamped = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(255.0));
    const __m128d magic = _mm_set1_pd(4503599627370496.0);
    // For example 2.5 gives 2 and 3.5 gives 4. This needs the default rounding mode and strict
    // floating-point arithmetic, since relaxed maths may cancel the addition against the
    // subtraction and leave plain truncation.
    const __m128i n = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(clamped, magic), magic));
    out[0] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(n));
    out[1] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(n, 4)));
}

}  // namespace
#endif

InkValues blendLookupTable(const LookupTable& table, const LookupCoords& c) {
    InkValues out{};
    // Must precede any cell access, as without a table there are no cells to index.
    if (!table.present() || !table.valid) return out;
    const AxisStep su = axisStep(c.u), sv = axisStep(c.v), sw = axisStep(c.w);
    const int us[2] = {su.lo, su.hi}, vs[2] = {sv.lo, sv.hi}, ws[2] = {sw.lo, sw.hi};
    // The eight corner weights sum to 1. With t = 0.25 on all three axes the lowest corner weighs
    // 0.75^3 = 0.421875 and the highest 0.25^3 = 0.015625.
    const double wu[2] = {1.0 - su.t, su.t}, wv[2] = {1.0 - sv.t, sv.t}, ww[2] = {1.0 - sw.t, sw.t};

#if defined(__SSE2__)
    // The same products and sums in the same order as below, two inks at a time.
    __m128d s01 = _mm_setzero_pd(), s23 = _mm_setzero_pd(), s45 = _mm_setzero_pd();
    // Floating-point sums depend on their order, so a change to the loops or to the weight product
    // has to be made in both branches to keep their results alike.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) {
                const __m128d weight = _mm_set1_pd(wu[a] * wv[b] * ww[d]);
                const CellPairs cell = cellPairs(table.cells.data() +
                                                 LookupTable::cellIndex(us[a], vs[b], ws[d]) * kLutCellSize);
                s01 = _mm_add_pd(s01, _mm_mul_pd(weight, cell.i01));
                s23 = _mm_add_pd(s23, _mm_mul_pd(weight, cell.i23));
                s45 = _mm_add_pd(s45, _mm_mul_pd(weight, cell.i45));
            }
    storeBytes(s01, &out[0]);
    storeBytes(s23, &out[2]);
    storeBytes(s45, &out[4]);
#else
    double sum[6] = {};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int d = 0; d < 2; ++d) {
                const double weight = wu[a] * wv[b] * ww[d];
                const std::uint8_t* cell = table.cells.data() + LookupTable::cellIndex(us[a], vs[b], ws[d]) * kLutCellSize;
                for (int k = 0; k < 6; ++k) sum[k] += weight * cell[k];
            }
    for (int k = 0; k < 6; ++k) out[static_cast<std::size_t>(k)] = platform::clampByte(sum[k]);
#endif
    return out;
}

InkValues lookupInkValues(const ColourEngine& engine, int c1, int c2, int c3, bool lab) {
    // Tests presence only: a table with a wrong format number still runs the conversions below,
    // and the blend then returns zeros.
    if (!engine.lookupTable.present()) return {};
    Jab jab;
    if (lab) {
        // L, a and b go in as plain numbers, with neither the clamping nor the black neutralising
        // of the RGB branch.
        jab = labToJab(engine.conversions, Lab{double(c1), double(c2), double(c3)});
    } else {
        // Without the clamp the cast would wrap, turning 300 into 44 rather than 255.
        const auto byte = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
        jab = neutraliseMonitorBlack(engine.conversions, rgbToJab(engine.conversions, Rgb8{byte(c1), byte(c2), byte(c3)}));
    }
    // Mapping works on Jab, so it has to happen before normalise turns the colour into table
    // coordinates.
    if (!engine.gma.active.disabled) jab = gamutMap(engine, jab);
    return blendLookupTable(engine.lookupTable, normalise(jab));
}

}  // namespace quendra::colour
