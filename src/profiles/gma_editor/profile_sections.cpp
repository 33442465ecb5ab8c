#include "profiles/gma_editor/profile_sections.h"

#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::profiles::gma_editor {

namespace fs = std::filesystem;

namespace {

struct Span {
    std::size_t begin = std::string_view::npos, end = std::string_view::npos;
};

// Is this line (without its line end) the header of the section?
bool isHeader(std::string_view line, std::string_view section) {
    const std::string t = platform::trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const std::size_t close = t.find(']');
    return close != std::string::npos &&
           platform::equalsIgnoreCase(platform::trim(std::string_view(t).substr(1, close - 1)), platform::trim(section));
}

bool isAnyHeader(std::string_view line) {
    const std::string t = platform::trim(line);
    return !t.empty() && t.front() == '[';
}

// The bytes of the first copy of the section: its header line up to the next header.
Span sectionSpan(std::string_view text, std::size_t from, std::string_view section) {
    Span s;
    for (std::size_t at = from; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view line = text.substr(at, next - at);
        if (s.begin == std::string_view::npos) {
            if (isHeader(line, section)) s.begin = at;
        } else if (isAnyHeader(line)) {
            s.end = at;
            return s;
        }
        at = next;
    }
    if (s.begin != std::string_view::npos) s.end = text.size();
    return s;
}

std::string withLineEnds(std::string crlf, std::string_view eol) {
    if (eol == "\r\n") return crlf;
    std::string out;
    out.reserve(crlf.size());
    for (std::size_t i = 0; i < crlf.size(); ++i)
        if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) out += crlf[i];
    return out;
}

}  // namespace

std::string withGmaSection(std::string_view text, std::string_view section, const colour::GmaRecord& rec) {
    const std::size_t bodyStart = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // New lines take the profile's own line ends (ours are CR LF).
    const std::string_view eol = text.find('\n') == std::string_view::npos || text.find("\r\n") != std::string_view::npos
                                     ? std::string_view("\r\n")
                                     : std::string_view("\n");
    const Span s = sectionSpan(text, bodyStart, section);
    std::string_view old;
    if (s.begin != std::string_view::npos) old = text.substr(s.begin, s.end - s.begin);
    platform::IniFile part(old);
    colour::writeGmaRecord(part, section, rec);
    const std::string body = withLineEnds(part.text(), eol);
    if (s.begin == std::string_view::npos) {
        std::string out(text);
        if (!out.empty() && out.back() != '\n') out += eol;
        return out + body;
    }
    return std::string(text.substr(0, s.begin)) + body + std::string(text.substr(s.end));
}

void writeGmaSection(const fs::path& profile, std::string_view section, const colour::GmaRecord& rec) {
    std::string text;
    std::error_code ec;
    // A record alone is no profile: a missing file is not made, and one that cannot be
    // read is not replaced by one holding only the record.
    if (!fs::exists(profile, ec)) throw platform::FileError("There is no profile " + profile.string());
    if (!platform::readFile(profile, text)) throw platform::FileError("Cannot read " + profile.string());
    platform::writeFileAtomically(profile, withGmaSection(text, section, rec));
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
