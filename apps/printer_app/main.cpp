// quendra-printer-app: an IPP Everywhere printer application whose driver is the
// Quendra Pro plug-in. PAPPL's main loop gives the standard subcommands (server, add,
// devices, drivers, jobs, options, printers, status, submit, ...); install-unit writes
// and enables the systemd user unit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_host.h"
#include "printer.h"
#include "unit_template.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quendra::printer_app;

constexpr const char* kBaseName = "quendra-printer-app";

// A folder only this user may enter: made with mode 0700, an existing one must be ours
// and closed to others.
bool makePrivateFolder(const fs::path& folder, std::string& why) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = folder.string() + " is not a folder";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        why = folder.string() + " belongs to another user";
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        why = "cannot close " + folder.string() + " to other users: " + std::strerror(errno);
        return false;
    }
    return true;
}

// $QUENDRA_PRINTER_APP_DIR, else (as root in a snap) $SNAP_COMMON, else
// $XDG_STATE_HOME/quendra-printer-app (~/.local/state/quendra-printer-app).
fs::path privateFolderPath() {
    if (const char* d = std::getenv("QUENDRA_PRINTER_APP_DIR"); d && *d) return fs::absolute(d);
    if (const char* s = std::getenv("SNAP_COMMON"); s && *s && ::getuid() == 0) return s;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) return fs::path(x) / kBaseName;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/root") / ".local/state" / kBaseName;
}

bool isLoopbackName(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]" ||
           host.rfind("localhost.", 0) == 0;
}

// PAPPL's server-options; by default a server on the loopback address goes without TLS
// (nothing to protect there, and no certificate to make).
pappl_soptions_t serverOptions(const char* value, bool loopback) {
    pappl_soptions_t o = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
    if (!value) return loopback ? o | PAPPL_SOPTIONS_NO_TLS : o;
    const std::string text(value);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string word = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (word == "none") o = PAPPL_SOPTIONS_NONE;
        else if (word == "dnssd-host") o |= PAPPL_SOPTIONS_DNSSD_HOST;
        else if (word == "no-multi-queue") o &= ~pappl_soptions_t(PAPPL_SOPTIONS_MULTI_QUEUE);
        else if (word == "raw-socket") o |= PAPPL_SOPTIONS_RAW_SOCKET;
        else if (word == "no-web-interface") o &= ~pappl_soptions_t(PAPPL_SOPTIONS_WEB_INTERFACE);
        else if (word == "web-log") o |= PAPPL_SOPTIONS_WEB_LOG;
        else if (word == "web-network") o |= PAPPL_SOPTIONS_WEB_NETWORK;
        else if (word == "web-remote") o |= PAPPL_SOPTIONS_WEB_REMOTE;
        else if (word == "web-security") o |= PAPPL_SOPTIONS_WEB_SECURITY;
        else if (word == "web-tls") o |= PAPPL_SOPTIONS_WEB_TLS;
        else if (word == "no-tls") o |= PAPPL_SOPTIONS_NO_TLS;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return o;
}

pappl_pr_driver_t g_drivers[] = {{const_cast<char*>(kDriverName), const_cast<char*>("Talmer Quendra Pro"),
                                  const_cast<char*>("MFG:Talmer;MDL:Quendra Pro;CMD:HPGL2,RTL;"), nullptr}};

std::string g_stateFile;
// Only the server subcommand runs the system; the others (drivers, ...) just look at it.
bool g_serving = false;

