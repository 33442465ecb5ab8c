// quendra preset list | store | select | delete: named copies of the settings record.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "platform/ui.h"
#include "plugin/presets.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

// The terminal, with the preset's name given on the command line as the answer to the name prompt.
class CommandLineUi : public platform::TerminalUi {
public:
    explicit CommandLineUi(std::string name) : name_(std::move(name)) {}
    bool inputQuery(std::string_view, std::string_view, std::string& value) override {
        value = name_;
        return true;
    }

private:
    std::string name_;
};

void listPresets(bool json) {
    const auto names = plugin::loadPresetList(cli::userRegistry()).names;
    if (json) {
        std::string o = "[";
        for (std::size_t i = 0; i < names.size(); ++i) o += (i ? ",{\"Name\":" : "{\"Name\":") + cli::jsonString(names[i]) + "}";
        std::printf("%s]\n", o.c_str());
        return;
    }
    if (names.empty() && !cli::quiet()) std::fputs("No presets. Store one with quendra preset store NAME.\n", stderr);
    for (const auto& name : names) std::printf("%s\n", cli::quoted(name).c_str());
}

void storePreset(const std::string& name) {
    if (name.empty()) throw cli::CommandError("a preset needs a name", 2);
    const plugin::DriverSettings s = cli::startPlugin();
    auto registry = cli::userRegistry();
    auto list = plugin::loadPresetList(registry);
    CommandLineUi ui(name);
    try {
        plugin::storePreset(registry, ui, list, s);
    } catch (const platform::RegistryError& e) {
        throw cli::CommandError(std::string("cannot store the preset: ") + e.what(), 1);
    }
    std::printf("Stored preset %s\n", cli::quoted(name).c_str());
}

void selectPreset(const std::string& name) {
    plugin::DriverSettings s = cli::startPlugin();
    auto registry = cli::userRegistry();
    if (!plugin::selectPreset(registry, name, s))
        throw cli::CommandError("no preset " + cli::quoted(name) +
                                    " with a whole settings record (quendra preset list shows them)",
                                1);
    Set_Plugin_Data(&s, QUENDRA_SETTINGS_SIZE);
    const plugin::DriverSettings taken = cli::pluginRecord();
    if (std::memcmp(&taken, &s, sizeof s) != 0)
        throw cli::CommandError("preset " + cli::quoted(name) + " is not a settings record of this driver", 1);
    cli::saveRecord(taken);
    std::printf("Selected preset %s\n", cli::quoted(name).c_str());
}

void deletePreset(const std::string& name, bool yes) {
    auto registry = cli::userRegistry();
    auto list = plugin::loadPresetList(registry);
    list.selected = list.indexOf(name);
    if (list.selected < 0)
        throw cli::CommandError("no preset " + cli::quoted(name) + " (quendra preset list shows them)", 1);
    platform::TerminalUi ui;
    ui.assumeYes = yes;
    bool deleted = false;
    try {
        deleted = plugin::deletePreset(registry, ui, list);
    } catch (const platform::RegistryError& e) {
        throw cli::CommandError(std::string("cannot delete the preset: ") + e.what(), 1);
    }
    if (!deleted) throw cli::CommandError("preset " + cli::quoted(name) + " kept: give --yes to delete it", 1);
    std::printf("Deleted preset %s\n", cli::quoted(name).c_str());
}

const cli::Registration reg{"preset", [](CLI::App& app, cli::Context& ctx) {
    auto* preset = app.add_subcommand("preset", "List, store, select or delete named settings");
    preset->require_subcommand(1);

    auto* list = preset->add_subcommand("list", "List the stored presets");
    auto json = std::make_shared<bool>(false);
    list->add_flag("--json", *json, "Write the names as JSON");
    list->callback([&ctx, json] { ctx.exitCode = cli::runCommand([&] { listPresets(*json); }); });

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
    del->add_flag("-y,--yes", *yes, "Answer the confirmation with Yes, at a terminal too");
    del->callback([&ctx, name, yes] {
        ctx.exitCode = cli::runCommand([&] { deletePreset(*name, *yes); });
    });
}};

}  // namespace
