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

std::string readGmaSection(const fs::path& profile, std::string_view section, colour::GmaRecord& rec) {
    std::string text;
    std::error_code ec;
    const std::string where = "[" + std::string(section) + "] of " + profile.filename().string();
    if (!fs::is_regular_file(profile, ec) || !platform::readFile(profile, text)) {
        colour::setGmaDefaults(rec);
        return "The profile " + profile.string() + " cannot be read; the GMA record has its defaults.";
    }
    const platform::IniFile ini(text);
    if (!ini.sectionExists(section)) {
        colour::setGmaDefaults(rec);
        return "The profile has no section " + where.substr(0, where.find(" of ")) + "; the GMA record has its defaults.";
    }
    std::vector<std::string> problems;
    std::string missing;
    for (std::string key : {"DESC", "RI#", "M#", "GMA"})
        if (!ini.valueExists(section, key)) missing += (missing.empty() ? "" : ", ") + key;
    for (int n = 0; n < colour::kHueAnchors; ++n) {
        const std::string key = "H#" + std::to_string(n);
        if (!ini.valueExists(section, key)) {
            missing += (missing.empty() ? "" : ", ") + key;
            continue;
        }
        const auto items = platform::split(ini.readString(section, key, ""), ',');
        for (std::size_t r = 0; r < items.size() && r < 10; ++r)
            if (!platform::parseFloat(platform::trim(items[r]))) {
                problems.push_back(key + " holds \"" + platform::trim(items[r]) + "\", which is not a number (read as 0)");
                break;
            }
    }
    if (!missing.empty()) problems.insert(problems.begin(), "missing " + missing + " (defaults used)");
    try {
        colour::readGmaRecord(ini, section, rec);
    } catch (const platform::ConvertError& e) {
        problems.push_back(std::string("GMA holds a value that is not a number: ") + e.what() +
                           " (the values after it keep their defaults)");
    }
    if (problems.empty()) return "";
    std::string message = "Section " + where + ":";
    for (const std::string& p : problems) message += "\r" + p;
    return message;
}

}  // namespace quendra::profiles::gma_editor
