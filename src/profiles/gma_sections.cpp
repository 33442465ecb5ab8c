/*
 * Reads and writes gamut-mapping records as sections of INI text, in profiles and in separate
 * settings files. Reading checks the stored keys and collects findings, then lets the colour code
 * fill the record regardless. Writing a profile goes through withGmaSection, which cuts the text
 * into lines, passes one section through an IniFile and joins the other lines back unchanged. The
 * new text is complete before the file is replaced.
 */
#include "profiles/gma_sections.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/profile_info.h"

namespace quendra::profiles {

namespace fs = std::filesystem;

namespace {

// The numbers a GMA list and an H# list must hold. listFinding checks this many items and ignores
// those beyond.
constexpr int kGlobalCount = 6;
constexpr int kAnchorValues = 10;

bool isNumber(std::string_view item) {
    const auto v = platform::parseFloat(platform::trim(item));
    // A value that parses but is infinite or not a number is refused too.
    return v && std::isfinite(*v);
}

// What is amiss in a stored list of numbers: nothing when it holds at least `wanted` numbers.
std::optional<GmaFinding> listFinding(const platform::IniFile& ini, std::string_view section, const std::string& key,
                                      int wanted) {
    const auto items = platform::split(ini.readString(section, key, ""), ',');
    // One finding is reported per list, and a bad item comes before a short count: "1,x" with six
    // wanted reports 'x', while "1,2" reports 2 values of 6.
    for (int i = 0; i < static_cast<int>(items.size()) && i < wanted; ++i)
        if (!isNumber(items[i])) return GmaFinding{GmaFinding::Kind::NotANumber, key, platform::trim(items[i]), 0, 0};
    if (static_cast<int>(items.size()) < wanted)
        return GmaFinding{GmaFinding::Kind::TooFewValues, key, "", static_cast<int>(items.size()), wanted};
    return std::nullopt;
}

std::string readWhole(const fs::path& path) {
    std::error_code ec;
    std::string text;
    // The error_code form returns false instead of throwing, so a missing file or a folder ends in
    // the same FileError as a failed read.
    if (!fs::is_regular_file(path, ec) || !platform::readFile(path, text))
        throw platform::FileError("Cannot read " + path.string());
    return text;
}

// Lines of a text with their line breaks.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The pieces are views into the text, which must outlive them. Joined in order they give it
    // back exactly, and withGmaSection depends on that.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return lines;
}

// The section a header line names, or nullopt for any other line.
std::optional<std::string> headerName(std::string_view line) {
    const std::string t = platform::trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const std::size_t close = t.find(']');
    // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
    // name: "[ GMA_1 ] x" and "[GMA_1" both give "GMA_1".
    return platform::trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

std::string withLineEnds(std::string_view crlfText, std::string_view eol) {
    if (eol == "\r\n") return std::string(crlfText);
    std::string out;
    for (std::size_t i = 0; i < crlfText.size(); ++i) {
        // Drops a carriage return just before a line feed; one standing alone is kept.
        if (crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') continue;
        out += crlfText[i];
    }
    return out;
}

}  // namespace

std::string gmaSectionName(int n) {
    if (n < 0 || n >= kGmaSectionCount) throw std::out_of_range("GMA section numbers run from 0 to 20");
    return "GMA_" + std::to_string(n);
}

std::string describeFinding(const GmaFinding& f) {
    switch (f.kind) {
        case GmaFinding::Kind::Missing: return f.key + " missing";
        case GmaFinding::Kind::NotANumber: return f.key + ": '" + f.item + "' is not a number";
        case GmaFinding::Kind::TooFewValues:
            return f.key + " has " + std::to_string(f.count) + " values, " + std::to_string(f.wanted) + " expected";
    }
    return f.key;
}

GmaRead readGmaSection(const platform::IniFile& ini, std::string_view section) {
    GmaRead read;
    const auto found = [&](GmaFinding f) {
        // The description must be made first, because the next line moves the finding away. Adding
        // to both lists here keeps them in step.
        read.problems.push_back(describeFinding(f));
        read.findings.push_back(std::move(f));
    };
    read.found = ini.sectionExists(section);
    if (!read.found) {
        // A missing section gives a record of defaults and a single finding, not one per key.
        colour::setGmaDefaults(read.record);
        found({GmaFinding::Kind::Missing, "[" + std::string(section) + "]", "", 0, 0});
        return read;
    }
    // Returns true for an absent key so that the caller skips the value checks and the key is not
    // reported twice.
    auto missing = [&](const std::string& key) {
        if (ini.valueExists(section, key)) return false;
        found({GmaFinding::Kind::Missing, key, "", 0, 0});
        return true;
    };
    missing("DESC");
    for (const char* key : {"RI#", "M#"})
        if (!missing(key) && !isNumber(ini.readString(section, key, "")))
            found({GmaFinding::Kind::NotANumber, key, platform::trim(ini.readString(section, key, "")), 0, 0});
    if (!missing("GMA"))
        if (auto f = listFinding(ini, section, "GMA", kGlobalCount)) found(std::move(*f));
    for (int n = 0; n < colour::kHueAnchors; ++n) {
        const std::string key = "H#" + std::to_string(n);
        if (missing(key)) continue;
        if (auto f = listFinding(ini, section, key, kAnchorValues)) found(std::move(*f));
    }
    // The findings do not stop the reading; the record is filled from whatever the section holds.
    colour::readGmaRecord(ini, section, read.record);
    return read;
}

GmaRead readProfileGma(const fs::path& profile, int n) {
    const platform::IniFile ini(readWhole(profile));
    return readGmaSection(ini, gmaSectionName(n));
}

std::vector<GmaSectionEntry> listProfileGma(const fs::path& profile) {
    const platform::IniFile ini(readWhole(profile));
    std::vector<GmaSectionEntry> list;
    for (int n = 0; n < kGmaSectionCount; ++n) {
        const std::string s = gmaSectionName(n);
        // Absent numbers are skipped, so a place in the list is not the section number; the entry
        // carries that itself.
        if (!ini.sectionExists(s)) continue;
        list.push_back({n, ini.readString(s, "DESC", ""), ini.readInteger(s, "RI#", -1)});
    }
    return list;
}

std::string withGmaSection(std::string_view text, std::string_view section, const colour::GmaRecord& rec) {
    std::string_view bom;
    // The byte order mark is set aside because a header on the first line would otherwise not
    // begin with '[' and would be missed. It goes back in front of the result.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        bom = text.substr(0, 3);
        text.remove_prefix(3);
    }
    // Line feeds alone are used when the text has some and no CRLF pair. Mixed line ends, or none
    // at all, give CRLF for the written section.
    const std::string_view eol =
        text.find("\r\n") != std::string_view::npos || text.find('\n') == std::string_view::npos ? "\r\n" : "\n";
    const std::vector<std::string_view> lines = linesOf(text);
    const std::string wanted = platform::toLower(section);

    std::size_t header = lines.size();
    // Names are compared without regard to case, and the first match is replaced; a later section
    // of the same name stays as it is.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (auto name = headerName(lines[i]); name && platform::toLower(*name) == wanted) {
            header = i;
            break;
        }
    std::string out(bom);
    if (header == lines.size()) {
        // A new section at the end, after a blank line.
        out += text;
        // An unfinished last line is ended first, then a blank line is added unless the text
        // already ends with one: "a=1" gets two line ends, "a=1" with its line end gets one.
        if (!text.empty() && text.back() != '\n') out += eol;
        if (!lines.empty() && !platform::trim(lines.back()).empty()) out += eol;
        platform::IniFile block;
        colour::writeGmaRecord(block, section, rec);
        return out + withLineEnds(block.text(), eol);
    }
    std::size_t end = header + 1;
    while (end < lines.size() && !headerName(lines[end])) ++end;

