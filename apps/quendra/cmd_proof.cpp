// quendra proof IMAGE -o PROOF.png --profile P [--intent N]: the soft proof, the picture
// as the printer will render it on the monitor, at the picture's own size. The picture
// becomes the preview image as the driver's host bitmap does (reduced to the palette
// level's colours, the monitor settings applied), but pixel for pixel rather than fitted
// into the driver's 320 x 320 window; its palette is gamut-mapped with the profile's
// record and shown through the calibrated monitor.
#include <memory>
#include <optional>
#include <string>

#include "colour/image_preview.h"
#include "cli_support.h"
#include "command.h"
#include "platform/image_io.h"
#include "plugin/monitor_settings.h"
#include "plugin_session.h"
#include "preview_engine.h"
#include "profile_name.h"

namespace {

using namespace quendra;

constexpr int kBadInput = 2;

struct Options {
    std::string image;
    std::string output;
    std::string profile;
    std::optional<int> intent;
    bool yes = false;
};

void proof(const Options& o) {
    if (o.image.empty()) throw cli::CommandError("give the picture to proof: quendra proof IMAGE -o PROOF.png --profile P", kBadInput);
    if (o.output.empty()) throw cli::CommandError("give the proof file to write: -o PROOF.png", kBadInput);
    cli::checkPictureFile(o.output, o.yes);
    cli::StepProgress progress("Proof", 5);
    progress.step("loading the profile");
    cli::ProfileEngine profile(cli::profileOrCurrent(o.profile), o.intent, false);
    colour::ColourEngine& engine = *profile.engine;
    // The monitor record the driver starts with: [MON_0] of Monitors.ini beside the host
    // program over the defaults (sRGB primaries, gamma 2.2, field brightness 80, 1 % flare).
    const plugin::MonitorRecord monitor =
        plugin::loadCurrentMonitor(cli::userFolders().hostProgram() / std::string(plugin::kMonitorsIni)).record;
    engine.preview.applyMonitorSettings = [monitor](colour::ColourEngine& e) { plugin::applyMonitorRecord(e, monitor); };

    // The picture as a 24-bit bitmap; the decoded image is let go at once (a proof of a
    // large photo holds the bitmap, its index map and the proof itself).
    progress.step("reading " + o.image);
    const platform::Bitmap source = [&] {
        platform::Image picture;
        try {
            picture = platform::readImage(o.image);
        } catch (const std::exception& e) {
            throw cli::CommandError(e.what(), kBadInput);
        }
        if (picture.lab)
            throw cli::CommandError(cli::quoted(o.image) + " holds L*a*b* values: a soft proof starts from monitor RGB",
                                    kBadInput);
        if (picture.empty()) throw cli::CommandError(cli::quoted(o.image) + " has no pixels", kBadInput);
        return platform::toBitmap(picture);
    }();

    // Set preview from host bitmap without the fit: the preview's source is the picture
    // itself, so the proof keeps every pixel of it.
    progress.step("mapping the colours");
    colour::releasePreview(engine);
    if (engine.preview.applyMonitorSettings) engine.preview.applyMonitorSettings(engine);
    colour::setPreviewImage(engine, source, engine.preview.paletteLevel);
    colour::mapPalette(engine);
    progress.step("rendering");
    const std::optional<platform::Bitmap> rendered = colour::renderPreview(engine, source.width(), source.height());
    if (!rendered) throw cli::CommandError("no preview image came of " + cli::quoted(o.image), 1);
    progress.step("writing " + o.output);
    cli::writeBitmap(*rendered, o.output, platform::PngCompression::fast);
}

const cli::Registration reg{"proof", [](CLI::App& app, cli::Context& ctx) {
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("proof", "Soft-proof a picture: how the printer renders it, on the monitor");
    // Missing arguments are reported by the command itself, with status 2.
    cmd->add_option("image", options->image, "The picture (PNG, JPEG, TIFF, PPM)");
    cmd->add_option("-o,--output", options->output, "The proof, a PNG file");
    cmd->add_flag("-y,--yes", options->yes, "Replace the picture file without asking");
    cmd->add_option("--profile", options->profile,
                    "The printer profile: a file, or a name that quendra profile list shows (else the current one)");
    cmd->add_option("--intent", options->intent,
                    "Rendering intent " + cli::intentRange() + " of the profile's record (else GMA_0)")
        ->transform(cli::intentCheck());
    cmd->callback([options, &ctx] { ctx.exitCode = cli::runCommand([&] { proof(*options); }); });
}};

}  // namespace
