#include "platform/win32/win32_error.h"

#include <windows.h>

namespace quendra::platform::win32 {

std::string errorText(std::uint32_t code) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) return "Error in FormatMessage: " + std::to_string(code) + "\n";
    std::string text(buffer, n);
    LocalFree(buffer);
    // The system's texts end with CR LF: the driver's messages take one line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text + "\n";
}

}  // namespace quendra::platform::win32
