#pragma once
// Where the driver finds its folders on this system.

#include <filesystem>
#include <string>

namespace quendra::platform {

// The host program directory: $QUENDRA_HOME, else the folder of the running executable.
std::filesystem::path hostProgramDir();

// The "Windows directory" (CORVANELOG.INI): $QUENDRA_WINDIR, else $XDG_STATE_HOME/corvane
// (default ~/.local/state/corvane). Created when missing.
std::filesystem::path windowsDir();

// The per-user temporary folder: $TMPDIR, else /tmp/corvane-<uid>, created with mode 0700;
// a folder that exists but belongs to another user or is open to others is refused
// (std::runtime_error).
std::filesystem::path tempDir();

// A folder path as the driver stores it: with a trailing separator.
std::string withTrailingSeparator(std::string path);

}  // namespace quendra::platform
