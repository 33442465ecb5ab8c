// quendra profile build (--icc PRINTER.icc | --model builtin) -o DIR/NAME.icc [--ink-set NAME]
//     [--media TEXT] [--ink TEXT] [--output-category DRAFT|NORMAL|HIRES|CUSTOM] [--dpi N] [--jobs N]
// makes a complete profile of this driver (DIR/NAME.icc and its table DIR/NAME.LUT) from
// a printer model: an ICC output profile with CMYK device space, or the built-in model.
//
// `profile` is shared with the other profile commands: whichever registration runs
// first creates it, the others add their subcommands under it (cli::profileCommand).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "colour/color_conversions.h"
#include "cli_support.h"
#include "command.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "plugin_session.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"

namespace {

using namespace quendra;

constexpr int kBadInput = 2;

// Every value is taken as text and checked here, so that each bad argument is reported
// in words with exit status 2.
struct BuildOptions {
    std::string icc;
    std::string model;
    profiles::ProfileRequest request;
    std::string output;
    std::string dpi;
    std::string jobs;
};

int wholeNumber(const std::string& text, const char* option, int lo, int hi) {
    const auto v = platform::parseInt(text);
    if (!v || *v < lo || *v > hi)
        throw cli::CommandError(std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not " + cli::quoted(text),
                                kBadInput);
    return *v;
}

void build(const BuildOptions& o) {
    if (o.icc.empty() == o.model.empty())
        throw cli::CommandError("give the printer model: --icc PRINTER.icc or --model builtin", kBadInput);
    if (!o.model.empty() && o.model != "builtin")
        throw cli::CommandError("the only built-in model is \"builtin\", not " + cli::quoted(o.model), kBadInput);

    if (o.output.empty()) throw cli::CommandError("give the profile to write: -o DIR/NAME.icc", kBadInput);
    profiles::ProfileRequest request = o.request;
    request.output = o.output;
    if (!o.dpi.empty()) request.dpi = wholeNumber(o.dpi, "--dpi", 1, 9600);
    if (!o.jobs.empty()) request.threads = static_cast<unsigned>(wholeNumber(o.jobs, "--jobs", 1, 64));
    try {
        request = profiles::checkedRequest(request);
    } catch (const profiles::RequestError& e) {
        throw cli::CommandError(e.what(), kBadInput);
    }

    std::unique_ptr<profiles::PrinterModel> model;
    try {
        model = o.icc.empty() ? profiles::makeBuiltinModel() : profiles::openIccModel(o.icc);
    } catch (const profiles::ModelError& e) {
        throw cli::CommandError(e.what(), kBadInput);
    }

    platform::TerminalUi ui;
    const colour::ColourState state;   // the engine's start-up print conditions
    profiles::CompiledProfile made;
    try {
        made = profiles::compileProfile(*model, request, state, ui);
    } catch (const platform::FileError& e) {
        throw cli::CommandError(std::string("cannot write the profile: ") + e.what(), 1);
    }
    std::printf("%s\n%s\n", made.profile.string().c_str(), made.lookupTable.string().c_str());
}

const cli::Registration reg{"profile build", [](CLI::App& app, cli::Context& ctx) {
    auto o = std::make_shared<BuildOptions>();
    CLI::App* cmd = cli::profileCommand(app)->add_subcommand(
        "build", "Make a profile (NAME.icc and NAME.LUT) from an ICC output profile or the built-in printer model");
    cmd->add_option("--icc", o->icc, "ICC output profile of the printer (CMYK, read with LittleCMS)");
    cmd->add_option("--model", o->model, "The built-in printer model: builtin");
    cmd->add_option("-o,--output", o->output, "The profile to write, DIR/NAME.icc (the table goes to DIR/NAME.LUT)");
    cmd->add_option("--ink-set", o->request.inkSet, "Ink set name of the profile")->capture_default_str();
    cmd->add_option("--media", o->request.media, "Media category and description")->capture_default_str();
    cmd->add_option("--ink", o->request.ink, "Ink category and description")->capture_default_str();
    cmd->add_option("--output-category", o->request.outputCategory, "DRAFT, NORMAL, HIRES or CUSTOM")
        ->capture_default_str();
    cmd->add_option("--dpi", o->dpi, "Resolution the profile is for (default: 150 for DRAFT, else 300)");
    cmd->add_option("--jobs", o->jobs, "Worker threads for the table (default: one per processor, at most 8)");
    cmd->callback([o, &ctx] { ctx.exitCode = cli::runCommand([&] { build(*o); }); });
}};

}  // namespace
