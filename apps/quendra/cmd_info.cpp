// quendra info: the printer description the plug-in gives a host.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "platform/short_string.h"
#include "platform/text.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

std::string text(const std::uint8_t* shortString, std::size_t capacity) {
    return std::string(reinterpret_cast<const char*>(shortString + 1),
                       std::min<std::size_t>(shortString[0], capacity));
}

void showInfo(bool json) {
    Initialize_Plugin();
    PrinterInfo info{};
    Query_Printer(&info);
    const std::string model = text(info.Model, 255), description = text(info.Description, 255),
                      name = text(info.DriverName, 15), name2 = text(info.DriverName2, 15);
    if (json) {
        using cli::jsonNumber, cli::jsonString;
        std::printf("{\"Version\":%d,\"Model\":%s,\"Description\":%s,\"DriverName\":%s,\"DriverName2\":%s,"
                    "\"Reserved1\":%d,\"Reserved2\":%d,\"MediaWidth\":%s,\"MediaLength\":%s,"
                    "\"XResolution\":%d,\"YResolution\":%d,\"SettingsSize\":%d}\n",
                    info.Version, jsonString(model).c_str(), jsonString(description).c_str(),
                    jsonString(name).c_str(), jsonString(name2).c_str(), info.Reserved1, info.Reserved2,
                    jsonNumber(info.MediaWidth).c_str(), jsonNumber(info.MediaLength).c_str(), info.XResolution,
                    info.YResolution, info.SettingsSize);
        return;
    }
    const std::string length =
        info.MediaLength == 0 ? std::string("0 (roll)") : platform::floatToStr(info.MediaLength) + " mm";
    std::printf("Model:          %s\n", model.c_str());
    std::printf("Description:    %s\n", description.c_str());
    std::printf("Driver name:    %s / %s\n", name.c_str(), name2.c_str());
    std::printf("Version:        %d (%d, %d)\n", info.Version, info.Reserved1, info.Reserved2);
    std::printf("Media width:    %s mm\n", platform::floatToStr(info.MediaWidth).c_str());
    std::printf("Media length:   %s\n", length.c_str());
    std::printf("Resolution:     %d x %d dpi\n", info.XResolution, info.YResolution);
    std::printf("Settings size:  %d bytes\n", info.SettingsSize);
}

const cli::Registration reg{"info", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("info", "Show the printer description the plug-in reports");
    auto json = std::make_shared<bool>(false);
    cmd->add_flag("--json", *json, "Write it as JSON");
    cmd->callback([&ctx, json] { ctx.exitCode = cli::runCommand([&] { showInfo(*json); }); });
}};

}  // namespace