    std::string blockText;
    for (std::size_t i = header; i < end; ++i) blockText += lines[i];
    const bool lastLineOpen = end == lines.size() && !blockText.empty() && blockText.back() != '\n';
    // The IniFile sees this section alone, so its formatting cannot touch the rest of the file.
    // Keys already there are loaded before the record is written over them.
    platform::IniFile block(blockText);
    colour::writeGmaRecord(block, section, rec);
    std::string written = withLineEnds(block.text(), eol);
    // This relies on block.text() ending with a line break, which is cut off again.
    if (lastLineOpen) written.resize(written.size() - eol.size());   // the file ended without a line break

    for (std::size_t i = 0; i < header; ++i) out += lines[i];
    out += written;
    for (std::size_t i = end; i < lines.size(); ++i) out += lines[i];
    return out;
}

void writeProfileGma(const fs::path& profile, int n, const colour::GmaRecord& rec) {
    // The name is formed before the file is read, so a number out of range throws before any file
    // access.
    const std::string section = gmaSectionName(n);
    platform::writeFileAtomically(profile, withGmaSection(readWhole(profile), section, rec));
}

void writeProfileDefaultGma(const fs::path& profile, const colour::GmaRecord& rec) {
    // The second replacement works on the result of the first. Both sections reach the file
    // together, and a failure cannot leave one updated without the other.
    const std::string text = withGmaSection(readWhole(profile), gmaSectionName(0), rec);
    platform::writeFileAtomically(profile, withGmaSection(text, kDefaultGmaSection, rec));
}

GmaFile readGmaFile(const fs::path& file) {
    const platform::IniFile ini(readWhole(file));
    GmaFile f;
    f.profileName = ini.readString(kGmaWindowsSection, "PROFILENAME", "");
    f.count = ini.readInteger(kGmaWindowsSection, "COUNT", 0);
    // The count is tested but not used to read further entries; whatever it says, one section is
    // read.
    if (f.count <= 0) throw platform::FileError(std::string(kNoGmaData));
    f.entry = readGmaSection(ini, kGmaFileSection);
    return f;
}

void writeGmaFile(const fs::path& file, std::string_view profileFileName, const colour::GmaRecord& rec) {
    // Starts from an empty IniFile, so nothing of an existing settings file is carried over,
    // unlike writing to a profile.
    platform::IniFile ini;
    ini.writeString(kGmaWindowsSection, "PROFILENAME", profileFileName);
    ini.writeInteger(kGmaWindowsSection, "COUNT", 1);
    colour::writeGmaRecord(ini, kGmaFileSection, rec);
    platform::writeFileAtomically(file, ini.text());
}

}  // namespace quendra::profiles
