#pragma once
// Profiles: INI text files "*.icc" (the extension is the driver's own; the content is
// no ICC profile) describing how the printer reproduces colour for one printer, media,
// ink, ink set and resolution. This unit finds them, reads the fixed-size information
// record of one, scores it against a wanted combination, makes one the current profile
// of the settings record, reads and writes its default gamut-mapping record [GAM_0],
// and checks it against the settings.
//
// Every read tolerates a missing or unreadable file, section or key and falls back to
// the key's default; only the gamut-mapping reader can fail (a GMA item that is not a
// number). The unit keeps no state: everything it changes lives in the settings record
// and in the colour engine's working UCR block.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"
#include "model/gma_record.h"
#include "platform/short_string.h"
#include "model/records.h"

namespace quendra::platform {
class IniFile;
class Registry;
class Ui;
}  // namespace quendra::platform

namespace quendra::profiles {

inline constexpr std::string_view kProfileExtension = ".icc";
inline constexpr std::string_view kColourProfileCategory = "CLR";   // usable for printing
inline constexpr std::string_view kPrinterCategory = "Quendra_Pro";
inline constexpr std::string_view kDefaultGmaSection = "GAM_0";

// Section and key names exactly as profiles store them.
inline constexpr std::string_view kSearchInfo = "Search Info";
inline constexpr std::string_view kProfileInfoSection = "Profile Info";
inline constexpr std::string_view kPrintedSettings = "PrintedSettings";
inline constexpr std::string_view kLookupTables = "Lookup Tables";

// Texts of the callers.
inline constexpr std::string_view kNoMatchingProfile = "No matching profile found!";
inline constexpr std::string_view kNoProfileSelected = "No Profile Selected!";
inline constexpr std::string_view kOverwriteDefaultGma =
    "Do you want to overwrite the existing Default GMA with the current one?\r\r"
    "You should save the old one before you proceed.";

inline constexpr std::size_t kCategoryLength = 20;
using CategoryText = platform::ShortString<kCategoryLength>;

// What a profile says about itself, filled from one file. Category texts longer than
// 20 characters are cut, so they are compared by their first 20.
struct ProfileInfo {
    CategoryText profileCategory{};   // Profile_Catagory
    bool generic = true;              // Generic_Profile
    CategoryText printerCategory{};   // PRN_Catagory
    CategoryText inkSetName{};        // [Search Info] INK_Set
    CategoryText inkCategory{};       // INK_Catagory
    CategoryText mediaCategory{};     // MEDIA_Catagory
    CategoryText outputCategory{};    // Output_Catagory
    std::int32_t xResolution = 1;     // XResolution
    std::int32_t yResolution = 1;     // XResolution too: a profile has one resolution key
    float ucrX1 = 0, ucrY1 = 0, ucrX2 = 0, ucrY2 = 0;
    std::int32_t ucrMaxInk = 0;
    std::int32_t ucrMode = 0;
    std::int32_t inkSet = 0;          // [PrintedSettings] Inkset
};

// ---- Where profiles are ------------------------------------------------------------

// The path setting ProfileDir: the stored folder when it exists, else the host program
// directory's Profiles folder when that exists, else the host program directory.
// Always ends with "/".
std::string profileDirectory(const platform::Registry& registry, const platform::Folders& folders);

// A name without a directory part names a file of the host program directory's
// Profiles folder (not of the profile directory); other names and "" are kept.
std::string resolveProfileName(std::string_view name, const platform::Folders& folders);

// ---- Reading and scoring -----------------------------------------------------------

// The information record of a profile. The UCR fields default to the working UCR
// block, so a profile without them reproduces the current values; a value that is no
// number, or one that does not fit its field, reads as the key's default.
ProfileInfo readProfileInfo(const platform::IniFile& profile, const plugin::UcrSettings& working);
// A missing or unreadable file gives a record of defaults.
ProfileInfo readProfileInfo(const std::filesystem::path& profile, const plugin::UcrSettings& working);

// -1 another profile or printer category, 0 another ink set, 1 resolutions 20 dpi or
// more apart, 2 another ink category, 3 another media, 4 another output category, 5 all match.
int scoreProfile(const ProfileInfo& wanted, const ProfileInfo& candidate);

struct ListedProfile {
    std::filesystem::path path;
    ProfileInfo info;
    int score = -1;
};

// Every "*.icc" file of the folder (the extension in any case, hidden files included),
// in the order the file system lists them, read and scored against `wanted`.
// A folder that does not exist lists nothing.
std::vector<ListedProfile> listProfiles(const std::filesystem::path& folder, const ProfileInfo& wanted,
                                        const plugin::UcrSettings& working);

// The full path of the best-scoring profile of the folder: the first listed one unless
// a later one scores strictly higher (so even a profile for another printer is chosen
// when it is the only one). "" when the folder holds no profile.
std::string findBestProfile(const std::filesystem::path& folder, const ProfileInfo& wanted,
                            const plugin::UcrSettings& working);

// What the current settings want: the current profile's record with category "CLR",
// printer "Quendra_Pro", the current ink set's name and index and the settings'
// resolutions; ink, media and output categories stay the current profile's.
ProfileInfo wantedProfile(const plugin::DriverSettings& s, const plugin::UcrSettings& working, const platform::Folders& folders);

// ---- Making a profile current --------------------------------------------------------

// The profile's resolved path becomes ProfileName; its UCR curve points and ink limit go
// into the working block (whose Mode stays) and the working block into Ucr; the
// resolutions become the profile's, InkSet the ink set of its INK_Set name (0 when no
// ink set has that name), and its output category is applied as a print mode
// ("CUSTOM" keeps the profile's resolution).
void loadProfileAsCurrent(plugin::DriverSettings& s, plugin::UcrSettings& working, std::string_view name,
                          const platform::Folders& folders);

// Finds the best profile of the folder for the current settings, loads it as current and
// reads its default gamut-mapping record into Gma. False when the folder holds no
// profile: ProfileName is then emptied and nothing else changes (the caller warns
// kNoMatchingProfile).
bool findClosestProfile(plugin::DriverSettings& s, plugin::UcrSettings& working,
                        const std::filesystem::path& folder, const platform::Folders& folders);
// The same without the gamut-mapping record: the profile made current (its path), or ""
// with ProfileName emptied when the folder holds none.
std::string loadClosestProfile(plugin::DriverSettings& s, plugin::UcrSettings& working,
                               const std::filesystem::path& folder, const platform::Folders& folders);

// Section [GAM_0] of the (resolved) profile into rec, starting from the record defaults;
// a missing file or section gives the defaults.
void readDefaultGma(std::string_view name, colour::GmaRecord& rec, const platform::Folders& folders);
// Writes rec into section [GAM_0] of the (resolved) profile; every other line stays.
// Throws platform::FileError (the file is then unchanged).
void writeDefaultGma(std::string_view name, const colour::GmaRecord& rec, const platform::Folders& folders);

// The settings menu's "Write GMA to Profile": "No Profile Selected!" when the current
// profile file does not exist; otherwise asks before overwriting and, on Yes, writes the
// settings' Gma as the profile's default record. True when it was written; a profile
// that cannot be read or replaced throws platform::FileError and stays as it was.
bool writeGmaToProfile(const plugin::DriverSettings& s, platform::Ui& ui, const platform::Folders& folders);

// ---- Checking against the settings ---------------------------------------------------

// The settings dialog's mode buttons.
enum class PrintModeButton { Custom, Draft, Normal, HiRes };

struct ProfileCheck {
    std::string description;      // the last failing test's text, else "Custom Profile" / "Generic Profile"
    bool error = false;
    std::string profileLabel;     // "Profile %s (%d x %d dpi.)"
    std::string currentLabel;     // "Current %d x %d dpi."
    std::string inkSetLabel;      // "Inkset P: %d  C: %d"
    PrintModeButton mode = PrintModeButton::Custom;   // the button that ends up down
};

// Compares the current profile (resolved; a missing file reads as defaults) with the
// settings: resolutions more than 10 dpi apart, another ink set index, a category other
// than "CLR".
ProfileCheck checkProfileAgainstSettings(const plugin::DriverSettings& s, const plugin::UcrSettings& working,
                                         const platform::Folders& folders);

// ---- Information text ------------------------------------------------------------------

// Twelve lines from [Profile Info] for the read-only text box, fields separated by a tab.
std::vector<std::string> informationLines(const std::filesystem::path& profile);

}  // namespace quendra::profiles
