#pragma once
// Subcommands of the quendra host register themselves: each cmd_*.cpp defines a
//   static const quendra::cli::Registration reg{"name", [](CLI::App& app, quendra::cli::Context& ctx) {...}};
// whose function adds its subcommand(s) to the application.

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace quendra::cli {

struct Context {
    int exitCode = 0;       // set by a command's callback
};

using Setup = std::function<void(CLI::App& app, Context& ctx)>;

struct Registration {
    Registration(std::string name, Setup setup);
};

std::vector<std::pair<std::string, Setup>>& registrations();

// "quendra COMMAND" (e.g. "quendra profile select") of this run: the prefix of its messages.
const std::string& messagePrefix();
void setMessagePrefix(std::string prefix);

// -q: only errors and warnings on standard error, and no summaries on standard output.
bool quiet();
void setQuiet(bool quiet);

}  // namespace quendra::cli
