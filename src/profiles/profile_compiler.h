#pragma once
// The profile compiler: makes a complete profile of this driver (NAME.icc, an INI
// text file, and its compiled lookup table NAME.LUT) from a printer model.
//
// - NAME.LUT: for every one of the 65³ cells, the cell's normalised coordinates go to
//   CAM Jab, to print Lab under the print conditions, and through the model's
//   relative colorimetric Lab -> device direction to ink amounts K, C, M, Y (the
//   fifth and sixth ink 0).
// - [GBD]: the printer boundary sampled from the device gamut (the 24 faces of the ink
//   cube where two inks are none or solid, 33 amounts a side, each colour as the model's
//   inverse prints it, into CAM Jab), its empty segments filled as the monitor
//   boundary's are.
// - [WhitePoint], [BlackPoint]: the paper and the darkest black the model prints.
// - [Black Generation]: the eight lightness tables from single-ink ramps of the model;
//   [Curves]: the identity.
// - [GMA_0] ... [GMA_3] for the intents "Default", "Accurate", "Saturation" and "Photo",
//   made from the measured recipes of gma_intents.h on the printer boundary, and [GAM_0]
//   equal to [GMA_0].
// - [Search Info], [Profile Info] (with the printer model it was made from, Printer_Model),
//   [PrintedSettings], [Lookup Tables].
//
// Both files are replaced atomically, the table first, so a profile never names a
// table that is not there; when the profile cannot be written after that, the old
// table is put back (or the new one removed), so an old profile keeps its own table.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/color_conversions.h"
#include "colour/ink_curves.h"
#include "colour/usegment.h"
#include "profiles/printer_model.h"

namespace quendra::platform {
class Ui;
}

namespace quendra::profiles {

// A request that cannot be carried out as given (the reason is the message).
class RequestError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct ProfileRequest {
    std::filesystem::path output;           // DIR/NAME.icc; the table becomes DIR/NAME.LUT
    std::string inkSet = "CMYK";            // an ink set name of the driver's table
    std::string media = "Generic";          // media category and display text
    std::string ink = "Generic";            // ink category and display text
    std::string outputCategory = "NORMAL";  // DRAFT, NORMAL, HIRES or CUSTOM
    int dpi = 0;                            // 0: the print mode's resolution (DRAFT 150, else 300)
    unsigned threads = 0;                   // workers for the table; 0: one per processor, at most 8
};

// Checks a request and fills in its defaults (output category in capitals, dpi,
// threads). Throws RequestError.
ProfileRequest checkedRequest(ProfileRequest request);

// What a compile wrote.
struct CompiledProfile {
    std::filesystem::path profile;
    std::filesystem::path lookupTable;
    colour::Xyz white;                      // [WhitePoint]
    colour::Xyz black;                      // [BlackPoint]
    float blackJ = 0.0f;                    // the boundary's black lightness
    int maxInk = 0;                         // the largest K + C + M + Y of the table (UCR_MaxInk)
};

// Progress of a long step: done out of total, reported on the calling thread.
using Progress = std::function<void(int done, int total)>;

// The .LUT file's bytes: header with format number 567, then the cells. The cells are
// computed by `threads` workers; the result does not depend on their number.
std::vector<std::uint8_t> buildLookupTable(const PrinterModel& model, const colour::ColourState& state,
                                           unsigned threads, const Progress& progress = {});

// The printer boundary and its black lightness (J of the darkest black the model prints).
struct PrinterBoundary {
    colour::SegmentTable table;
    float blackJ = 0.0f;
    colour::Lab black;                      // the darkest black in print Lab
};
// The model is run by `threads` workers (0: one per processor, at most 8); the result
// does not depend on their number.
PrinterBoundary samplePrinterBoundary(const PrinterModel& model, const colour::ColourState& state,
                                      unsigned threads = 1);

// The lightness tables in the order of colour::LightnessTable. Lightness is the
// reflectance (paper = 255) in the ink's own channel: red for cyan, green for magenta,
// blue for yellow (wide-gamut D50 primaries) and luminance for black, so that overprints
// combine multiplicatively as black folding assumes.
std::array<colour::ByteTable, 8> lightnessTables(const PrinterModel& model);

// The whole profile. The colour state gives the print conditions of the table and the
// boundary (normally the engine's start-up state). Progress goes to ui.showProgress.
// Throws RequestError for a bad request, platform::FileError when a file cannot be
// written (an existing profile is then left as it was), AssertionError when the
// boundary cannot be filled.
CompiledProfile compileProfile(const PrinterModel& model, const ProfileRequest& request,
                               const colour::ColourState& state, platform::Ui& ui);

}  // namespace quendra::profiles
