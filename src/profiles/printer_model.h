#pragma once
// Printer models for the profile compiler: how CMYK ink amounts print and which
// amounts print a given colour. Colours are print L*a*b* in the relative
// colorimetric frame of an ICC output profile: D50 based, with the paper at
// L 100, a = b = 0. The engine's print Lab (Jab to Lab under the print conditions)
// is read in the same frame, so a table cell's Lab goes to a model unchanged.
//
// Two models: an ICC output profile read with LittleCMS, and the built-in model of
// our own, so that the project can make profiles without third-party data.

#include <array>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "colour/color_conversions.h"

namespace quendra::profiles {

// Ink amounts, 0 (none) ... 1 (solid).
struct Cmyk {
    double c = 0.0, m = 0.0, y = 0.0, k = 0.0;
};

// A model that cannot be made: an unreadable or unsuitable ICC profile.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PrinterModel {
public:
    virtual ~PrinterModel() = default;

    // One line for the profile's description.
    virtual std::string description() const = 0;
    // Where the model comes from, as a profile records it: "builtin", or the ICC profile's
    // absolute path.
    virtual std::string source() const = 0;

    // Ink amounts -> print Lab. Safe to call from several threads at once.
    virtual void toLab(std::span<const Cmyk> inks, std::span<colour::Lab> out) const = 0;
    // Print Lab -> the ink amounts that print it (relative colorimetric); colours
    // outside the gamut get the model's own clipping. Safe to call from several threads.
    virtual void toDevice(std::span<const colour::Lab> colours, std::span<Cmyk> out) const = 0;

    // The paper's XYZ under the model's illuminant, scaled to Y = 1.
    virtual colour::Xyz paperWhite() const = 0;

    colour::Lab toLab(const Cmyk& inks) const;
    Cmyk toDevice(const colour::Lab& colour) const;
    // A print Lab in the paper's own frame: XYZ under the illuminant, scaled so that the
    // paper has Y = 1 (undoes the relative colorimetric white scaling).
    colour::Xyz mediaXyz(const colour::Lab& colour) const;
};

// ---------------------------------------------------------------------------------
// The built-in model: a Yule-Nielsen modified Neugebauer model of a CMYK printer.
//
// The sixteen Neugebauer primaries (paper, the four solid inks and every overprint
// of them) are given as absolute L*a*b* under D50. An ink amount a prints with the
// effective coverage a + 4·g·a·(1 - a), g being the ink's tone value increase at 50 %.
// The Demichel weights of the effective coverages mix the primaries' relative XYZ
// (paper scaled onto D50) raised to 1/n, and the mixture is raised to n:
//     XYZ = (sum over s of w_s · XYZ_s^(1/n))^n.
//
// The inverse holds the model to a black-generation rule: the black a colour gets
// grows as its lightness falls below blackStartL and shrinks to nothing as its chroma
// reaches blackChromaLimit. Cyan, magenta and yellow (and, where the rule's black
// cannot reach the colour, the black too) are found by damped Gauss-Newton
// iterations from the best start in a dense forward table, with the total ink
// within totalInk. A colour outside the gamut ends at the nearest printable colour
// (in ΔE*ab) near the rule's black. Amounts within 1e-5 of none or solid come out as
// none or solid, so a colour the rule gives no black gets exactly none.
struct BuiltinModelSpec {
    // Index bit 0 cyan, bit 1 magenta, bit 2 yellow, bit 3 black; entry 0 is the paper.
    std::array<colour::Lab, 16> primaries;
    std::array<double, 4> dotGain;     // cyan, magenta, yellow, black
    double yuleNielsen;                // n
    double totalInk;                   // the largest c + m + y + k the inverse prints (0 ... 4)
    double blackStartL;                // neutral colours lighter than this get no black
    double blackChromaLimit;           // colours with at least this chroma get no black
};

// The documented values: a coated paper with offset-like inks.
const BuiltinModelSpec& builtinModelSpec();

std::unique_ptr<PrinterModel> makeBuiltinModel(const BuiltinModelSpec& spec = builtinModelSpec());

// An ICC output profile with CMYK device space, used with the relative colorimetric
// intent in both directions. Throws ModelError with the reason when the file cannot
// be read as such a profile.
std::unique_ptr<PrinterModel> openIccModel(const std::filesystem::path& file);

// The model a profile of this driver was compiled from ([Profile Info] "Printer_Model"):
// the built-in model when the profile names none or "builtin", else the ICC profile it
// names. Throws ModelError when that ICC profile cannot be opened.
inline constexpr std::string_view kPrinterModelKey = "Printer_Model";
std::unique_ptr<PrinterModel> openProfileModel(const std::filesystem::path& profile);

}  // namespace quendra::profiles
