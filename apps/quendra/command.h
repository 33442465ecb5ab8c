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

}  // namespace quendra::cli
