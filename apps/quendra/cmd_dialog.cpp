// quendra dialog NAME [ARGUMENT] [--actions FILE] [--screenshot FILE.png] [--picture IMAGE] [--json]:
// opens one of the driver's windows as a host would, through the plug-in. --actions
// drives it with scripted actions and prints the outcome; --screenshot renders it
// (offscreen when there is no display) after the actions. Exit status 0 when the window
// closed with OK, 1 with Cancel, 2 for a usage error.
//
// quendra dialog preview IMAGE [--profile P]: the picture becomes the preview image
// (Set_Plugin_Preview) and the profile the current one for this run before the
// soft-proof window opens.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/image_io.h"
#include "print_job.h"
#include "profile_name.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

struct Options {
    std::string name, argument, actionsFile, screenshot, profile, picture;
    bool json = false, list = false;
};

// The picture as the host's preview image; the handle stays the host's and goes again.
void setPreviewImage(const std::string& file) {
    platform::Bitmap picture;
    try {
        picture = platform::loadBitmap(file, 24);
    } catch (const std::exception& e) {
        throw cli::CommandError("Cannot read the picture " + cli::quoted(file) + ": " + e.what(), 2);
    }
    Quendra_BitmapHandle handle = Quendra_Bitmap_Create(picture.width(), picture.height(), 24);
    if (!handle) throw cli::CommandError("The picture " + cli::quoted(file) + " is too large", 2);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(Quendra_Bitmap_ScanLine(handle, y), picture.scanLine(y), static_cast<std::size_t>(picture.width()) * 3);
    Set_Plugin_Preview(handle);
    Quendra_Bitmap_Free(handle);
}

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
    if (!o.picture.empty()) cli::setPreviewPicture(o.picture);
    std::string argument = o.argument;
    // The GMA editor takes its profile as an option, a file or a profile name; the preview
    // opens on the profile given.
    if (o.name == "preview") {
        if (!o.profile.empty()) cli::loadProfileForJob(cli::findProfile(o.profile));
        if (!argument.empty()) setPreviewImage(argument);
        argument.clear();
    } else if (o.name == "gma-editor" && !o.profile.empty()) {
        argument = cli::findProfile(o.profile).string();
    } else if (!o.profile.empty()) {
        throw cli::CommandError("dialog: --profile is for the preview and gma-editor windows", 2);
    }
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
    cmd->add_option("ARGUMENT", o->argument, "What the window takes: the help topic, the print file, the preview picture");
    cmd->add_option("--profile", o->profile, "preview, gma-editor: the profile (file or name) to open the window on");
    cmd->add_option("--actions", o->actionsFile, "Drive the window with the actions of this file, then print the outcome");
    cmd->add_option("--screenshot", o->screenshot, "Save a PNG of the window after the actions");
    cmd->add_option("--picture", o->picture,
                    "The preview image the GMA windows show (the host's Set_Plugin_Preview), with the current profile");
    cmd->add_flag("--json", o->json, "The outcome as JSON");
    cmd->add_flag("--list", o->list, "Name the windows");
    cmd->callback([&ctx, o] {
        int status = 0;
        const int rc = cli::runCommand([&] { status = dialog(*o); });
        ctx.exitCode = rc != 0 ? rc : status;
    });
}};

}  // namespace
