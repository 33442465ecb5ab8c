#pragma once
// Small pieces that several quendra commands use alike.

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

namespace quendra::cli {

// A number is an index of the printer list (-1: the default printer); anything else
// names a printer of it, case ignored. A name the list does not hold is a CommandError
// of status 2, a list that cannot be read one of status 1.
std::int32_t printerIndexOf(const std::string& printer);

// The `profile` subcommand, which several registrations share: found when another one
// made it, else created.
CLI::App* profileCommand(CLI::App& app);

}  // namespace quendra::cli
