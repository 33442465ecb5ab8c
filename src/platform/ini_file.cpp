/*
 * Holds an INI text as a list of lines, each with its raw text and the parts parsed from it, so
 * that text() gives back untouched lines as they were read, apart from their line ends. Lookups go
 * through findSection, which yields a header's index, and findKey, which searches from there to
 * sectionEnd; reading, writing and deleting build on both. Names are compared without regard to
 * case, and the first match wins. Edits stay in memory until save or saveAs writes the whole text.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace quendra::platform {

namespace {

// A line break inside a written name or value would start a new line of the file
// (a new key or section read back later), so it is written as a blank.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace

// Parses a trimmed copy and keeps the original in raw, so " Size = 10" yields key "Size" and value
// "10" while its blanks survive in text(). A line that is neither header nor entry keeps the kind
// a new Line starts with.
IniFile::Line IniFile::parseLine(std::string raw) {
    Line line;
    const std::string t = trim(raw);
    if (!t.empty() && t[0] == '[') {
        const std::size_t close = t.find(']');
        line.kind = Line::Section;
        // For "[Main] x" the bracket is at 5, so four characters from index 1 give "Main"; without
        // a closing bracket the rest of the line is the name.
        line.section = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!t.empty() && t[0] != ';') {
        const std::size_t eq = t.find('=');
        // Only the first equals sign splits, so "a=b=c" has the value "b=c"; a line starting with
        // one has no key and is no entry.
        if (eq != std::string::npos && eq > 0) {
            line.kind = Line::Entry;
            line.key = trim(std::string_view(t).substr(0, eq));
            line.value = trim(std::string_view(t).substr(eq + 1));
            if (line.key.empty()) line.kind = Line::Other;
        }
    }
    line.raw = std::move(raw);
    return line;
}

IniFile::IniFile(std::string_view text) {
    // The mark has to go before parsing, or a header on the first line would not start with '[';
    // bom_ lets text() put it back.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        bom_ = true;
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view l = text.substr(0, nl);
        // Without a further newline the remainder is the last line and everything is consumed; a
        // final newline adds no empty line.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // text() appends its own CR LF, so a CR kept here would be doubled.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines_.push_back(parseLine(std::string(l)));
    }
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::string text;
    // When readFile reports failure the result is an empty file that still gets the path, so a
    // later save() writes there.
    IniFile ini = readFile(path, text) ? IniFile(text) : IniFile();
    ini.path_ = path;
    return ini;
}

std::size_t IniFile::findSection(std::string_view section) const {
    const std::string name = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == Line::Section && equalsIgnoreCase(lines_[i].section, name)) return i;
    return npos;
}

// Index just past the section's last line: the next header, or lines_.size() for the last section.
std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

// The header must be a real index; callers rule out npos first.
std::size_t IniFile::findKey(std::size_t header, std::string_view key) const {
    const std::string name = trim(key);
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Line::Entry && equalsIgnoreCase(lines_[i].key, name)) return i;
    return npos;
}

// The pointer refers into lines_, so it must not be kept across an insertion or erasure.
const IniFile::Line* IniFile::findEntry(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == npos) return nullptr;
    const std::size_t i = findKey(header, key);
    return i == npos ? nullptr : &lines_[i];
}

bool IniFile::sectionExists(std::string_view section) const { return findSection(section) != npos; }

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const Line& l : lines_) {
        if (l.kind != Line::Section) continue;
        bool seen = false;
        for (const std::string& s : out) seen = seen || equalsIgnoreCase(s, l.section);
        if (!seen) out.push_back(l.section);
    }
    return out;
}

// Lists the first copy of the section only, as the lookups do; a repeated key appears once, in its
// first spelling.
std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const std::size_t header = findSection(section);
    if (header == npos) return out;
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Line::Entry) continue;
        bool seen = false;
        for (const std::string& k : out) seen = seen || equalsIgnoreCase(k, lines_[i].key);
        if (!seen) out.push_back(lines_[i].key);
    }
    return out;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const Line* l = findEntry(section, key);
    return l ? l->value : std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const Line* l = findEntry(section, key);
    if (!l) return def;
    // A value that does not parse counts as missing and gives def.
    return parseInt(l->value).value_or(def);
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    const Line* l = findEntry(section, key);
    if (!l) return def;
    return parseFloat(l->value).value_or(def);
}

// Any non-zero number is true; def passes through as 1 or 0, so it also covers text that is not a
// number.
bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Line breaks become blanks before trimming, so one at either end disappears altogether.
    const std::string sec = trim(oneLine(section));
    const std::string k = trim(oneLine(key));
    const std::string v = trim(oneLine(value));
    std::size_t header = findSection(sec);
    if (header == npos) {
        // A new section goes at the end, after a blank line.
        if (!lines_.empty() && !trim(lines_.back().raw).empty()) lines_.push_back(parseLine(""));
        lines_.push_back(parseLine("[" + sec + "]"));
        lines_.push_back(parseLine(k + "=" + v));
        return;
    }
    if (const std::size_t i = findKey(header, k); i != npos) {
        lines_[i] = parseLine(lines_[i].key + "=" + v);   // keeps the stored spelling of the key
        return;
    }
    // A new key follows the last entry of its section (or the header), so comments
    // and blank lines that introduce the next section stay with it.
    std::size_t at = header + 1;
    const std::size_t end = sectionEnd(header);
    // With the header at 0, entries at 1 and 2 and a blank line at 3, the new key goes in at 3.
    for (std::size_t i = header + 1; i < end; ++i)
        if (lines_[i].kind == Line::Entry) at = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), parseLine(k + "=" + v));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::eraseSection(std::string_view section) {
    // Every copy of the section goes, so that a later duplicate does not show through.
    for (std::size_t header = findSection(section); header != npos; header = findSection(section))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
}

// Removes every copy of the key within the first matching section, searching afresh because each
// erasure shifts the indices.
void IniFile::deleteKey(std::string_view section, std::string_view key) {
    const std::size_t header = findSection(section);
    if (header == npos) return;
    for (std::size_t i = findKey(header, key); i != npos; i = findKey(header, key))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Every line ends in CR LF, including the last, whatever the input used.
std::string IniFile::text() const {
    std::string out;
    if (bom_) out = "\xEF\xBB\xBF";
    for (const Line& l : lines_) {
        out += l.raw;
        out += "\r\n";
    }
    return out;
}

void IniFile::save() const {
    if (path_.empty()) throw FileError("Cannot write an INI file without a name");
    saveAs(path_);
}

// Leaves path_ alone, so a later save() still writes to the earlier path.
void IniFile::saveAs(const std::filesystem::path& path) const { writeFileAtomically(path, text()); }

}  // namespace quendra::platform
