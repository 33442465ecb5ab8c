// quendra gamut [--profile P] -o DIAGRAM.png [--size N] [--bare] [--yes]: the gamut diagram,
// the monitor's and the printer's gamut in the a-b plane of the appearance space, 350
// units across, with its axes and a legend (--bare: the diagram alone).
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli_support.h"
#include "colour/image_preview.h"
#include "platform/canvas.h"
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
    bool bare = false;
};

// The diagram framed for reading: the a and b axes of the appearance space with their
// units, and a legend of the two outlines.
platform::Bitmap withAxes(const platform::Bitmap& diagram) {
    constexpr int kLeft = 44, kRight = 14, kTop = 14, kBottom = 62;
    const int w = diagram.width(), h = diagram.height();
    platform::Bitmap out(w + kLeft + kRight, h + kTop + kBottom, 24);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y + kTop) + 3 * kLeft, diagram.scanLine(y), static_cast<std::size_t>(w) * 3);
    platform::Canvas canvas(out);
    constexpr platform::Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kNavy{0, 0, 128};
    canvas.fillRect({0, 0, out.width(), kTop}, kWhite);
    canvas.fillRect({0, kTop + h, out.width(), kBottom}, kWhite);
    canvas.fillRect({0, kTop, kLeft, h}, kWhite);
    canvas.fillRect({kLeft + w, kTop, kRight, h}, kWhite);
    canvas.frameRect({kLeft - 1, kTop - 1, w + 2, h + 2}, platform::Pen{kBlack});
    const int step = w >= 240 ? 50 : 100;
    try {
        canvas.setFont(platform::Font{"Arial", 10});
        for (int v = -(colour::kGamutDiagramSpan / 2 / step) * step; v <= colour::kGamutDiagramSpan / 2; v += step) {
            const double x = kLeft + w / 2.0 + double(v) * w / colour::kGamutDiagramSpan;
            const double y = kTop + h / 2.0 - double(v) * h / colour::kGamutDiagramSpan;
            canvas.line({x, double(kTop + h)}, {x, double(kTop + h + 3)}, platform::Pen{kBlack});
            canvas.text(x, kTop + h + 4, std::to_string(v), kBlack, platform::HAlign::Centre);
            canvas.line({double(kLeft - 4), y}, {double(kLeft - 1), y}, platform::Pen{kBlack});
            canvas.text(kLeft - 6, y - 6, std::to_string(v), kBlack, platform::HAlign::Right);
        }
        canvas.text(kLeft + w, kTop + h + 16, "a (green - red)", kBlack, platform::HAlign::Right);
        canvas.text(2, 1, "b (blue - yellow)", kBlack);
        const int legend = kTop + h + 32;
        canvas.frameRect({kLeft, legend + 2, 14, 9}, platform::Pen{kBlack});
        canvas.text(kLeft + 18, legend, "monitor gamut", kBlack);
        canvas.frameRect({kLeft, legend + 16, 14, 9}, platform::Pen{kNavy, 2});
        canvas.text(kLeft + 18, legend + 14, "printer gamut (its colours at lightness 65)", kBlack);
    } catch (const std::exception&) {
        // Without a font the axes stay unlabelled.
    }
    canvas.flush();
    return out;
}

void gamut(const Options& o) {
    if (o.output.empty()) throw cli::CommandError("give the diagram file to write: -o DIAGRAM.png", kBadInput);
    if (o.size < 1 || o.size > 8192)
        throw cli::CommandError("--size is 1 ... 8192 pixels, not " + std::to_string(o.size), kBadInput);
    cli::checkPictureFile(o.output, o.yes);
    cli::StepProgress progress("Gamut diagram", 3);
    progress.step("loading the profile");
    cli::ProfileEngine profile(cli::profileOrCurrent(o.profile), std::nullopt, false);
    progress.step("drawing");
    const std::optional<platform::Bitmap> diagram = colour::renderGamutDiagram(*profile.engine, o.size, o.size);
    if (!diagram) throw cli::CommandError("no gamut diagram of that size", kBadInput);
    progress.step("writing " + o.output);
    cli::writeBitmap(o.bare ? *diagram : withAxes(*diagram), o.output);
}

const cli::Registration reg{"gamut", [](CLI::App& app, cli::Context& ctx) {
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("gamut", "Draw the gamut diagram of a profile: monitor and printer gamut");
    // Missing arguments are reported by the command itself, with status 2.
    cmd->add_flag("-y,--yes", options->yes, "Replace the picture file without asking");
    cmd->add_option("--profile", options->profile,
                    "The printer profile: a file, or a name that quendra profile list shows (else the current one)");
    cmd->add_option("-o,--output", options->output, "The diagram, a PNG file");
    cmd->add_option("--size", options->size, "Width and height of the diagram in pixels")->default_str("300");
    cmd->add_flag("--bare", options->bare, "The diagram alone, without axes and legend");
    cmd->callback([options, &ctx] { ctx.exitCode = cli::runCommand([&] { gamut(*options); }); });
}};

}  // namespace