// The system of this run: loopback unless told otherwise, its spool folder, state
// file and (through the environment main sets) socket in the private folder.
pappl_system_t* systemCallback(int n, cups_option_t* options, void*) {
    const fs::path& folder = privateFolder();
    pappl_loglevel_t level = PAPPL_LOGLEVEL_WARN;
    if (const char* v = cupsGetOption("log-level", n, options)) {
        const std::string s(v);
        level = s == "fatal"   ? PAPPL_LOGLEVEL_FATAL
                : s == "error" ? PAPPL_LOGLEVEL_ERROR
                : s == "info"  ? PAPPL_LOGLEVEL_INFO
                : s == "debug" ? PAPPL_LOGLEVEL_DEBUG
                               : PAPPL_LOGLEVEL_WARN;
    }
    int port = 0;
    if (const char* v = cupsGetOption("server-port", n, options)) {
        char* end = nullptr;
        const long p = std::strtol(v, &end, 10);
        if (end == v || *end || p < 0 || p > 65535) {
            std::fprintf(stderr, "%s: bad server-port \"%s\"\n", kBaseName, v);
            return nullptr;
        }
        port = static_cast<int>(p);
    }
    std::string spool;
    if (const char* v = cupsGetOption("spool-directory", n, options)) {
        spool = v;
    } else {
        spool = (folder / "spool").string();
        std::string why;
        if (!makePrivateFolder(spool, why)) {
            std::fprintf(stderr, "%s: %s\n", kBaseName, why.c_str());
            return nullptr;
        }
    }
    std::string why;
    if (!makePrivateFolder(folder / "print-files", why)) {
        std::fprintf(stderr, "%s: %s\n", kBaseName, why.c_str());
        return nullptr;
    }
    const char* logFile = cupsGetOption("log-file", n, options);
    if (!g_serving) {
        pappl_system_t* system = papplSystemCreate(PAPPL_SOPTIONS_NONE, kBaseName, 0, nullptr, spool.c_str(),
                                                   logFile ? logFile : "-", PAPPL_LOGLEVEL_ERROR, nullptr, false);
        if (system) papplSystemSetPrinterDrivers(system, 1, g_drivers, nullptr, nullptr, driverCallback, nullptr);
        return system;
    }
    // Pages in the making when an earlier run ended are of no use now.
    std::error_code ec;
    for (fs::directory_iterator it(folder / "print-files", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".prn" || it->path().filename().string().front() == '.') fs::remove(it->path(), ec);
    const char* authService = cupsGetOption("auth-service", n, options);
    const char* listen = cupsGetOption("listen-hostname", n, options);
    const std::string host = listen ? listen : "localhost";
    pappl_system_t* system = papplSystemCreate(
        serverOptions(cupsGetOption("server-options", n, options), isLoopbackName(host)), kBaseName, port,
        "_print,_universal", spool.c_str(), logFile ? logFile : "-", level, authService, false);
    if (!system) return nullptr;
    if (const char* v = cupsGetOption("admin-group", n, options)) papplSystemSetAdminGroup(system, v);

    if (const char* v = cupsGetOption("server-hostname", n, options)) papplSystemSetHostName(system, v);
    else if (isLoopbackName(host)) papplSystemSetHostName(system, "localhost");
    if (!cupsGetOption("private-server", n, options)) {
        if (!papplSystemAddListeners(system, host == "*" ? nullptr : host.c_str())) {
            std::fprintf(stderr, "%s: cannot listen on %s\n", kBaseName, host.c_str());
            papplSystemDelete(system);
            return nullptr;
        }
        if (!isLoopbackName(host) && !authService)
            papplLog(system, PAPPL_LOGLEVEL_WARN,
                     "Listening on %s without an auth-service: the driver settings page answers only local clients "
                     "(give -o auth-service=login to let others sign in).",
                     host.c_str());
    }
    papplSystemSetFooterHTML(system, "Quendra Pro printer application");
    watchEndedJobs(system);
    papplSystemSetPrinterDrivers(system, 1, g_drivers, nullptr, printerCreated, driverCallback, nullptr);
    papplSystemAddResourceCallback(system, kSettingsPath, "text/html", settingsPage, nullptr);
    papplSystemAddLink(system, "Driver Settings", kSettingsPath, PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_CONFIGURATION);

    g_stateFile = (folder / (std::string(kBaseName) + ".state")).string();
    papplSystemSetSaveCallback(system, saveState, const_cast<char*>(g_stateFile.c_str()));
    papplSystemLoadState(system, g_stateFile.c_str());
    // The settings store holds the driver's defaults: the printers show them.
    publishDefaults(system);
    return system;
}

// Runs a program (no shell) and waits for it; its exit status, or -1 when it did not start.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// install-unit [-o server-port=N] [-o enable=no]: the systemd user unit that starts the
// server when the user logs in.
int installUnit(const char*, int n, cups_option_t* options, int, char**, void*) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot find this program's own path\n", kBaseName);
        return 1;
    }
    const char* portText = cupsGetOption("server-port", n, options);
    const std::string port = portText ? portText : "8000";
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5) {
        std::fprintf(stderr, "%s: bad server-port \"%s\"\n", kBaseName, port.c_str());
        return 1;
    }
    std::string unit = kUnitTemplate;
    const auto replace = [&](const std::string& key, const std::string& value) {
        for (std::size_t at; (at = unit.find(key)) != std::string::npos;) unit.replace(at, key.size(), value);
    };
    replace("@EXEC@", self.string());
    replace("@PORT@", port);

    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const fs::path dir = (config && *config ? fs::path(config) : fs::path(home ? home : "") / ".config") / "systemd/user";
    fs::create_directories(dir, ec);
    const fs::path target = dir / (std::string(kBaseName) + ".service");
    const fs::path temp = dir / ("." + target.filename().string() + ".new");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << unit;
        out.close();
        if (!out || std::rename(temp.c_str(), target.c_str()) != 0) {
            fs::remove(temp, ec);
            std::fprintf(stderr, "%s: cannot write %s\n", kBaseName, target.c_str());
            return 1;
        }
    }
    std::printf("Wrote %s\n", target.c_str());
    const char* enable = cupsGetOption("enable", n, options);
    if (enable && (!std::strcmp(enable, "no") || !std::strcmp(enable, "false"))) {
        std::printf("Start it at login with: systemctl --user enable --now %s.service\n", kBaseName);
        return 0;
    }
    if (run({"systemctl", "--user", "daemon-reload"}) != 0 ||
        run({"systemctl", "--user", "enable", "--now", std::string(kBaseName) + ".service"}) != 0) {
        std::fprintf(stderr, "%s: systemctl could not enable the unit; run: systemctl --user enable --now %s.service\n",
                     kBaseName, kBaseName);
        return 1;
    }
    std::printf("Enabled: the printer application starts when you log in\n");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The server shows no windows: the driver's messages go to the log.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    const fs::path folder = privateFolderPath();
    std::string why;
    if (!makePrivateFolder(folder, why)) {
        std::fprintf(stderr, "%s: %s\n", kBaseName, why.c_str());
        return 1;
    }
    setPrivateFolder(folder);
    // PAPPL puts the server's socket in $SNAP_COMMON for root and in the temporary folder
    // for other users: both point into the private folder, for the server and its clients.
    if (::getuid() == 0) ::setenv("SNAP_COMMON", folder.c_str(), 1);
    else ::setenv("TMPDIR", folder.c_str(), 1);
    g_serving = argc > 1 && std::strcmp(argv[1], "server") == 0;
    return papplMainloop(argc, argv, "2.0.0", nullptr, 1, g_drivers, nullptr, driverCallback, "install-unit",
                         installUnit, systemCallback, nullptr, nullptr);
}
