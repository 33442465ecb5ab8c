#pragma once
// The colour engine's process-wide state, owned by the plug-in instance.
// Each part of the engine keeps its state in a member here.

#include "colour/color_conversions.h"
#include "colour/gamut_transform.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/image_preview.h"
#include "colour/ink_curves.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "model/records.h"

namespace quendra::colour {

struct ColourEngine {
    // The working UCR block: the one the separation reads. Settings copy their
    // `Ucr` into it before table builds and black-generation dialogs.
    plugin::UcrSettings workingUcr{0.0, 0.5, 1.0, 1.0, 1020, 1};
    // Monitor models, print white and black, viewing conditions, out-of-gamut flag.
    ColourState conversions;
    // The printer, monitor and adjusted monitor boundaries with their black lightnesses;
    // the monitor boundary is built from `conversions` as the engine starts.
    GamutBoundaries gamut{startUpBoundaries(conversions)};
    // The active GMA record, the tone-step flag, the last loaded profile, the adjusted
    // monitor black lightness and the preview palette's re-mapping hook.
    GmaState gma;
    // The profile's ink curves and black-generation lightness tables (released until a profile is active).
    InkCurves inkCurves;
    // The polynomial printer model's 256 coefficient slots.
    PolynomialPrinterModel printerModel;
    // The preview palette, index map and palette level.
    PreviewImage preview;
    // The profile's compiled colour lookup table (none until one is loaded).
    LookupTable lookupTable;
};

}  // namespace quendra::colour
