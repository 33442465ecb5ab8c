#pragma once
// What quendra's lookup, proof and gamut commands share: a colour engine of their own
// with a profile in it as the driver activates one — its colour data (printer boundary,
// print white and black, GMA_0), the record for a rendering intent made active, and,
// when asked, its compiled lookup table.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/ulut.h"

namespace quendra::cli {

// Loads the profile's colour data into the engine and, for an intent, makes that intent's
// record the active one; with activate, the record is made active without an intent too
// (GMA_0, as the driver activates a profile). Throws CommandError: status 2 when there is
// no such profile file, status 1 when its colour data is broken.
void loadProfile(colour::ColourEngine& engine, const std::filesystem::path& profile, std::optional<int> intent,
                 bool activate);

struct ProfileEngine {
    std::unique_ptr<colour::ColourEngine> engine;
    std::filesystem::path lookupTable;   // the table the profile names; empty when it names none

    // Throws CommandError: status 2 when there is no such profile file, status 1 when its
    // colour data is broken.
    ProfileEngine(const std::filesystem::path& profile, std::optional<int> intent, bool withLookupTable);

    // Why the lookup table gives zeros, or empty when it does not.
    std::string lookupTableProblem() const;
};

// `quendra convert lookup R G B` (or L a b with --lab): the six ink values of a colour
// through the profile's gamut mapping and lookup table.
class LookupProbe {
public:
    LookupProbe(const std::filesystem::path& profile, std::optional<int> intent, bool lab);
    // The six values, space-separated. Throws CommandError for numbers that are not
    // integers (or, for RGB, not 0 ... 255).
    std::string inkValues(const std::vector<double>& values) const;

private:
    ProfileEngine profile_;
    bool lab_;
};

// Writes a bitmap as PNG, atomically; a failure is a CommandError (status 1).
void writeBitmap(const platform::Bitmap& bitmap, const std::filesystem::path& path,
                 platform::PngCompression compression = platform::PngCompression::small);
// A picture file name writeBitmap takes (*.png); anything else is a CommandError of status 2.
void checkPictureName(const std::filesystem::path& path);
// The same, then as every command takes an output file: its folder must be there, and a
// file that is there is replaced only when confirmed ("Replace FILE?", yes answers it).
void checkPictureFile(const std::filesystem::path& path, bool yes);

}  // namespace quendra::cli
