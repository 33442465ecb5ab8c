/*
 * Builds the printer commands as bytes: a header, transfer commands for the raster rows, pen
 * commands for vectors, and a trailer. Header and trailer return strings and derive their plot
 * size from the same RasterGeometry through plotUnits, so both must be given the same raster. The
 * transfer and vector commands are written into a caller's buffer without a terminator, and the
 * returned length is the only mark of their end.
 */
#include "output/command_stream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quendra::output {

namespace {

void append(std::string& s, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Assumes 24 writable bytes at out, whatever the number; the longest 64-bit value takes 20
// characters.
char* put(char* out, std::int64_t v) { return std::to_chars(out, out + 24, v).ptr; }

}  // namespace

int passCode(int passes) {
    switch (passes) {
        case 2: return 3;
        case 3: return 2;
        case 4: return 1;
        case 5: return 8;
        case 6: return 4;
        case 8: return 5;
        case 10: return 6;
        default: return 0;
    }
}

int passesForCode(int code) {
    // The listed passes have distinct non-zero codes, so the search inverts passCode exactly; a
    // pass count added there must be added here.
    for (int passes : {2, 3, 4, 5, 6, 8, 10})
        if (passCode(passes) == code) return passes;
    return 0;
}

std::int64_t plotUnits(std::int32_t pixels, std::int32_t resolution) {
    if (resolution == 0) throw std::domain_error("Division by zero");
    // Widening before the multiplication avoids 32-bit overflow, and the division drops the
    // fraction: 12000 pixels at 300 dpi give 40640.
    return static_cast<std::int64_t>(pixels) * 1016 / resolution;
}

std::string headerCommands(const RasterGeometry& r, bool unidirectional, int passes) {
    const std::int64_t pluW = plotUnits(r.width, r.xResolution);
    const std::int64_t pluH = plotUnits(r.height, r.yResolution);
    std::string s;
    s.reserve(160);
    // ESC and "E" must stay separate literals: E is a hex digit, and "\x1bE" would be read as one
    // escape.
    s += "\x1b" "E" "\x1b" "%0B" "BP;PS";
    append(s, pluH);
    s += ',';
    append(s, pluW);
    s += ";\x1b%0A\x1b*r";
    append(s, r.width);
    s += "S\x1b*r";
    append(s, r.height);
    s += "T\x1b&a1N";
    s += unidirectional ? "\x1b*t5698r1p1V" : "\x1b*t5698r1p2V";
    s += "\x1b*t5698r3p";
    append(s, passCode(passes));
    s += "V\x1b*t";
    append(s, r.xResolution);
    s += "R\x1b*b2M\x1b*t5698r25p4V\x1b*r1A";
    return s;
}

std::string trailerCommands(const RasterGeometry& r) {
    const std::int64_t pluW = plotUnits(r.width, r.xResolution);
    const std::int64_t pluH = plotUnits(r.height, r.yResolution);
    std::string s;
    s.reserve(220);
    s += "\x1b*rC\x1b%0B";
    s += "qm,5698,2000,1;qm,5698,2001,0;qm,5698,16,0;qm,5698,24,1;";
    s += "BPIN;PS";
    append(s, pluH);
    s += ',';
    append(s, pluW);
    // IP and SC map the plot area to pixel coordinates: 12000 x 6000 at 300 dpi gives
    // IP0,0,40640,20320 and SC0,12000,0,6000.
    s += ";RO90;IP0,0,";
    append(s, pluW);
    s += ',';
    append(s, pluH);
    s += ";SC0,";
    append(s, r.width);
    s += ",0,";
    append(s, r.height);
    s += ";SP1;PUSP0;qm,5698,2000,3;";
    return s;
}

std::size_t transferCommand(char* out, std::int32_t byteCount, bool lastPlane) {
    char* p = put(out, "\x1b*b");
    p = put(p, byteCount);
    *p++ = lastPlane ? 'W' : 'V';
    return static_cast<std::size_t>(p - out);
}

std::int64_t vectorUnits(float millimetres) {
    // Widening to double keeps the product finite for any finite float. A tie goes to the even
    // number: 0.3125 mm is 12.5 units and gives 12.
    const double v = std::nearbyint(static_cast<double>(millimetres) * 40.0);
    if (!std::isfinite(v)) return 0;
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // The lower limit itself fits in 64 bits, so only values below it are clamped; converting an
    // out-of-range double would be undefined.
    if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::size_t vectorCommand(char* out, int flags, float x, float y) {
    // Both bits are needed to lift the pen; flags of 2 or 4 alone draw. With flags 6, x 10 and y 5
    // the result is "PU;PA200,400;".
    char* p = put(out, (flags & 6) == 6 ? std::string_view{"PU;PA"} : std::string_view{"PD"});
    p = put(p, vectorUnits(y));
    *p++ = ',';
    p = put(p, vectorUnits(x));
    *p++ = ';';
    return static_cast<std::size_t>(p - out);
}

}  // namespace quendra::output
