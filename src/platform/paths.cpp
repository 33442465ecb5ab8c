/*
 * Finds the driver's folders from environment variables first and system defaults second, and
 * checks that the default temporary folder belongs to this user alone. makePrivateFolder only
 * reports what it finds; privateTempDir turns that finding into the folder itself, a substitute or
 * an exception. Substitutes sit in one process-wide table behind a mutex, so repeated calls get
 * the same folder until it is removed at exit.
 */
#include "platform/paths.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quendra::platform {

namespace {

// A variable set to an empty string counts as unset, so callers move on to their default.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Without $HOME, the password database entry of the effective user decides; having neither throws.
std::filesystem::path homeDir() {
    if (const char* h = env("HOME")) return h;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw std::runtime_error("Cannot find the home folder of this user");
}

std::string octal(unsigned mode) {
    char b[16];
    std::snprintf(b, sizeof b, "%04o", mode);
    return b;
}

}  // namespace

// The home folder is looked up only when the variable is unusable, so an absolute value works even
// where homeDir() would throw.
std::filesystem::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* v = env(variable); v && v[0] == '/') return v;
    return homeDir() / fallbackUnderHome;
}

std::filesystem::path hostProgramDir() {
    if (const char* h = env("QUENDRA_HOME")) return h;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

std::filesystem::path windowsDir() {
    std::filesystem::path dir;
    if (const char* w = env("QUENDRA_WINDIR"))
        dir = w;
    else
        dir = xdgDir("XDG_STATE_HOME", ".local/state") / "corvane";
    std::error_code ec;
    // An existing folder is no error here; ec is set only when the folder cannot be made or
    // something else is in the way.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("Cannot create the folder " + dir.string() + ": " + ec.message());
    return dir;
}

namespace {

constexpr const char* kTempFix = "set TMPDIR to a private folder of your own";

[[noreturn]] void refuseTempDir(const std::filesystem::path& dir, const std::string& why, const std::string& fix) {
    throw std::runtime_error("The temporary folder " + dir.string() + " cannot be used: " + why + ". " + fix +
                             ", or " + kTempFix + ".");
}

// The folders made in place of one that another user holds; removed when the program ends.
struct Fallbacks {
    std::mutex mutex;
    std::map<std::filesystem::path, std::filesystem::path> byFolder;
    ~Fallbacks() {
        for (const auto& [taken, made] : byFolder) {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        }
    }
};

// Built on first use, so a run that needs no substitute has nothing to remove at exit.
Fallbacks& fallbacks() {
    static Fallbacks f;
    return f;
}

// A fresh private folder for this run beside the one another user holds, so that no
// local user can stop another one from printing by taking the name first.
std::filesystem::path fallbackTempDir(const std::filesystem::path& taken, const std::string& why) {
    Fallbacks& f = fallbacks();
    // Held until the new folder is in the table, so two threads asking for the same name cannot
    // make two folders.
    std::lock_guard lock(f.mutex);
    if (auto it = f.byFolder.find(taken); it != f.byFolder.end()) return it->second;
    // mkdtemp overwrites the six X's in this string, which afterwards holds the name of the folder
    // made.
    std::string pattern = taken.string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        refuseTempDir(taken, why + ", and no private folder could be made in its place (" + std::strerror(errno) + ")",
                      "Remove it");
    const std::filesystem::path made(pattern);
    f.byFolder.emplace(taken, made);
    std::fprintf(stderr,
                 "warning: the temporary folder %s %s; this run uses the private folder %s instead (%s to choose "
                 "one)\n",
                 taken.c_str(), why.c_str(), made.c_str(), kTempFix);
    return made;
}

}  // namespace

PrivateFolder makePrivateFolder(const std::filesystem::path& dir) {
    using State = PrivateFolder::State;
    // Making the folder first, and inspecting it only on EEXIST, leaves no gap between a check and
    // the creation. An empty result means State::Ours.
    if (::mkdir(dir.c_str(), 0700) == 0) return {};
    if (errno != EEXIST) return {State::CannotMake, errno};
    // Someone else may have made it first, to read or plant our files: it is ours only
    // when it is a real folder of ours that nobody else can enter.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return {State::CannotInspect, errno};
    // The owner is compared before the type, so another user's link or file is reported as
    // OtherUser, the one finding that privateTempDir answers with a substitute.
    if (st.st_uid != ::geteuid()) return {State::OtherUser, 0, static_cast<unsigned>(st.st_uid)};
    if (S_ISLNK(st.st_mode)) return {State::Link};
    if (!S_ISDIR(st.st_mode)) return {State::NotFolder};
    // Any group or other bit counts: 0750 & 077 is 050 and is refused, while 0700 gives 0 and
    // passes.
    if (st.st_mode & 077) return {State::OpenToOthers, 0, 0, static_cast<unsigned>(st.st_mode & 07777)};
    return {};
}

std::filesystem::path privateTempDir(const std::filesystem::path& parent) {
    using State = PrivateFolder::State;
    const auto dir = parent / ("corvane-" + std::to_string(geteuid()));
    const PrivateFolder found = makePrivateFolder(dir);
    // The cases that call refuseTempDir need no break because it never returns. Only Ours reaches
    // the return below the switch.
    switch (found.state) {
    case State::Ours: break;
    case State::CannotMake:
        refuseTempDir(dir, std::string("it cannot be made (") + std::strerror(found.error) + ")", "Check " + parent.string());
    case State::CannotInspect:
        refuseTempDir(dir, std::string("it cannot be inspected (") + std::strerror(found.error) + ")",
                      "Check " + parent.string());
    case State::OtherUser:
        return fallbackTempDir(dir, "belongs to another user (uid " + std::to_string(found.owner) + ")");
    case State::Link: refuseTempDir(dir, "it is a symbolic link, not a folder", "Remove the link");
    case State::NotFolder: refuseTempDir(dir, "it is a file, not a folder", "Remove the file");
    case State::OpenToOthers:
        refuseTempDir(dir, "it is open to other users (mode " + octal(found.mode) + ")",
                      "Make it private (chmod 700 " + dir.string() + ")");
    }
    return dir;
}

std::filesystem::path tempDir() {
    if (const char* t = env("TMPDIR")) return t;
    return privateTempDir("/tmp");
}

// An empty path stays empty, since adding a separator would turn it into the root folder.
std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace quendra::platform
