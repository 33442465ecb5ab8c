// Loading ink curves and lightness tables from any profile text never fails, and
// the ink steps that read them keep every amount in 0 ... 255.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "colour/black_generation.h"
#include "colour/ink_curves.h"
#include "platform/ini_file.h"

using namespace quendra;

namespace {

void inRange(std::initializer_list<int> values) {
    for (int v : values)
        if (v < 0 || v > 255) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the curve gamma; the rest is the profile.
    const double gammas[] = {0.0, 0.0, 1.0, 2.2, 0.45, -1.0, 1e308, std::numeric_limits<double>::quiet_NaN()};
    const double gamma = gammas[data[0] % 8];
    const platform::IniFile profile(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    colour::InkCurves curves;
    colour::loadCurves(curves, profile, gamma);
    if (!curves.loaded) std::abort();

    const plugin::UcrSettings ucr{0.2, 0.5, 0.8, 1.0, 600, 1};
    for (int k = 0; k <= 255; k += 15) {
        for (int c = 0; c <= 255; c += 51) {
            int cc = c, m = 255 - c, y = c / 2, kk = k;
            colour::foldBlack(curves, cc, m, y, kk);
            inRange({cc, m, y, kk});
            cc = c, m = 255 - c, y = c / 2, kk = k;
            colour::ucrStep(ucr, curves, cc, m, y, kk);
            inRange({cc, m, y, kk});
            int o = 200, g = 100;
            colour::inkLimit(ucr, cc, m, y, kk, o, g);
            inRange({cc, m, y, kk, o, g});
            int r = 7, b = 250;
            colour::applyInkCurves(curves, cc, m, y, kk, o, g, r, b);
            inRange({cc, m, y, kk, o, g, r, b});
        }
    }
    colour::releaseCurves(curves);
    return 0;
}
