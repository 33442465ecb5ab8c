#pragma once
// Small pieces that several quendra commands use alike.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace quendra::platform {
class TerminalUi;
}

namespace quendra::cli {

// The progress of a command made of a few long steps (proof, gamut, decode -o): nothing
// while the run is under a second old, then the progress line on standard error (a bar
// at a terminal, one final line in a pipe); nothing with -q.
class StepProgress {
public:
    StepProgress(std::string caption, int steps);
    ~StepProgress();
    StepProgress(const StepProgress&) = delete;
    StepProgress& operator=(const StepProgress&) = delete;
    // The next step begins; the one before it is done.
    void step(std::string_view text);

private:
    void show(int done, std::string_view text);
    std::string caption_;
    int steps_ = 0, begun_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<platform::TerminalUi> ui_;
};

// A number is an index of the printer list (-1: the default printer); anything else
// names a printer of it, case ignored. A name the list does not hold is a CommandError
// of status 2, a list that cannot be read one of status 1.
std::int32_t printerIndexOf(const std::string& printer);

// The name of the printer at an index of the printer list ("the default printer NAME" for
// -1); the index itself when the list cannot be read or has no such entry.
std::string printerNameOf(std::int32_t index);

// A size in bytes as people read it: "812 bytes", "3.4 kB", "7.3 MB", "4.1 GB" (1024 a step).
std::string sizeText(double bytes);

// The values a job takes, checked alike by print, settings set and the colour commands.
inline constexpr int kMinResolution = 72, kMaxResolution = 1440;   // dots per inch
inline constexpr int kMaxInkSet = 5;                               // the ink sets the print engine lays out
inline constexpr int kMaxIntent = 5;

// A resolution of kMinResolution ... kMaxResolution dpi, else a CommandError of status 2
// that names what and the range.
int checkedResolution(int dpi, const std::string& what);
// "0" ... "5" or an intent's name (Default, Accurate, Saturation, Photo, Pleasant, Logo),
// any case; nullopt for anything else.
std::optional<int> intentOf(const std::string& text);
// The same as a CLI11 check for --intent: the name becomes its number.
CLI::Validator intentCheck();
// "0 ... 5 (0 Default, 1 Accurate, ...)"
std::string intentRange();

// The `profile` subcommand, which several registrations share: found when another one
// made it, else created.
CLI::App* profileCommand(CLI::App& app);

}  // namespace quendra::cli
