#include "profiles/gma_editor/profile_sections.h"

#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/gma_sections.h"

namespace quendra::profiles::gma_editor {

namespace fs = std::filesystem;

// Writing is the profile library's one form (profiles/gma_sections): the section's lines
// replaced, every other byte kept, the file replaced in one rename.
std::string withGmaSection(std::string_view profileText, std::string_view section, const colour::GmaRecord& rec) {
    return profiles::withGmaSection(profileText, section, rec);
}

void writeGmaSection(const fs::path& profile, std::string_view section, const colour::GmaRecord& rec) {
    std::string text;
    std::error_code ec;
    // A record alone is no profile: a missing file is not made, and one that cannot be
    // read is not replaced by one holding only the record.
    if (!fs::exists(profile, ec)) throw platform::FileError("There is no profile " + profile.string());
    if (!platform::readFile(profile, text)) throw platform::FileError("Cannot read " + profile.string());
    platform::writeFileAtomically(profile, profiles::withGmaSection(text, section, rec));
}

// The record is read by the profile library's one reader; the editor says what it found
// in its own words.
std::string readGmaSection(const fs::path& profile, std::string_view section, colour::GmaRecord& rec) {
    std::string text;
    std::error_code ec;
    if (!fs::is_regular_file(profile, ec) || !platform::readFile(profile, text)) {
        colour::setGmaDefaults(rec);
        return "The profile " + profile.string() + " cannot be read; the GMA record has its defaults.";
    }
    const GmaRead read = profiles::readGmaSection(platform::IniFile(text), section);
    rec = read.record;
    if (!read.found) return "The profile has no section [" + std::string(section) + "]; the GMA record has its defaults.";
    using Kind = GmaFinding::Kind;
    std::vector<std::string> problems;
    std::string missing;
    for (const GmaFinding& f : read.findings) {
        // What a value that is not there, or not a number, becomes.
        const char* becomes = f.key == "GMA" ? "the global values keep their defaults"
                              : f.key.starts_with("H#") ? "read as 0"
                                                        : "default used";
        switch (f.kind) {
            case Kind::Missing: missing += (missing.empty() ? "" : ", ") + f.key; break;
            case Kind::NotANumber:
                problems.push_back(f.key + " holds \"" + f.item + "\", which is not a number (" + becomes + ")");
                break;
            case Kind::TooFewValues:
                // The missing items of a short H# list read as 0, as the driver reads them: not amiss here.
                if (f.key != "GMA") break;
                problems.push_back(f.key + " holds " + std::to_string(f.count) + " values of " + std::to_string(f.wanted) + " (" + becomes + ")");
                break;
        }
    }
    if (!missing.empty()) problems.insert(problems.begin(), "missing " + missing + " (defaults used)");
    if (problems.empty()) return "";
    std::string message = "Section [" + std::string(section) + "] of " + profile.filename().string() + ":";
    for (const std::string& p : problems) message += "\r" + p;
    return message;
}

}  // namespace quendra::profiles::gma_editor
