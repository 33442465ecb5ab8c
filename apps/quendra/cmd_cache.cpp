// quendra cache flush: the separation tables the plug-in keeps in its cache folder
// deleted, as the settings dialog's "Flush Cache" does; the next print builds them again.
#include "command.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

void flushCache() {
    cli::startPlugin();
    const Quendra_ChartAnswers none{};
    if (Quendra_Chart_Run("flush-cache", &none, nullptr, nullptr) != 0)
        throw cli::CommandError("the cache was not flushed (see above)", 1);
}

const cli::Registration reg{"cache", [](CLI::App& app, cli::Context& ctx) {
    auto* cache = app.add_subcommand("cache", "The plug-in's cache of separation tables");
    cache->require_subcommand(1);
    cache->add_subcommand("flush", "Delete the cached separation tables (the next print builds them again)")
        ->callback([&ctx] { ctx.exitCode = cli::runCommand(flushCache); });
}};

}  // namespace
