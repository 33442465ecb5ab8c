// quendra paths show [--json] | set NAME FOLDER: the ten folder settings shared with
// the host, as the paths dialog shows and stores them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "plugin/path_settings.h"
#include "plugin_session.h"

namespace quendra {
namespace {

constexpr int kBadInput = 2;

void showPaths(bool json) {
    const platform::Registry registry = cli::userRegistry();
    if (json) std::printf("{");
    bool first = true;
    for (std::string_view name : plugin::kPathSettings) {
        const std::string folder = plugin::getPath(registry, cli::userFolders(), name);
        if (json) std::printf("%s%s:%s", first ? "" : ",", cli::jsonString(name).c_str(), cli::jsonString(folder).c_str());
        else std::printf("%-11s %s\n", std::string(name).c_str(), cli::quoted(folder).c_str());
        first = false;
    }
    if (json) std::printf("}\n");
}

void setPath(const std::string& name, const std::string& folder) {
    const auto known = std::find_if(plugin::kPathSettings.begin(), plugin::kPathSettings.end(),
                                    [&](std::string_view n) { return n == name; });
    if (known == plugin::kPathSettings.end())
        throw cli::CommandError("there is no path setting " + cli::quoted(name) +
                                    " (quendra paths show names them)",
                                kBadInput);
    platform::Registry registry = cli::userRegistry();
    const std::string stored = plugin::savePath(registry, *known, folder);
    if (stored.empty() && !folder.empty())
        throw cli::CommandError("the folder " + cli::quoted(folder) + " cannot be created; " + name +
                                    " now falls back to " + cli::quoted(plugin::getPath(registry, cli::userFolders(), *known)),
                                1);
    std::printf("%s %s\n", name.c_str(), cli::quoted(plugin::getPath(registry, cli::userFolders(), *known)).c_str());
}

const cli::Registration reg{"paths", [](CLI::App& app, cli::Context& ctx) {
    CLI::App* paths = app.add_subcommand("paths", "The ten folder settings shared with the host");
    paths->require_subcommand(1);
    auto json = std::make_shared<bool>(false);
    auto* show = paths->add_subcommand("show", "Every folder setting and the folder it gives");
    show->add_flag("--json", *json, "Write them as JSON");
    show->callback([&ctx, json] { ctx.exitCode = cli::runCommand([&] { showPaths(*json); }); });
    auto name = std::make_shared<std::string>(), folder = std::make_shared<std::string>();
    auto* set = paths->add_subcommand("set", "Store a folder setting (a missing folder is created)");
    set->add_option("NAME", *name, "DocumentDir, ImageDir, EMFDir, ProfileDir, DataDir, CacheDir, TempDir, RipDir, "
                                   "CutDir or SpoolDir")
        ->required();
    set->add_option("FOLDER", *folder, "The folder (empty: the default)")->required();
    set->callback([&ctx, name, folder] { ctx.exitCode = cli::runCommand([&] { setPath(*name, *folder); }); });
}};

}  // namespace
}  // namespace quendra
