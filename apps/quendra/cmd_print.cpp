// quendra print IMAGE [-o FILE | --printer NAME|INDEX] [options]: prints a picture
// file (PNG, JPEG, TIFF, PPM) as one job, as a host drives the plug-in. The options
// apply to this job only; the stored settings stay as they are.
#include <memory>
#include <string>

#include "cli_support.h"
#include "command.h"
#include "plugin_session.h"
#include "print_job.h"

namespace {

using namespace quendra;

// Numeric options are parsed into these fields first and reach the request only if they were
// given. The zeros here are therefore placeholders for the parser, not defaults of the job.
struct PrintArgs {
    cli::PrintRequest request;
    std::string dpi;
    double width = 0;
    int intent = 0, dither = 0, noise = 0, inkSet = 0, passes = 0;
};

const cli::Registration reg{"print", [](CLI::App& app, cli::Context& ctx) {
    auto a = std::make_shared<PrintArgs>();
    // Refers into the shared object, so options bound to q write straight into the request. The
    // callback captures a, which keeps that object alive until the command line has been parsed
    // and the job run.
    cli::PrintRequest& q = a->request;
    auto* cmd = app.add_subcommand(
        "print", "Print a picture (PNG, JPEG, TIFF, PPM) into a print file or to a printer; "
                 "the options apply to this job only");
    cmd->add_option("IMAGE", q.image, "The picture: 8-bit RGB, grey or CIELab; an embedded ICC profile is applied")
        ->required();
    cmd->add_option("-o,--output", q.outputFile,
                    "Print into this file (with --printer: then send it to that printer)");
    cmd->add_option("--printer,-p", q.printer,
                    "The printer: its name, or its index in `quendra printers` (-1: the default printer)");
    cmd->add_option("--spots", q.spots,
                    "A spot colour list of the colour charts (Profiles/ColorCharts/NAME.ini): "
                    "the L*a*b* colours it names print as those colours")
        ->check(CLI::ExistingFile);
    cmd->add_option("--profile", q.profile,
                    "Profile file, or a name in the profile directory or the Profiles folder "
                    "(Quendra_CMYK_Normal); loaded with its printed settings and default GMA record");
    // The transform rewrites the option's text before it is converted to int, which is how a name
    // can be given where a number is stored.
    auto* intent = cmd->add_option("--intent", a->intent,
                                   "Rendering intent " + cli::intentRange() + ", by number or name: "
                                   "the profile's GMA record for it")
                       ->transform(cli::intentCheck());
    // Kept as text because it may hold one number or two; the callback parses and checks it.
    auto* dpi = cmd->add_option("--dpi", a->dpi,
                                "Printer resolution, X or XxY dots per inch (" + std::to_string(cli::kMinResolution) +
                                    " ... " + std::to_string(cli::kMaxResolution) + ")");
    auto* width = cmd->add_option("--width", a->width,
                                  "Printed width in millimetres (the height keeps the aspect ratio); "
                                  "without it the picture's resolution, else one pixel per printer dot")
                      ->check(CLI::Range(0.01, 100000.0));
    // 0 is a valid dither type, so the value alone cannot tell "not given" from "given as 0". The
    // option pointer is kept for that question.
    auto* dither = cmd->add_option("--dither", a->dither, "Dither type 0 ... 5 (0: error diffusion)")
                       ->check(CLI::Range(0, 5));
    auto* noise = cmd->add_option("--noise", a->noise, "Screening noise amplitude 0 ... 255")->check(CLI::Range(0, 255));
    auto* inkSet = cmd->add_option("--ink-set", a->inkSet, "Ink set 0 ... 5 (as quendra settings show names them)")
                       ->check(CLI::Range(0, cli::kMaxInkSet));
    // A set rather than a range: 7 and 9 lie between allowed values and are refused.
    auto* passes = cmd->add_option("--passes", a->passes, "Print passes")->check(CLI::IsMember({2, 3, 4, 5, 6, 8, 10}));
    cmd->add_flag("--no-gma", q.noGma, "No gamut mapping for this job");
    cmd->add_flag("--no-window", q.noWindow, "Show the job's status as a terminal line even when a display is available");
    cmd->add_flag("-y,--yes", q.yes,
                  "Answer the questions with Yes, at a terminal too (replace the output file; a print file over "
                  "4 GB; Abort on Ctrl+C)");
    // The option pointers are captured by value; the options belong to the app, which outlives the
    // parsing.
    cmd->callback([a, &ctx, intent, dpi, width, dither, noise, inkSet, passes] {
        int status = 0;
        ctx.exitCode = cli::runCommand([&] {
            cli::PrintRequest& r = a->request;
            // An option tests true when it was on the command line. With --noise 0, r.noise is set
            // to 0; without --noise the request keeps its own initial value. The same holds for
            // the other options down to --dpi.
            if (*intent) r.intent = a->intent;
            if (*width) r.widthMm = a->width;
            if (*dither) r.dither = a->dither;
            if (*noise) r.noise = a->noise;
            if (*inkSet) r.inkSet = a->inkSet;
            if (*passes) r.passes = a->passes;
            if (*dpi) {
                // For 600x1200 the first number goes to dpiX and the second to dpiY, each checked
                // on its own. Text that yields no pair is refused with code 2 before printPicture
                // is called.
                const auto d = cli::parseDpi(a->dpi);
                if (!d) throw cli::CommandError("--dpi takes X or XxY dots per inch, not " + cli::quoted(a->dpi), 2);
                r.dpiX = cli::checkedResolution(d->first, "--dpi");
                r.dpiY = cli::checkedResolution(d->second, "--dpi");
            }
            status = cli::printPicture(r);
        });
        // The job's own status counts only if runCommand reported no error. A bad --dpi throws
        // while status is still 0, so taking status without this test would turn the failure into
        // success.
        if (ctx.exitCode == 0) ctx.exitCode = status;
    });
}};

}  // namespace
