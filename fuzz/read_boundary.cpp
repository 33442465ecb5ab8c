// Reading a boundary from profile text, and from a raw boundary image, must never
// crash, hang or store a value that is not finite, whatever the input.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "colour/usegment.h"
#include "platform/base64.h"
#include "platform/ini_file.h"

using namespace quendra;

namespace {

void check(const colour::SegmentTable& t) {
    for (const auto& p : t.points) {
        for (float v : {p.hue, p.elevation, p.radius, p.J, p.a, p.b})
            if (!std::isfinite(v)) std::abort();
        if (p.count != 0 && p.count != 1) std::abort();
    }
}

// The queries gamut mapping makes on a boundary it read.
void query(colour::SegmentTable& t, float black) {
    for (double hue : {-3.0, 0.0, 1.0, 2.5, 6.0})
        for (double elevation : {-1.2, 0.0, 0.7}) {
            (void)colour::boundaryDistanceAlongRay(t, hue, elevation, 30.0, 50.0, black);
            (void)colour::radialBoundaryDistance(t, hue, elevation, 30.0, black, black);
        }
    (void)colour::maxChromaAtHue(t, 1.0);
    try {
        colour::fillElevationGaps(t, 3, 100.0, black);
        colour::fillHueGaps(t, 10);
        colour::smoothHueRing(t, 10, 0.0);
        colour::smoothLightnessColumn(t, 3, 0.0, black);
    } catch (const colour::AssertionError&) {
    }
    check(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    colour::SegmentTable t;
    float black = 50.0f;
    try {
        black = colour::readBoundary(platform::IniFile(std::string_view(reinterpret_cast<const char*>(data), size)), t);
    } catch (const colour::AssertionError&) {
    } catch (const platform::Base64Error&) {
    }
    if (!std::isfinite(black)) std::abort();
    check(t);
    query(t, black);

    try {
        black = colour::readBoundaryImage(std::span(data, size), t);
    } catch (const colour::AssertionError&) {
    }
    if (!std::isfinite(black)) std::abort();
    check(t);
    query(t, black);
    return 0;
}
