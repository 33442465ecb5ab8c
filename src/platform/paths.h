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

// A folder that must be this user's alone (the temporary folder, the table cache): made
// with mode 0700 when missing; an existing one is looked at without following a link.
// Each caller decides what a finding means (use another folder, refuse, tighten the mode).
struct PrivateFolder {
    enum class State { Ours, CannotMake, CannotInspect, OtherUser, Link, NotFolder, OpenToOthers };
    State state = State::Ours;
    int error = 0;       // the errno of CannotMake and CannotInspect
    unsigned owner = 0;  // the owner's uid (OtherUser)
    unsigned mode = 0;   // the permission bits, 07777 (OpenToOthers)
};
// Another user's folder is OtherUser whatever it is; of ours, a link, a file and a folder
// that others may enter are Link, NotFolder and OpenToOthers.
PrivateFolder makePrivateFolder(const std::filesystem::path& dir);

// An XDG base folder: $<variable> when it is an absolute path, else $HOME/<fallbackUnderHome>.
std::filesystem::path xdgDir(const char* variable, const char* fallbackUnderHome);

// A folder path as the driver stores it: with a trailing separator.
std::string withTrailingSeparator(std::string path);

}  // namespace quendra::platform
