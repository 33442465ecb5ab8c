#pragma once
// How closely an activated profile prints colours inside the printer's gamut: random
// sRGB colours whose appearance (RGB to Jab, neutralised, Jab to print Lab) the model
// itself reproduces within 1 ΔE2000 go through Lookup ink values with the GMA record
// disabled, and the inks are printed back through the model.

#include <lcms2.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ulut.h"
#include "profiles/printer_model.h"

namespace quendra::test {

inline double deltaE2000(const colour::Lab& x, const colour::Lab& y) {
    const cmsCIELab a{x.L, x.a, x.b}, b{y.L, y.a, y.b};
    return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

struct AppearanceAccuracy {
    std::vector<double> errors;   // ΔE2000, sorted
    bool otherInksZero = true;    // the fifth and sixth ink of every lookup

    double quantile(double q) const {
        if (errors.empty()) return 0.0;
        return errors[std::min(errors.size() - 1, static_cast<std::size_t>(q * double(errors.size() - 1) + 0.5))];
    }
};

inline AppearanceAccuracy appearanceAccuracy(colour::ColourEngine& engine, const profiles::PrinterModel& model,
                                             int colours, unsigned seed) {
    AppearanceAccuracy result;
    engine.gma.active.disabled = 1;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int drawn = 0; int(result.errors.size()) < colours && drawn < 20 * colours; ++drawn) {
        const colour::Rgb8 rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                               static_cast<std::uint8_t>(byte(rng))};
        const colour::Jab jab = colour::neutraliseMonitorBlack(engine.conversions, colour::rgbToJab(engine.conversions, rgb));
        const colour::Lab source = colour::jabToLab(engine.conversions, jab);
        if (deltaE2000(model.toLab(model.toDevice(source)), source) > 1.0) continue;
        const auto inks = colour::lookupInkValues(engine, rgb.R, rgb.G, rgb.B, false);
        const colour::Lab printed =
            model.toLab(profiles::Cmyk{inks[1] / 255.0, inks[2] / 255.0, inks[3] / 255.0, inks[0] / 255.0});
        result.errors.push_back(deltaE2000(printed, source));
        result.otherInksZero = result.otherInksZero && inks[4] == 0 && inks[5] == 0;
    }
    std::sort(result.errors.begin(), result.errors.end());
    return result;
}

}  // namespace quendra::test
