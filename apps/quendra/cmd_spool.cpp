// quendra spool FILE [--printer NAME|INDEX]: sends a print file to a printer as a raw
// job, through the plug-in (Plugin_SpoolPrintJob), as the host does after a job was
// printed to a file. Without --printer the printer of the saved settings is used.
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli_support.h"
#include "command.h"
#include "platform/short_string.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

// A print file of this driver starts with a printer reset and the HP-GL/2 frame.
bool looksLikePrintFile(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return true;   // the spooling says why it cannot be read
    char head[5] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, "\x1b" "E\x1b%", 4) == 0;
}

void spool(const std::string& file, const std::string& printer, bool force, bool noWindow) {
    // The plug-in picks its windows when it starts.
    if (noWindow) ::setenv("QUENDRA_UI", "terminal", 1);
    if (!force && !looksLikePrintFile(file)) {
        platform::TerminalUi ui;
        if (ui.messageDlg(file + " does not start as a print file of this driver. Send it to the printer anyway?",
                          platform::MsgType::Confirmation, platform::mbYesNo) != platform::ModalResult::Yes)
            throw cli::CommandError(cli::quoted(file) + " not sent: give --force to send it as it is", 1);
    }
    // Resolved before the plug-in starts, so a wrong name costs nothing.
    const bool chosen = !printer.empty();
    const std::int32_t index = chosen ? cli::printerIndexOf(printer) : 0;
    cli::startPlugin();
    if (chosen) {
        std::uint8_t value[256];
        platform::writeShortString(value, 255, std::to_string(index));
        Set_Plugin_Datatype(QUENDRA_KIND_PRINTER_INDEX, value);
    }
    // The plug-in has shown why when nothing was printed: the status says the rest.
    if (Plugin_SpoolPrintJob(file.c_str()) != 1) throw cli::CommandError("", 1);
}

const cli::Registration reg{"spool", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("spool", "Send a print file to a printer as a raw job");
    auto file = std::make_shared<std::string>();
    auto printer = std::make_shared<std::string>();
    auto noWindow = std::make_shared<bool>(false);
    cmd->add_flag("--no-window", *noWindow, "Show the transfer as a terminal line even when a display is available");
    cmd->add_option("FILE", *file, "The print file")->required();
    cmd->add_option("--printer,-p", *printer,
                    "The printer: its name, or its index in `quendra printers` (-1: the default printer); "
                    "without it, the printer of the settings (PrinterIndex)");
    auto force = std::make_shared<bool>(false);
    cmd->add_flag("--force,--yes,-y", *force, "Send a file that does not start as a print file without asking");
    cmd->callback([&ctx, file, printer, force, noWindow] {
        ctx.exitCode = cli::runCommand([&] { spool(*file, *printer, *force, *noWindow); });
    });
}};

}  // namespace
