#pragma once
// Gamut-mapping records in files: the profile's sections [GMA_0] ... [GMA_20] and the
// GMA settings files (*.gma, a window list of one entry). The one place that writes a
// record into a profile: the rest of the profile stays byte for byte as it was, and the
// file is replaced by write-and-rename, so a failed write leaves the old profile.
//
// Reading is tolerant as the driver reads a profile (a missing key gives the default),
// but says what it found amiss, so that a window or a command can tell the user.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/gma_record.h"

namespace quendra::platform {
class IniFile;
}

namespace quendra::profiles {

inline constexpr int kGmaSectionCount = 21;          // GMA_0 ... GMA_20
inline constexpr std::string_view kGmaWindowsSection = "GMA WINDOWS";
inline constexpr std::string_view kGmaFileSection = "GMW_0";

// "GMA_<n>"; throws std::out_of_range for n outside 0 ... 20.
std::string gmaSectionName(int n);

// One thing amiss in a stored record, for a window to say in its own words.
struct GmaFinding {
    enum class Kind { Missing, NotANumber, TooFewValues };
    Kind kind = Kind::Missing;
    std::string key;    // "DESC", "RI#", "M#", "GMA", "H#0" ... "H#11"; "[GMA_1]" for a missing section
    std::string item;   // NotANumber: the item, trimmed
    int count = 0;      // TooFewValues: the values there
    int wanted = 0;     // and the values a complete list holds
};

// "H#3 missing", "GMA: 'x' is not a number", "H#2 has 3 values, 10 expected".
std::string describeFinding(const GmaFinding& f);

// A record read from a file, with what was missing or unreadable; the record holds the
// defaults for those parts.
struct GmaRead {
    colour::GmaRecord record{};
    bool found = false;                  // the section exists
    std::vector<GmaFinding> findings;    // empty for a complete, well-formed section
    std::vector<std::string> problems;   // the findings described, one each
};

// The record of one section of an INI text, read as the print reads it
// (colour::readGmaRecord): a GMA list with a non-number or fewer than six values leaves
// the global values at their defaults; a missing or non-numeric H# item reads as 0.
GmaRead readGmaSection(const platform::IniFile& ini, std::string_view section);

// Throws platform::FileError when the profile is missing or cannot be read.
GmaRead readProfileGma(const std::filesystem::path& profile, int n);

struct GmaSectionEntry {
    int number = 0;
    std::string description;   // DESC
    int intent = -1;           // RI#, -1 when missing
};
// The sections GMA_0 ... GMA_20 that exist, in number order; throws as readProfileGma.
std::vector<GmaSectionEntry> listProfileGma(const std::filesystem::path& profile);

// Writes the record into [GMA_<n>] of an existing profile. Throws platform::FileError
// when the profile is missing or unreadable or the write fails; nothing is changed then.
void writeProfileGma(const std::filesystem::path& profile, int n, const colour::GmaRecord& rec);

// "Make Default": the record becomes the profile's default, in one write: into [GMA_0],
// which loading the profile's colour data makes the active record, and into [GAM_0], which
// selecting the profile (and the host's request to reload the default GMA) puts into the
// settings that the next print uses. Throws as writeProfileGma.
void writeProfileDefaultGma(const std::filesystem::path& profile, const colour::GmaRecord& rec);

// Replaces (or appends) one section of an INI text with the keys of a record, leaving
// every byte outside that section unchanged; the section keeps its other keys and the
// file's line ends.
std::string withGmaSection(std::string_view text, std::string_view section, const colour::GmaRecord& rec);

// A GMA settings file.
struct GmaFile {
    std::string profileName;   // PROFILENAME: the file name of the profile it was made for
    int count = 0;             // COUNT
    GmaRead entry;             // GMW_0
};
// Throws platform::FileError for an unreadable file and for one that is no GMA settings
// file at all ("This file does not contain any GMA Data" when COUNT is missing or <= 0).
GmaFile readGmaFile(const std::filesystem::path& file);
// Writes PROFILENAME (the profile's file name without folder), COUNT = 1 and the record
// as GMW_0, replacing the file atomically.
void writeGmaFile(const std::filesystem::path& file, std::string_view profileFileName, const colour::GmaRecord& rec);

inline constexpr std::string_view kNoGmaData = "This file does not contain any GMA Data";

}  // namespace quendra::profiles
