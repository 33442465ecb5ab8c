#pragma once
// The system's text for a Windows error code (FormatMessage), shared by the Windows
// forms of the platform layer.

#include <cstdint>
#include <string>

namespace quendra::platform::win32 {

// The message text of the code as the system gives it, ending with its line break;
// "Error in FormatMessage: " and the code when the system has no text for it.
std::string errorText(std::uint32_t code);

}  // namespace quendra::platform::win32
