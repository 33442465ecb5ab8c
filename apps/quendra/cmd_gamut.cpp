// quendra gamut --profile P -o DIAGRAM.png [--size N]: the gamut diagram, the monitor's
// and the printer's gamut in the a-b plane of the appearance space, 350 units across.
#include <memory>
#include <optional>
#include <string>

#include "colour/image_preview.h"
#include "command.h"
#include "plugin_session.h"
#include "preview_engine.h"
#include "profile_name.h"

namespace {

using namespace quendra;

constexpr int kBadInput = 2;

struct Options {
    std::string profile;
    std::string output;
    int size = 300;
    bool yes = false;
};

void gamut(const Options& o) {
    if (o.output.empty()) throw cli::CommandError("give the diagram file to write: -o DIAGRAM.png", kBadInput);
    if (o.size < 1 || o.size > 8192)
        throw cli::CommandError("--size is 1 ... 8192 pixels, not " + std::to_string(o.size), kBadInput);
    cli::checkPictureFile(o.output, o.yes);
    cli::ProfileEngine profile(cli::profileOrCurrent(o.profile), std::nullopt, false);
    const std::optional<platform::Bitmap> diagram = colour::renderGamutDiagram(*profile.engine, o.size, o.size);
    if (!diagram) throw cli::CommandError("no gamut diagram of that size", kBadInput);
    cli::writeBitmap(*diagram, o.output);
}

const cli::Registration reg{"gamut", [](CLI::App& app, cli::Context& ctx) {
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("gamut", "Draw the gamut diagram of a profile: monitor and printer gamut");
    // Missing arguments are reported by the command itself, with status 2.
    cmd->add_flag("-y,--yes", options->yes, "Replace the picture file without asking");
    cmd->add_option("--profile", options->profile,
                    "The printer profile: a file, or a name that quendra profile list shows (else the current one)");
    cmd->add_option("-o,--output", options->output, "The diagram, a PNG file");
    cmd->add_option("--size", options->size, "Width and height in pixels")->default_str("300");
    cmd->callback([options, &ctx] { ctx.exitCode = cli::runCommand([&] { gamut(*options); }); });
}};

}  // namespace
