// Finding and starting the mail program on Linux: PATH's absolute folders, an executable
// regular file, and a detached grandchild started with an argument vector.
#include "charts/upload_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "charts/mail_program.h"

extern char** environ;

namespace quendra::charts {

std::filesystem::path findInPath(std::string_view program) {
    if (program.empty() || program.find('/') != std::string_view::npos) return {};
    return searchPath(':', [program](std::string_view folder) -> std::filesystem::path {
        if (folder.front() != '/') return {};
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        return {};
    });
}

bool spawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program runs as a grandchild: the child exits at once and is reaped here, so
    // nothing is left waiting for the mail program and no zombie stays behind. A pipe
    // closed on exec tells whether the program could be started.
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    if (child == 0) {
        ::close(status[0]);
        if (::fork() == 0) {
            ::setsid();
            ::execve(args[0], args.data(), environ);
            const int err = errno;
            [[maybe_unused]] const auto n = ::write(status[1], &err, sizeof err);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(status[1]);
    int childStatus = 0;
    while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = ::read(status[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(status[0]);
    return WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && n == 0;
}

}  // namespace quendra::charts
