/*
 * Reads the identity and print settings that a profile keeps as INI text, and uses them to list,
 * rank, select and check profiles against the driver's current settings. A search first builds a
 * wanted description from the current profile and settings, scores the profile files of a folder
 * against it, then loads the best into the settings and the working UCR values. Those working
 * values also stand in for UCR keys a profile lacks, so reading must come before they are
 * overwritten. The default GMA record is read from and written back to the same profile file, and
 * the remaining functions turn profile data into messages and labels.
 */
#include "profiles/profile_info.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "model/ink_tables.h"
#include "plugin/path_settings.h"
#include "model/profile_name.h"
#include "profiles/gma_sections.h"

namespace quendra::profiles {

namespace {

namespace fs = std::filesystem;

// A double as a single: values beyond its range become infinities explicitly (the
// plain conversion of such a value is undefined).
float toSingle(double v) {
    if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons above and arrives here, where the cast keeps it NaN.
    return static_cast<float>(v);
}

// A UCR value: a number that does not fit a single reads as the default.
float readSingle(const platform::IniFile& ini, std::string_view key, double def) {
    const double v = ini.readFloat(kPrintedSettings, key, def);
    // Written as "<= FLT_MAX" so that NaN, which fails every comparison, takes the default just as
    // infinity or 1e39 does.
    return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : toSingle(def);
}

// A missing key gives an empty text, not an error.
CategoryText category(const platform::IniFile& ini, std::string_view key) {
    CategoryText t{};
    t.assign(ini.readString(kSearchInfo, key, ""));
    return t;
}

// The comparison is exact, including case. Two empty texts are equal, so a category missing from
// both profiles counts as a match.
bool same(const CategoryText& a, const CategoryText& b) { return a.view() == b.view(); }

// The subtraction is done in 64 bits because the difference of two 32-bit values may not fit 32
// bits: 2147483647 and -1 are 2147483648 apart. Resolutions come straight from a text file, so
// extreme values can occur.
std::int64_t distance(std::int32_t a, std::int32_t b) {
    const std::int64_t d = std::int64_t{a} - b;
    return d < 0 ? -d : d;
}

// An entry whose type cannot be determined is passed over like a directory, without an exception.
// The extension matches in either case, so NAME.ICC is found too.
bool isProfileFile(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) return false;
    return platform::equalsIgnoreCase(entry.path().extension().string(), kProfileExtension);
}

// Formats in two passes: the first call only measures, the second writes. The size + 1 lets
// snprintf put its terminator on the string's own closing null. Arguments go through C varargs, so
// strings must be passed as c_str(), never as std::string. A formatting error gives an empty
// string.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

}  // namespace

std::string profileDirectory(const platform::Registry& registry, const platform::Folders& folders) {
    return plugin::getPath(registry, folders, "ProfileDir");
}

std::string resolveProfileName(std::string_view name, const platform::Folders& folders) {
    return model::profilePath(name, folders).string();
}

ProfileInfo readProfileInfo(const platform::IniFile& ini, const plugin::UcrSettings& working) {
    ProfileInfo p;
    // The key spellings here are the ones looked up in the file; changing one would make existing
    // profiles read as if the key were absent.
    p.profileCategory = category(ini, "Profile_Catagory");
    p.generic = ini.readBool(kSearchInfo, "Generic_Profile", true);
    p.printerCategory = category(ini, "PRN_Catagory");
    p.inkSetName = category(ini, "INK_Set");
    p.inkCategory = category(ini, "INK_Catagory");
    p.mediaCategory = category(ini, "MEDIA_Catagory");
    p.outputCategory.assign(ini.readString(kSearchInfo, "Output_Catagory", "CUSTOM"));
    // One stored value serves both axes. A profile without it, or an absent file, reads as 1 x 1
    // dpi.
    p.xResolution = p.yResolution = ini.readInteger(kPrintedSettings, "XResolution", 1);
    // UCR keys the profile lacks keep the values in use now, so the result depends on the caller's
    // working settings as well as on the file.
    p.ucrX1 = readSingle(ini, "UCR_X1", working.X1);
    p.ucrY1 = readSingle(ini, "UCR_Y1", working.Y1);
    p.ucrX2 = readSingle(ini, "UCR_X2", working.X2);
    p.ucrY2 = readSingle(ini, "UCR_Y2", working.Y2);
    p.ucrMaxInk = ini.readInteger(kPrintedSettings, "UCR_MaxInk", working.MaxInk);
    p.ucrMode = ini.readInteger(kPrintedSettings, "UCR_MODE", working.Mode);
    p.inkSet = ini.readInteger(kPrintedSettings, "Inkset", 0);
    return p;
}

ProfileInfo readProfileInfo(const fs::path& profile, const plugin::UcrSettings& working) {
    return readProfileInfo(platform::IniFile::load(profile), working);
}

