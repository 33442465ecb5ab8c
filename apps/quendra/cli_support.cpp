#include "cli_support.h"

#include <cstddef>
#include <memory>

#include "platform/spooler.h"
#include "platform/text.h"
#include "plugin_session.h"

namespace quendra::cli {

std::int32_t printerIndexOf(const std::string& printer) {
    if (auto n = platform::parseInt(printer)) return *n;
    auto spooler = platform::makeCupsSpooler();
    spooler->clearLastError();
    const auto printers = spooler->printers();
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (platform::equalsIgnoreCase(printers[i].name, printer)) return static_cast<std::int32_t>(i);
    if (spooler->lastError()) {
        std::string reason = spooler->errorText(spooler->lastError());
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        throw CommandError("cannot list the printers: " + reason, 1);
    }
    throw CommandError("no printer is named " + cli::quoted(printer) + " (quendra printers lists them)", 2);
}

CLI::App* profileCommand(CLI::App& app) {
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == "profile") return sub;
    CLI::App* profile = app.add_subcommand("profile", "Make, list and choose profiles");
    profile->require_subcommand(1);
    return profile;
}

}  // namespace quendra::cli
