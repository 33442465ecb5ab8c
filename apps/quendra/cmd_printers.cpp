// quendra printers: the printers of the print server, with the index the settings
// store as PrinterIndex (-1 stands for the default printer).
#include <algorithm>
#include <cstdio>
#include <string>

#include "command.h"
#include "platform/spooler.h"
#include "plugin_session.h"

namespace {

using namespace quendra;

void listPrinters() {
    auto spooler = platform::makeCupsSpooler();
    spooler->clearLastError();
    const auto printers = spooler->printers();
    if (printers.empty() && spooler->lastError()) {
        std::string reason = spooler->errorText(spooler->lastError());
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        throw cli::CommandError("cannot list the printers: " + reason, 1);
    }
    if (printers.empty()) {
        std::puts("No printers.");
        return;
    }
    std::size_t width = 7;
    for (const auto& p : printers) width = std::max(width, p.name.size());
    std::printf("%5s  %-*s  %s\n", "Index", static_cast<int>(width), "Printer", "Device");
    const platform::PrinterEntry* defaultPrinter = nullptr;
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const auto& p = printers[i];
        if (p.isDefault) defaultPrinter = &p;
        std::printf("%5zu%c %-*s  %s\n", i, p.isDefault ? '*' : ' ', static_cast<int>(width),
                    p.name.c_str(), p.port.c_str());
    }
    if (defaultPrinter)
        std::printf("%5d  the default printer (*): %s\n", -1, defaultPrinter->name.c_str());
    else
        std::printf("%5d  the default printer: none is set\n", -1);
}

const cli::Registration reg{"printers", [](CLI::App& app, cli::Context& ctx) {
    app.add_subcommand("printers", "List the printers with the index the settings use (PrinterIndex)")
        ->callback([&ctx] { ctx.exitCode = cli::runCommand(listPrinters); });
}};

}  // namespace
