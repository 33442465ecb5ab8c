#pragma once
// The help text file of the settings dialog's "More Info..." buttons. One file is read
// two ways: as an INI file (section [topic] with Title, Key and PDF) and as plain text
// (the lines between "{" and "}" after the line "[topic]").

#include <filesystem>
#include <string>
#include <string_view>

namespace quendra::settings_ui {

inline constexpr std::string_view kHelpFileName = "Quendra_Pro.ini";
inline constexpr std::string_view kDefaultHelpFileName = "helpfile.ini";

// The file the settings dialog names when it is created: "Quendra_Pro.ini" in the data
// folder, or in the host program directory when the data folder has none.
std::filesystem::path settingsHelpFile(const std::filesystem::path& dataDir, const std::filesystem::path& hostDir);
// While no name is set: "helpfile.ini" in the host program directory.
std::filesystem::path defaultHelpFile(const std::filesystem::path& hostDir);

struct HelpTopic {
    std::string title;   // empty: the topic does not exist
    std::string key;     // the shortcut line
    std::string pdf;     // the reader's arguments; empty = no further document
    std::string text;    // the text block, lines joined with "\n"
};

// A missing or unreadable file reads as no topic at all.
HelpTopic readHelpTopic(const std::filesystem::path& file, std::string_view topic);
// The text block of a topic in the file's text; a block without "}" runs to the end.
std::string helpTextBlock(std::string_view fileText, std::string_view topic);

}  // namespace quendra::settings_ui
