#include "platform/ini_file.h"

namespace quendra::platform {

// The file is replaced only when the entry changes its text: a value written again as it
// stands (the plug-in's address at every start) costs no write.
void writePrivateProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                               std::string_view value) {
    IniFile ini = IniFile::load(file);
    const std::string before = ini.text();
    ini.writeString(section, key, value);
    if (ini.text() == before) return;
    ini.save();
}

}  // namespace quendra::platform
