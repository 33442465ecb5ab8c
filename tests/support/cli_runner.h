#pragma once
// The built quendra program run as a user runs it: arguments, environment and standard
// input given, exit status, standard output and standard error caught.

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quendra::test {

struct CliResult {
    int status = -1;  // the exit status; 128 + the signal for a program killed by one
    std::string out, err;
    long maxRssKb = 0;  // the program's peak memory (resident, kilobytes)
};

struct CliRun {
    std::map<std::string, std::string> env;  // set over this process's environment
    std::string input;                       // standard input ("": /dev/null)
    bool limitWrites = false;                // the program cannot write a single byte into any file
    std::string interruptAt;                 // one Ctrl+C once standard error shows this text
    int interruptSignal = SIGINT;            // what is sent then ...
    int interruptCount = 1;                  // ... and how many times, 100 ms apart
    long fileSizeLimit = -1;                 // bytes (ulimit -f), SIGXFSZ left as it is; -1: none
    long addressSpaceLimit = -1;             // bytes (ulimit -v); -1: none
    // Standard input and error are a terminal (a pseudo-terminal whose controlling process
    // the program is): input is typed at it, and err holds what the terminal showed.
    bool terminal = false;
    std::string cwd;                         // the working folder ("": this process's)
    int timeoutSeconds = 120;                // then the program is killed (status 128 + 9)
    std::string program;                     // the quendra to run ("": QUENDRA_CLI_PATH)
};

// Runs QUENDRA_CLI_PATH (or how.program) with the arguments.
CliResult runQuendra(std::vector<std::string> args, const CliRun& how = {});

// The private folders of a run below root: QUENDRA_REGISTRY root/registry, QUENDRA_WINDIR
// root/windows, QUENDRA_HOME root/home and TMPDIR root/tmp (the last three are made).
std::map<std::string, std::string> privateFolders(const std::filesystem::path& root);

}  // namespace quendra::test
