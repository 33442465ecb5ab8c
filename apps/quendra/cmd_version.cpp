/*
 * Registers the version subcommand, whose callback prints one fixed line to standard output.
 */
#include <cstdio>

#include "command.h"

namespace {
const quendra::cli::Registration reg{"version", [](CLI::App& app, quendra::cli::Context&) {
    app.add_subcommand("version", "Print the program version")->callback([] { std::puts("quendra 2.0"); });
}};
}  // namespace
