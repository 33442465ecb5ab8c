/*
 * Locates the settings dialog's help file and reads one topic from it. readHelpTopic loads the
 * file once and uses that text twice: the INI reader takes the title, key and document from it,
 * and helpTextBlock scans it line by line for the free text. Nothing is cached, so each call reads
 * the file again.
 */
#include "settings_ui/help_file.h"

#include <fstream>
#include <sstream>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::settings_ui {

std::filesystem::path settingsHelpFile(const std::filesystem::path& dataDir, const std::filesystem::path& hostDir) {
    std::error_code ec;
    const auto inData = dataDir / std::string(kHelpFileName);
    // An empty folder is ruled out first, since the bare name would be looked up in the current
    // directory; the error code keeps a failed check from throwing.
    if (!dataDir.empty() && std::filesystem::is_regular_file(inData, ec)) return inData;
    return hostDir / std::string(kHelpFileName);
}

std::filesystem::path defaultHelpFile(const std::filesystem::path& hostDir) {
    return hostDir / std::string(kDefaultHelpFileName);
}

std::string helpTextBlock(std::string_view text, std::string_view topic) {
    const std::string heading = "[" + std::string(topic) + "]";
    enum { Heading, Brace, Block } state = Heading;
    std::string block;
    bool first = true;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (state == Heading) {
            if (platform::equalsIgnoreCase(line, heading)) state = Brace;
        } else if (state == Brace) {
            if (line == "{") state = Block;
        } else {
            if (line == "}") break;
            // A flag and not block.empty(), so that a blank first line keeps its line break: the
            // lines "" and "a" give "\na".
            if (!first) block += '\n';
            block += line;
            first = false;
        }
    }
    return block;
}

HelpTopic readHelpTopic(const std::filesystem::path& file, std::string_view topic) {
    HelpTopic t;
    std::ifstream in(file, std::ios::binary);
    if (!in) return t;
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const platform::IniFile ini(text);
    t.title = ini.readString(topic, "Title", "");
    if (t.title.empty()) return t;
    t.key = ini.readString(topic, "Key", "");
    t.pdf = ini.readString(topic, "PDF", "");
    t.text = helpTextBlock(text, topic);
    return t;
}

}  // namespace quendra::settings_ui
