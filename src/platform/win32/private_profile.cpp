// INI files that other programs of the host read, written through the system's
// private-profile functions (a file name without a folder lies in the Windows directory).
#include "platform/ini_file.h"

#include <windows.h>

#include "platform/atomic_file.h"
#include "platform/win32/win32_error.h"

namespace quendra::platform {

void writePrivateProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                               std::string_view value) {
    const std::string s(section), k(key), v(value), f = file.string();
    if (!WritePrivateProfileStringA(s.c_str(), k.c_str(), v.c_str(), f.c_str())) {
        std::string text = win32::errorText(GetLastError());
        if (!text.empty() && text.back() == '\n') text.pop_back();
        throw FileError("Cannot write " + f + ": " + text);
    }
}

}  // namespace quendra::platform
