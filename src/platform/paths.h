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

// The per-user temporary folder: $TMPDIR, else /tmp/corvane-<uid>, created with mode 0700.
// When another user holds that name, this run uses a fresh private folder beside it
// (mkdtemp, removed at exit) and says so on standard error; a link, a file or a folder
// of ours that is open to others is refused (std::runtime_error naming the folder, the
// reason and the fix).
std::filesystem::path tempDir();
// The same checks for <parent>/corvane-<uid> (tempDir() uses /tmp); for tests.
std::filesystem::path privateTempDir(const std::filesystem::path& parent);

// An XDG base folder: $<variable> when it is an absolute path, else $HOME/<fallbackUnderHome>.
std::filesystem::path xdgDir(const char* variable, const char* fallbackUnderHome);

// A folder path as the driver stores it: with a trailing separator.
std::string withTrailingSeparator(std::string path);

}  // namespace quendra::platform
