/*
 * Runs the quendra program in a child process and gathers what it did into a CliResult. Arguments,
 * environment and standard input are made ready before the fork, so that the child has only to
 * redirect, set its limits and exec. The parent then polls both output streams until they end or
 * the time is up, sends the requested signals on the way, and reaps the child last. privateFolders
 * supplies an environment that points a run at folders below one root.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

extern char** environ;

namespace quendra::test {

CliResult runQuendra(std::vector<std::string> args, const CliRun& how) {
    args.insert(args.begin(), how.program.empty() ? std::string(QUENDRA_CLI_PATH) : how.program);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Inherited variables that how.env sets are left out here, so that the block holds such a
        // name once, with the new value.
        if (!how.env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [k, v] : how.env) envText.push_back(k + "=" + v);
    // These point into the strings of args and envText, which must not grow or move until the
    // exec.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : envText) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // Standard input from an unnamed file, so that the program may read it at its own pace;
    // or a pseudo-terminal for standard input and error.
    int in = -1, master = -1, slave = -1;
    if (how.terminal) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 100;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        in = slave;
        if (!how.input.empty() &&
            write(master, how.input.data(), how.input.size()) != static_cast<ssize_t>(how.input.size()))
            throw std::runtime_error("cannot type at the terminal");
    } else if (how.input.empty()) {
        in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (std::FILE* f = std::tmpfile()) {
        in = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
        std::fclose(f);
        if (in >= 0 && (write(in, how.input.data(), how.input.size()) != static_cast<ssize_t>(how.input.size()) ||
                        lseek(in, 0, SEEK_SET) != 0)) {
            close(in);
            in = -1;
        }
    }
    if (in < 0) throw std::runtime_error("no standard input for quendra");

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        if (how.terminal) {
            // A new session has no controlling terminal yet, which TIOCSCTTY needs to take the
            // slave as one.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        }
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(how.terminal ? slave : errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
        signal(SIGINT, SIG_DFL);  // a test runner in the background may ignore it
        if (how.fileSizeLimit >= 0) {
            const rlimit size{static_cast<rlim_t>(how.fileSizeLimit), static_cast<rlim_t>(how.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        if (how.addressSpaceLimit >= 0) {
            const rlimit space{static_cast<rlim_t>(how.addressSpaceLimit), static_cast<rlim_t>(how.addressSpaceLimit)};
            setrlimit(RLIMIT_AS, &space);
        }
        if (how.limitWrites) {
            // Ignoring SIGXFSZ survives the exec and turns a write beyond the limit into a failed
            // call instead of a killed program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go, or the streams would not end when the program
    // exits.
    close(in);
    close(outPipe[1]);
    close(errPipe[1]);
    if (how.terminal) {
        close(errPipe[0]);
        // The master takes the place of the error pipe, so the loop below reads the terminal into
        // r.err.
        errPipe[0] = master;
    }
    CliResult r;
    bool interrupted = how.interruptAt.empty();
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(how.timeoutSeconds);
    bool killed = false;
    for (int open = 2; open > 0;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 && !killed) {
            // A program still waiting for an answer nobody gives.
            kill(pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, killed ? 1000 : static_cast<int>(std::min<long long>(left, 1000))) < 0) break;
        // After the kill, one quiet second ends the loop even if a descendant of the program still
        // holds a stream open.
        if (killed && !(fds[0].revents | fds[1].revents)) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<std::size_t>(n));
            } else {
                // End of file, or a read error such as EIO from a terminal whose other side is
                // closed. poll skips a descriptor of -1.
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
        // The whole text so far is searched, so a prompt split over two reads is still found.
        if (!interrupted && r.err.find(how.interruptAt) != std::string::npos) {
            for (int i = 0; i < how.interruptCount; ++i) {
                if (i > 0) usleep(100000);
                kill(pid, how.interruptSignal);
            }
            interrupted = true;
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    r.maxRssKb = usage.ru_maxrss;
    // A program killed by SIGKILL (9) gives 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

std::map<std::string, std::string> privateFolders(const std::filesystem::path& root) {
    for (const char* sub : {"windows", "home", "tmp"}) std::filesystem::create_directories(root / sub);
    return {{"QUENDRA_REGISTRY", (root / "registry").string()},
            {"QUENDRA_WINDIR", (root / "windows").string()},
            {"QUENDRA_HOME", (root / "home").string()},
            {"TMPDIR", (root / "tmp").string()}};
}

}  // namespace quendra::test
