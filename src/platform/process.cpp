/*
 * Starts a program found through PATH with this process's environment and returns without waiting
 * for it to end.
 */
#include "platform/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace quendra::platform {

bool spawnDetached(const std::vector<std::string>& argv) {
    // Children started earlier that have ended are reaped here, so none lingers.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (argv.empty() || argv[0].empty()) {
        errno = EINVAL;
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns its error code, so it is copied to errno, where the empty-argument
        // case above also reports.
        errno = rc;
        return false;
    }
    return true;
}

}  // namespace quendra::platform
