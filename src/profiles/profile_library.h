#pragma once
// The profile library as the profile manager shows it: the colour profiles of the
// profile directory grouped in a six-level tree (printer, media, ink type, ink set,
// output category, profile), the five filters, bringing a new profile file into the
// directory, flushing cached data and finding the profile compiler. No window here: the
// manager's form (profiles/forms/) shows what these compute.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::profiles {

inline constexpr std::string_view kAllPrinters = "All Printers";
inline constexpr std::string_view kAllMedia = "All Media";
inline constexpr std::string_view kAllInks = "All Inks";
inline constexpr std::string_view kAllInkSets = "All InkSets";
inline constexpr std::string_view kAllResolutions = "All Resolutions";
// The profile compiler, a program of its own installed beside quendra.
inline constexpr std::string_view kCompilerName = "quendra-compile-profile";
inline constexpr std::string_view kNoCompiler = "Unable to locate CompileProfile.exe";

// Lower case, then upper case for the first character and every one after a space,
// '"', '\'', '(', '-' or '.': "semi-gloss (a4)" -> "Semi-Gloss (A4)".
std::string normaliseCategory(std::string_view text);

// One colour profile of the library, its categories normalised (the ink set upper-cased).
struct LibraryProfile {
    std::filesystem::path path;
    bool generic = true;
    std::string printer, media, ink, inkSet, output;
    std::string description;   // Profile_Desc, else the file name without extension
};

// Every "*.icc" file of the folder in the order the file system lists them, keeping
// those whose Profile_Catagory is exactly "CLR" and whose five categories are not
// empty. Unreadable files and a folder that cannot be read list nothing.
std::vector<LibraryProfile> scanLibrary(const std::filesystem::path& folder);

enum FilterIndex { FilterPrinter, FilterMedia, FilterInk, FilterInkSet, FilterResolution, kFilterCount };

// Each list: its "all" entry, then the distinct values in the order first met
// (compared without regard to case).
std::vector<std::vector<std::string>> filterLists(const std::vector<LibraryProfile>& profiles);

// A tree node in pre-order; profile is the index of the leaf's profile, -1 for a group.
struct TreeNode {
    int level = 0;
    std::string text;
    int profile = -1;
};

// The tree of the profiles passing the filters: selected[i] is the chosen entry of
// filter i ("" or its "all" entry passes everything; otherwise the value must be equal).
// Groups with equal texts under the same parent are one node; children keep the order
// first met. count receives the number of leaves.
std::vector<TreeNode> buildTree(const std::vector<LibraryProfile>& profiles,
                                const std::vector<std::string>& selected, int* count = nullptr);

// ---- Bringing a file in ---------------------------------------------------------------
// The destination of a file brought into the library: folder + the file's name.
std::filesystem::path importDestination(const std::filesystem::path& folder, const std::filesystem::path& source);
// Copies source to destination by write-and-rename; when destination exists it is first
// renamed to "<destination>.bak" (an older .bak is replaced). Throws platform::FileError
// when the source cannot be read or the copy cannot be written (no file is then left
// under the destination name; the previous one stays under the .bak name).
// backup: where an existing destination goes ("" = the destination with extension ".bak").
void importProfile(const std::filesystem::path& source, const std::filesystem::path& destination,
                   std::filesystem::path backup = {});
// The compiled lookup table that travels with a profile file: its [Lookup Tables]
// CIECAM97LUT when that is a bare name, else the profile's name with ".LUT", when the
// file exists beside it; "" otherwise.
std::filesystem::path companionTable(const std::filesystem::path& profile);

// "Flush Cached Data": deletes the folder's "*.~fa" and "*.PrvBmp" files (the extension
// in any case) and the cached separation tables of the cache folder. Returns the number
// of files deleted.
int flushCachedData(const std::filesystem::path& folder, const std::filesystem::path& tableCache);

// The profile compiler: the profile directory's, else the host program directory's, else
// the one beside this program; "" when there is none.
std::filesystem::path findCompiler(const std::filesystem::path& profileFolder, const std::filesystem::path& hostDir,
                                   const std::filesystem::path& programDir);

}  // namespace quendra::profiles
