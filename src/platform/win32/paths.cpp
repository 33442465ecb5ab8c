// The driver's folders on Windows: the host program's folder, the Windows directory
// and the user's temporary folder, as the system names them. QUENDRA_HOME and
// QUENDRA_WINDIR stand in for the first two in tests, as on Linux.
#include "platform/paths.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quendra::platform {

namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

}  // namespace

std::filesystem::path hostProgramDir() {
    if (const char* h = env("QUENDRA_HOME")) return h;
    char path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::filesystem::current_path();
    return std::filesystem::path(std::string(path, n)).parent_path();
}

std::filesystem::path windowsDir() {
    if (const char* w = env("QUENDRA_WINDIR")) {
        std::filesystem::path dir = w;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) throw std::runtime_error("Cannot create the folder " + dir.string() + ": " + ec.message());
        return dir;
    }
    char path[MAX_PATH * 2];
    const UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path) throw std::runtime_error("The Windows directory is unknown");
    return std::string(path, n);
}

// The user's own temporary folder (the profile's Temp): Windows keeps it private.
std::filesystem::path privateTempDir(const std::filesystem::path& parent) { return parent; }

std::filesystem::path tempDir() {
    char path[MAX_PATH * 2];
    const DWORD n = GetTempPathA(sizeof path, path);
    if (n == 0 || n >= sizeof path) throw std::runtime_error("The temporary folder is unknown");
    std::string dir(path, n);
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

std::filesystem::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (const char* v = env(variable)) return v;
    const char* home = env("USERPROFILE");
    return std::filesystem::path(home ? home : ".") / fallbackUnderHome;
}

std::string withTrailingSeparator(std::string path) {
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path;
}

}  // namespace quendra::platform
