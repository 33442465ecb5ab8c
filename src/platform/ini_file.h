#pragma once
// INI files with the semantics of the Windows private-profile functions, without
// a size limit: sections and keys are matched case-insensitively, the first
// match wins, a missing file, section or key gives the default, and writing keeps
// every other line (comments, blank lines, unknown entries) where it was.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::platform {

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text);            // parses LF or CRLF text, skips a UTF-8 BOM

    // Reads the file; a missing or unreadable file reads as empty. The path is kept for save().
    static IniFile load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;                        // in file order, first spelling
    std::vector<std::string> keys(std::string_view section) const;    // in file order

    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    // Integer as the Windows readers take it (decimal, or hexadecimal with "$" or "0x"); else def.
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // Floating point with a period; a missing or empty value, or text that is not a number, gives def.
    double readFloat(std::string_view section, std::string_view key, double def) const;
    // Integer value <> 0; missing gives def.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);   // "1" / "0"
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

    std::string text() const;                       // the file as it would be saved (CRLF line ends)
    void save() const;                              // to path(); atomic; throws FileError
    void saveAs(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string raw;        // the line as read, without its line break
        std::string section;    // for a section header: its name
        std::string key;        // for an entry: its key (trimmed); empty for other lines
        std::string value;      // for an entry: its value (trimmed)
        enum Kind { Other, Section, Entry } kind = Other;
    };
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static Line parseLine(std::string raw);
    std::size_t findSection(std::string_view section) const;                  // header line, or npos
    std::size_t sectionEnd(std::size_t header) const;                         // the next header, or the end
    std::size_t findKey(std::size_t header, std::string_view key) const;      // entry line, or npos
    const Line* findEntry(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
    std::filesystem::path path_;
    bool bom_ = false;          // the file started with a UTF-8 byte-order mark; kept when saved
};

// One-shot write of a single entry, as WritePrivateProfileString does (creates the file when missing).
void writePrivateProfileString(const std::filesystem::path& file, std::string_view section,
                               std::string_view key, std::string_view value);

}  // namespace quendra::platform
