// quendra dialog NAME [ARGUMENT] [--actions FILE] [--screenshot FILE.png] [--json]:
// opens one of the driver's windows as a host would, through the plug-in. --actions
// drives it with scripted actions and prints the outcome; --screenshot renders it
// (offscreen when there is no display) after the actions. Exit status 0 when the window
// closed with OK, 1 with Cancel, 2 for a usage error.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "profile_name.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

struct Options {
    std::string name, argument, actionsFile, screenshot, profile;
    bool json = false, list = false;
};

int dialog(const Options& o) {
    if (o.list) {
        std::vector<char> names(static_cast<std::size_t>(Quendra_Dialog_List(nullptr, 0)));
        Quendra_Dialog_List(names.data(), static_cast<int32_t>(names.size()));
        std::fputs(names.data(), stdout);
        return 0;
    }
    if (o.name.empty()) throw cli::CommandError("dialog: name a window (quendra dialog --list)", 2);
    std::string actions;
    if (!o.actionsFile.empty()) {
        std::ifstream in(o.actionsFile, std::ios::binary);
        if (!in) throw cli::CommandError("Cannot read the actions file " + o.actionsFile, 2);
        std::ostringstream text;
        text << in.rdbuf();
        actions = text.str();
    }
    cli::startPlugin();
    std::string argument = o.argument;
    // The GMA editor takes its profile as an option, a file or a profile name.
    if (o.name == "gma-editor" && !o.profile.empty()) argument = cli::findProfile(o.profile).string();
    else if (!o.profile.empty()) throw cli::CommandError("dialog: --profile is for the gma-editor window", 2);
    std::vector<char> outcome(1 << 16);
    const int status = Quendra_Dialog_Run(o.name.c_str(), argument.empty() ? nullptr : argument.c_str(),
                                          o.actionsFile.empty() ? nullptr : actions.c_str(),
                                          o.screenshot.empty() ? nullptr : o.screenshot.c_str(), o.json ? 1 : 0,
                                          outcome.data(), static_cast<int32_t>(outcome.size()));
    if (status >= 2) throw cli::CommandError(outcome.data(), status == 2 ? 2 : 1);
    if (!o.actionsFile.empty() || o.json) std::fputs(outcome.data(), stdout);
    return status;
}

const cli::Registration reg{"dialog", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("dialog", "Open one of the driver's windows as a host would");
    auto o = std::make_shared<Options>();
    cmd->add_option("NAME", o->name, "The window (--list names them)");
    cmd->add_option("ARGUMENT", o->argument, "What the window takes: the help topic, the print file");
    cmd->add_option("--profile", o->profile, "gma-editor: the profile (file or name) to edit");
    cmd->add_option("--actions", o->actionsFile, "Drive the window with the actions of this file, then print the outcome");
    cmd->add_option("--screenshot", o->screenshot, "Save a PNG of the window after the actions");
    cmd->add_flag("--json", o->json, "The outcome as JSON");
    cmd->add_flag("--list", o->list, "Name the windows");
    cmd->callback([&ctx, o] {
        int status = 0;
        const int rc = cli::runCommand([&] { status = dialog(*o); });
        ctx.exitCode = rc != 0 ? rc : status;
    });
}};

}  // namespace