// The tests form a ladder that stops at the first mismatch, so a later match never makes up for an
// earlier difference. A profile with the right ink set and resolution but another ink category
// scores 2, even if its media and output categories match. Only -1 marks a different kind of
// profile or printer; 5 is a full match.
int scoreProfile(const ProfileInfo& w, const ProfileInfo& c) {
    if (!same(w.profileCategory, c.profileCategory) || !same(w.printerCategory, c.printerCategory)) return -1;
    if (w.inkSet != c.inkSet) return 0;
    // With 300 dpi wanted, 319 is 19 away and goes on to the category tests, while 320 is 20 away
    // and stops at 1.
    if (distance(w.xResolution, c.xResolution) >= 20) return 1;   // vertical resolutions are not compared
    if (!same(w.inkCategory, c.inkCategory)) return 2;
    if (!same(w.mediaCategory, c.mediaCategory)) return 3;
    if (!same(w.outputCategory, c.outputCategory)) return 4;
    return 5;
}

// Entries come in directory order, not sorted by score. A folder that cannot be opened gives an
// empty list, and an error part way through ends the list with what was read so far.
std::vector<ListedProfile> listProfiles(const fs::path& folder, const ProfileInfo& wanted,
                                        const plugin::UcrSettings& working) {
    std::vector<ListedProfile> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!isProfileFile(*it)) continue;
        ListedProfile p;
        p.path = folder / it->path().filename();
        p.info = readProfileInfo(p.path, working);
        p.score = scoreProfile(wanted, p.info);
        out.push_back(std::move(p));
    }
    return out;
}

std::string findBestProfile(const fs::path& folder, const ProfileInfo& wanted, const plugin::UcrSettings& working) {
    std::string best;
    int bestScore = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!isProfileFile(*it)) continue;
        const fs::path path = folder / it->path().filename();
        const int score = scoreProfile(wanted, readProfileInfo(path, working));
        // The first profile file is taken whatever its score, even -1, so the result is empty only
        // when no profile file was found. After that only a strictly higher score replaces it:
        // with scores -1, 3, 3 the second file wins.
        if (best.empty() || score > bestScore) {
            best = path.string();
            bestScore = score;
        }
    }
    return best;
}

// The ink, media and output categories stay those of the current profile, as the settings supply
// only the ink set and the resolutions. The search therefore prefers profiles that resemble the
// one selected now.
ProfileInfo wantedProfile(const plugin::DriverSettings& s, const plugin::UcrSettings& working, const platform::Folders& folders) {
    ProfileInfo w = readProfileInfo(fs::path(resolveProfileName(s.ProfileName.view(), folders)), working);
    w.profileCategory.assign(kColourProfileCategory);
    w.printerCategory.assign(kPrinterCategory);
    w.inkSetName.assign(plugin::inkSetName(s.InkSet));
    w.inkSet = s.InkSet;
    w.xResolution = s.XResolution;
    w.yResolution = s.YResolution;
    return w;
}

void loadProfileAsCurrent(plugin::DriverSettings& s, plugin::UcrSettings& working, std::string_view name,
                          const platform::Folders& folders) {
    const std::string path = resolveProfileName(name, folders);
    // Must be read before the working values change below, since they are the defaults for UCR
    // keys missing from this profile.
    const ProfileInfo p = readProfileInfo(fs::path(path), working);
    s.ProfileName.assign(path);
    working.X1 = p.ucrX1;
    working.Y1 = p.ucrY1;
    working.X2 = p.ucrX2;
    working.Y2 = p.ucrY2;
    working.MaxInk = p.ucrMaxInk;
    // Copied only after the new values are in, so the settings and the working UCR agree.
    s.Ucr = working;
    s.XResolution = p.xResolution;
    s.YResolution = p.yResolution;
    s.InkSet = plugin::inkSetByName(p.inkSetName.view());
    plugin::applyPrintMode(s, p.outputCategory.view());
}

void loadProfileAsCurrent(plugin::Driver& driver, std::string_view name) {
    loadProfileAsCurrent(driver.settings, driver.colour.workingUcr, name, driver.folders());
}

bool findClosestProfile(plugin::DriverSettings& s, plugin::UcrSettings& working, const fs::path& folder,
                        const platform::Folders& folders) {
    const std::string best = findBestProfile(folder, wantedProfile(s, working, folders), working);
    if (best.empty()) {
        // Loading "no profile" would set 1 x 1 dpi and ink set 0; only the name goes.
        s.ProfileName.assign("");
        return false;
    }
    loadProfileAsCurrent(s, working, best, folders);
    // Has to follow the load, which puts the new profile's path into ProfileName; earlier it would
    // read the previous profile's GMA.
    readDefaultGma(s.ProfileName.view(), s.Gma, folders);
    return true;
}

bool findClosestProfile(plugin::Driver& driver) {
    return findClosestProfile(driver.settings, driver.colour.workingUcr,
                              profileDirectory(driver.registry(), driver.folders()), driver.folders());
}

void readDefaultGma(std::string_view name, colour::GmaRecord& rec, const platform::Folders& folders) {
    colour::readGmaRecord(platform::IniFile::load(resolveProfileName(name, folders)), kDefaultGmaSection, rec);
}

