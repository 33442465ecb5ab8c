#include "platform/ini_file.h"

namespace quendra::platform {

void writePrivateProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                               std::string_view value) {
    IniFile ini = IniFile::load(file);
    ini.writeString(section, key, value);
    ini.save();
}

}  // namespace quendra::platform
