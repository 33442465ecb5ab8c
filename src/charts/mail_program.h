#pragma once
// The part of finding the mail program both platforms share (mail_program.cpp and
// win32/mail_program.cpp hold the rest).

#include <filesystem>
#include <functional>
#include <string_view>

namespace quendra::charts {

// The folders of the PATH environment variable, split at `separator`, empty ones left
// out, in turn until `look` finds the program in one; what it found, or empty.
std::filesystem::path searchPath(char separator,
                                 const std::function<std::filesystem::path(std::string_view folder)>& look);

}  // namespace quendra::charts
