// quendra profile export-icc P -o P.icm [--intent N] [--icc PRINTER.icc | --model builtin]
// writes the driver profile P as an ICC v4 output profile (CMYK <-> L*a*b*): A2B from the
// printer model the profile was made from (as the profile records it, or as --icc or
// --model name it), B2A0 with the gamut mapping of the intent's record (the profile's
// GMA_0 without --intent).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli_support.h"
#include "colour/gma_multipoly_calc.h"
#include "model/gma_record.h"
#include "command.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "plugin_session.h"
#include "preview_engine.h"
#include "profile_name.h"
#include "profiles/icc_export.h"
#include "profiles/printer_model.h"

namespace {

using namespace quendra;

// Exit status for arguments or a printer model that cannot be used; failures in the lookup table,
// the conversion or the writing give 1.
constexpr int kBadInput = 2;

// Every value stays text until exportIcc checks it, and an empty string means the option was not
// given.
struct ExportOptions {
    std::string profile;
    std::string output;
    std::string intent;
    std::string icc;
    std::string model;
};

// Checks the arguments first, then loads the profile, picks the printer model, builds the whole
// ICC profile in memory and writes it last. A failure at any step before the write therefore
// leaves an existing output file as it was.
void exportIcc(const ExportOptions& o) {
    if (o.output.empty()) throw cli::CommandError("give the ICC profile to write: -o FILE.icm", kBadInput);
    if (!o.icc.empty() && !o.model.empty())
        throw cli::CommandError("give one printer model: --icc PRINTER.icc or --model builtin", kBadInput);
    if (!o.model.empty() && o.model != "builtin")
        throw cli::CommandError("the only built-in model is \"builtin\", not " + cli::quoted(o.model), kBadInput);
    // Stays empty without --intent, which leaves the choice of record to the engine; 0 is a real
    // intent and could not stand for "not given".
    std::optional<int> intent;
    if (!o.intent.empty()) {
        const auto v = platform::parseInt(o.intent);
        if (!v || *v < 0 || *v > 5)
            throw cli::CommandError("--intent takes a rendering intent 0 ... 5, not " + cli::quoted(o.intent), kBadInput);
        intent = *v;
    }
    const std::filesystem::path profile = cli::namedProfile(o.profile);
    const cli::ProfileEngine engine(profile, intent, true);
    if (const std::string problem = engine.lookupTableProblem(); !problem.empty())
        throw cli::CommandError(problem, 1);

    std::unique_ptr<profiles::PrinterModel> model;
    try {
        // The checks above rule out both options together, so the order only decides between one
        // named model and, with neither, the model the profile itself records.
        model = !o.icc.empty()   ? profiles::openIccModel(o.icc)
                : !o.model.empty() ? profiles::makeBuiltinModel()
                                   : profiles::openProfileModel(profile);
    } catch (const profiles::ModelError& e) {
        throw cli::CommandError(e.what(), kBadInput);
    }

    const platform::IniFile ini = platform::IniFile::load(profile);
    // A missing or blank Profile_Desc falls back to the file name without its extension:
    // DIR/Photo.icc gives "Photo".
    std::string description = platform::trim(ini.readString("Profile Info", "Profile_Desc", ""));
    if (description.empty()) description = profile.stem().string();
    // Without --intent the suffix names the intent of the engine's active record. That number
    // comes from a record, so it is range-checked before it indexes the names; outside them the
    // description gets no suffix.
    const int shown = intent.value_or(engine.engine->gma.active.intent);
    if (shown >= 0 && shown < static_cast<int>(colour::kIntentNames.size()))
        description += " (" + std::string(colour::kIntentNames[static_cast<std::size_t>(shown)]) + ")";

    std::vector<std::uint8_t> bytes;
    try {
        // Must stay alive while makeIccProfile uses the engine; it ends with this block, before
        // the file is written, also when the export throws.
        const colour::CuspTableScope cusps(*engine.engine);
        bytes = profiles::makeIccProfile(*model, *engine.engine, description);
    } catch (const profiles::IccExportError& e) {
        throw cli::CommandError(std::string("cannot make the ICC profile: ") + e.what(), 1);
    }
    try {
        platform::writeFileAtomically(o.output, bytes);
    } catch (const platform::FileError& e) {
        throw cli::CommandError(std::string("cannot write the ICC profile: ") + e.what(), 1);
    }
    std::printf("%s\n", o.output.c_str());
}

const cli::Registration reg{"profile export-icc", [](CLI::App& app, cli::Context& ctx) {
    // The callback holds a copy of this pointer, so the strings CLI11 fills while parsing outlive
    // this setup function.
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = cli::profileCommand(app)->add_subcommand(
        "export-icc", "Write a profile as an ICC v4 output profile (CMYK <-> L*a*b*) for other programs");
    cmd->add_option("profile", o->profile, "The profile: a path or a bare name")->required();
    // Not marked required, so that a missing -o reaches exportIcc and is reported there with
    // status 2.
    cmd->add_option("-o,--output", o->output, "The ICC profile to write (FILE.icm)");
    cmd->add_option("--intent", o->intent, "Rendering intent of the gamut mapping in B2A0 (default: GMA_0)");
    cmd->add_option("--icc", o->icc, "The printer model: an ICC output profile (default: the profile's own model)");
    cmd->add_option("--model", o->model, "The printer model: builtin (default: the profile's own model)");
    cmd->callback([o, &ctx] { ctx.exitCode = cli::runCommand([&] { exportIcc(*o); }); });
}};

}  // namespace
