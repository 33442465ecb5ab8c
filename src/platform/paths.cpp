#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quendra::platform {

namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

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
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("Cannot create the folder " + dir.string() + ": " + ec.message());
    return dir;
}

std::filesystem::path privateTempDir(const std::filesystem::path& parent) {
    const uid_t uid = geteuid();
    const auto dir = parent / ("corvane-" + std::to_string(uid));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    if (errno != EEXIST)
        throw std::runtime_error("Cannot create the temporary folder " + dir.string() + ": " + std::strerror(errno));
    // Someone else may have made it first, to read or plant our files: use it only when
    // it is a real folder of ours that nobody else can enter.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw std::runtime_error("Cannot inspect the temporary folder " + dir.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw std::runtime_error("The temporary folder " + dir.string() + " is not a folder (a link or a file is in its place)");
    if (st.st_uid != uid)
        throw std::runtime_error("The temporary folder " + dir.string() + " belongs to another user (uid " +
                                 std::to_string(st.st_uid) + ")");
    if (st.st_mode & 077)
        throw std::runtime_error("The temporary folder " + dir.string() + " is open to other users (mode " +
                                 octal(st.st_mode & 07777) + ")");
    return dir;
}

std::filesystem::path tempDir() {
    if (const char* t = env("TMPDIR")) return t;
    return privateTempDir("/tmp");
}

std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

}  // namespace quendra::platform