// Replaces just the default GMA section within the file's full text. A file that does not exist
// yet starts from empty text; one that exists but cannot be read throws FileError before anything
// is written.
void writeDefaultGma(std::string_view name, const colour::GmaRecord& rec, const platform::Folders& folders) {
    const fs::path path = resolveProfileName(name, folders);
    if (path.empty()) throw platform::FileError("No profile file to write the default GMA into");
    // The INI reader takes an unreadable file as empty; writing that back would lose the profile.
    std::string text;
    std::error_code ec;
    // When existence itself cannot be determined, the path is treated as existing, so the checks
    // below refuse it instead of starting from empty text.
    if (fs::exists(path, ec) || ec) {
        const auto cannotRead = [&] { return platform::FileError("Cannot read " + path.string()); };
        if (!fs::is_regular_file(path, ec)) throw cannotRead();
        std::ifstream in(path, std::ios::binary);
        if (!in) throw cannotRead();
        try {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            throw cannotRead();
        }
        if (in.bad()) throw cannotRead();
    }
    platform::writeFileAtomically(path, withGmaSection(text, kDefaultGmaSection, rec));
}

// Returns false when there is no profile file or the user does not answer Yes, and in both cases
// nothing is written. A failed write is not turned into false: the FileError from writeDefaultGma
// reaches the caller.
bool writeGmaToProfile(const plugin::DriverSettings& s, platform::Ui& ui, const platform::Folders& folders) {
    const std::string path = resolveProfileName(s.ProfileName.view(), folders);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        ui.messageDlg(kNoProfileSelected, platform::MsgType::Error, platform::mbOK);
        return false;
    }
    if (ui.messageDlg(kOverwriteDefaultGma, platform::MsgType::Confirmation, platform::mbYesNo) !=
        platform::ModalResult::Yes)
        return false;
    writeDefaultGma(path, s.Gma, folders);
    return true;
}

// The tests run from least to most serious and each overwrites the description, so the last
// failure is the one shown, while the error flag stays set. A profile with both a wrong resolution
// and a wrong category reports "Incorrect/Missing Profile".
ProfileCheck checkProfileAgainstSettings(const plugin::DriverSettings& s, const plugin::UcrSettings& working,
                                         const platform::Folders& folders) {
    const ProfileInfo p = readProfileInfo(fs::path(resolveProfileName(s.ProfileName.view(), folders)), working);
    ProfileCheck c;
    c.description = p.generic ? "Generic Profile" : "Custom Profile";
    // The tolerance is tighter than in scoreProfile: at 300 dpi a 315 dpi profile passes the
    // resolution step there but is reported here, where 310 is the highest accepted.
    if (distance(s.XResolution, p.xResolution) > 10 || distance(s.YResolution, p.yResolution) > 10) {
        c.error = true;
        c.description = format("Profile Resolution (%dx%d) does not match current: %dx%d.", p.xResolution,
                               p.yResolution, s.XResolution, s.YResolution);
    }
    if (s.InkSet != p.inkSet) {
        c.error = true;
        c.description = format("Profile is designed for a different Ink Set (%s), not %s", p.inkSetName.str().c_str(),
                               std::string(plugin::inkSetName(s.InkSet)).c_str());
    }
    if (p.profileCategory.view() != kColourProfileCategory) {
        c.error = true;
        c.description = "Incorrect/Missing Profile";
    }
    c.profileLabel = format("Profile %s (%d x %d dpi.)", p.outputCategory.str().c_str(), p.xResolution, p.yResolution);
    c.currentLabel = format("Current %d x %d dpi.", s.XResolution, s.YResolution);
    c.inkSetLabel = format("Inkset P: %d  C: %d", p.inkSet, s.InkSet);
    const std::string_view output = p.outputCategory.view();
    // Matches capitals only; any other text, including the CUSTOM default of a missing key,
    // selects the Custom button.
    c.mode = output == "DRAFT"    ? PrintModeButton::Draft
             : output == "NORMAL" ? PrintModeButton::Normal
             : output == "HIRES"  ? PrintModeButton::HiRes
                                  : PrintModeButton::Custom;
    return c;
}

// Each line is a label and a value separated by a tab; a line that starts with the tab continues
// the label above it. Missing keys show their placeholder, so the number and order of lines stay
// fixed.
std::vector<std::string> informationLines(const fs::path& profile) {
    const platform::IniFile ini = platform::IniFile::load(profile);
    auto info = [&](std::string_view key, std::string_view def) {
        return ini.readString(kProfileInfoSection, key, def);
    };
    return {
        "Desc\t" + info("Profile_Desc", "Generic"),
        "",
        "Name\t" + profile.filename().string(),
        "Ink\t" + info("Ink_Set", "CMYK ???"),
        "\t" + info("Ink_Type", "Unknown"),
        "\t" + info("Ink_Code", "?"),
        "\t" + info("Ink_Name", "?"),
        "Media\t" + info("Media_Type", "Unknown"),
        "\t" + info("Media_Desc", "?"),
        "\t" + info("Media_Name", "?"),
        "DPI\t" + info("Res", "Normal"),
        "\t" + info("DPI", "?"),
    };
}

}  // namespace quendra::profiles
