// quendra preset list | store | select | delete: named copies of the settings record.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "platform/short_string.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

// A name as the plug-in's exports take it; the settings hold 255 characters at most.
std::array<std::uint8_t, 256> shortName(const std::string& name) {
    // The check comes before the copy, so 255 characters pass and 256 throw. The array has one
    // byte more than the longest name. Code 2 marks bad input here, code 1 a failed operation.
    if (name.size() > 255) throw cli::CommandError("a preset name has 255 characters at most", 2);
    std::array<std::uint8_t, 256> s{};
    platform::writeShortString(s.data(), 255, name);
    return s;
}

// The number of presets is not asked for: the index counts up from 0 until the export returns
// zero. With no presets the first call ends the loop and nothing is printed.
void listPresets() {
    std::uint8_t name[256];
    for (std::int32_t i = 0; Quendra_Preset_Name(i, name); ++i)
        std::printf("%s\n", cli::quoted(platform::readShortString(name)).c_str());
}

void storePreset(const std::string& name) {
    if (name.empty()) throw cli::CommandError("a preset needs a name", 2);
    const auto given = shortName(name);
    // The store call is given only the name, so the settings it stores are those the plug-in
    // itself holds. That is why the plug-in is started first.
    cli::startPlugin();
    if (!Quendra_Preset_Store(given.data())) throw cli::CommandError("cannot store the preset", 1);
    std::printf("Stored preset %s\n", cli::quoted(name).c_str());
}

void selectPreset(const std::string& name) {
    const auto given = shortName(name);
    // Held until the function returns, so starting the plug-in, selecting and saving form one step
    // against other commands that take this lock.
    const auto lock = cli::lockSettings();
    cli::startPlugin();
    // A nonzero result throws, so saveRecord below is not reached and this command leaves the
    // saved settings unwritten.
    switch (Quendra_Preset_Select(given.data())) {
        case 0: break;
        case 2: throw cli::CommandError("preset " + cli::quoted(name) + " is not a settings record of this driver", 1);
        default: throw cli::CommandError("no preset " + cli::quoted(name) + " with a whole settings record", 1);
    }
    // The selection changes the record inside the plug-in; it is read back from there and saved.
    // Saving before the select would write the old settings.
    cli::saveRecord(cli::pluginRecord());
    std::printf("Selected preset %s\n", cli::quoted(name).c_str());
}

void deletePreset(const std::string& name, bool yes) {
    const auto given = shortName(name);
    // The --yes flag goes to the plug-in as 1 or 0. Result 1 means there is no such preset; other
    // nonzero results are reported as a preset that was kept.
    switch (Quendra_Preset_Delete(given.data(), yes ? 1 : 0)) {
        case 0: break;
        case 1: throw cli::CommandError("no preset " + cli::quoted(name), 1);
        default: throw cli::CommandError("preset " + cli::quoted(name) + " kept (confirm with --yes)", 1);
    }
    std::printf("Deleted preset %s\n", cli::quoted(name).c_str());
}

const cli::Registration reg{"preset", [](CLI::App& app, cli::Context& ctx) {
    auto* preset = app.add_subcommand("preset", "List, store, select or delete named settings");
    preset->require_subcommand(1);

    preset->add_subcommand("list", "List the stored presets")->callback([&ctx] {
        ctx.exitCode = cli::runCommand(listPresets);
    });

    // One string serves store, select and delete, because require_subcommand(1) lets exactly one
    // subcommand through. The callbacks hold the shared pointer, as they run after this function
    // has returned.
    auto name = std::make_shared<std::string>();
    auto* store = preset->add_subcommand("store", "Store the current settings under a name");
    store->add_option("NAME", *name, "The preset's name")->required();
    store->callback([&ctx, name] { ctx.exitCode = cli::runCommand([&] { storePreset(*name); }); });

    auto* select = preset->add_subcommand("select", "Make a preset the current settings and save them");
    select->add_option("NAME", *name, "The preset's name")->required();
    select->callback([&ctx, name] { ctx.exitCode = cli::runCommand([&] { selectPreset(*name); }); });

    auto* del = preset->add_subcommand("delete", "Delete a preset");
    del->add_option("NAME", *name, "The preset's name")->required();
    auto yes = std::make_shared<bool>(false);
    del->add_flag("-y,--yes", *yes, "Answer the confirmation with Yes");
    del->callback([&ctx, name, yes] {
        ctx.exitCode = cli::runCommand([&] { deletePreset(*name, *yes); });
    });
}};

}  // namespace
