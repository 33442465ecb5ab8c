// quendra printers [--json]: the printers of the print server, with the index the
// settings store as PrinterIndex (-1 stands for the default printer).
// quendra printers add NAME DEVICE-URI: a raw queue added with lpadmin and chosen as the
// printer of the settings.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli_support.h"
#include "command.h"
#include "platform/spooler.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace because
// inside it would name a different variable, not the C library's.
extern char** environ;

namespace {

using namespace quendra;

std::vector<platform::PrinterEntry> readPrinters() {
    auto spooler = platform::makeCupsSpooler();
    // Cleared first so that an error seen after the query belongs to this query. An empty list
    // alone is no error: it throws only together with an error code, otherwise the empty list is
    // returned.
    spooler->clearLastError();
    auto printers = spooler->printers();
    if (printers.empty() && spooler->lastError()) {
        std::string reason = spooler->errorText(spooler->lastError());
        // One trailing newline is dropped so that the rest of the message stays on the same line.
        if (!reason.empty() && reason.back() == '\n') reason.pop_back();
        throw cli::CommandError("cannot list the printers: " + reason + " (is the print server running?)", 1);
    }
    return printers;
}

void listPrinters(bool json) {
    const auto printers = readPrinters();
    // Handled before the empty case below, so that --json gives [] for no printers and not a
    // sentence.
    if (json) {
        std::string o = "[";
        for (std::size_t i = 0; i < printers.size(); ++i)
            o += std::string(i ? "," : "") + "{\"Index\":" + std::to_string(i) +
                 ",\"Name\":" + cli::jsonString(printers[i].name) + ",\"Device\":" + cli::jsonString(printers[i].port) +
                 ",\"Default\":" + (printers[i].isDefault ? "true" : "false") + "}";
        std::printf("%s]\n", o.c_str());
        return;
    }
    if (printers.empty()) {
        std::puts("No printers. Add one with quendra printers add NAME DEVICE-URI.");
        return;
    }
    // 7 is the length of the heading "Printer". The column grows to the longest name, so a
    // 12-character name makes it 12 wide.
    std::size_t width = 7;
    for (const auto& p : printers) width = std::max(width, p.name.size());
    std::printf("%5s  %-*s  %s\n", "Index", static_cast<int>(width), "Printer", "Device");
    const platform::PrinterEntry* defaultPrinter = nullptr;
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const auto& p = printers[i];
        // Points into the printers vector, which is const and lives to the end of the function, so
        // the pointer stays valid for the last line.
        if (p.isDefault) defaultPrinter = &p;
        // The mark takes the place of the first of the two spaces in the heading's format, so the
        // columns line up with or without the star.
        std::printf("%5zu%c %-*s  %s\n", i, p.isDefault ? '*' : ' ', static_cast<int>(width),
                    p.name.c_str(), p.port.c_str());
    }
    if (defaultPrinter)
        std::printf("%5d  the default printer (*): %s\n", -1, defaultPrinter->name.c_str());
    else
        std::printf("%5d  the default printer: none is set\n", -1);
}

// lpadmin -p NAME -E -v URI: a raw queue (no driver: the print file goes to the device as it is).
void addPrinter(const std::string& name, const std::string& uri) {
    // A leading - would make lpadmin read the name as an option. The other characters are refused
    // before anything is started.
    if (name.empty() || name.find_first_of("/#\\ \t") != std::string::npos || name[0] == '-')
        throw cli::CommandError("a printer name has no spaces, /, # or \\ and does not start with -: " +
                                    cli::quoted(name),
                                2);
    // An empty URI has no colon and fails the first test. The leading - is refused for the same
    // reason as in the name.
    if (uri.find(':') == std::string::npos || uri[0] == '-')
        throw cli::CommandError("the device is a URI such as socket://192.168.1.20:9100 or usb://..., not " +
                                    cli::quoted(uri),
                                2);
    // args owns the texts and argv only points into them, so args must not change or go away
    // before the spawn. Each argument is passed as it is, with no shell to split or expand it.
    std::vector<std::string> args{"lpadmin", "-p", name, "-E", "-v", uri};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno. With no file actions
    // lpadmin shares this program's terminal, which is where the "see above" messages below
    // appear.
    if (const int e = posix_spawnp(&pid, "lpadmin", nullptr, nullptr, argv.data(), environ); e != 0)
        throw cli::CommandError(std::string("cannot start lpadmin: ") + std::strerror(e) +
                                    " (install the CUPS client programs)",
                                1);
    int status = 0;
    // A signal can interrupt the wait before lpadmin has ended; the wait is then repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An lpadmin ended by a signal also counts as failed. WEXITSTATUS has a meaning only after
    // WIFEXITED is true, hence the order.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw cli::CommandError("lpadmin could not add " + cli::quoted(name) +
                                    " (see above; adding a printer may need sudo or the lpadmin group)",
                                1);
    // The new queue becomes the printer of the settings, as the settings dialog's Add does.
    const auto printers = readPrinters();
    // The index is the queue's place in the list read after the addition. If the list is now A, B,
    // NAME, then PrinterIndex becomes 2.
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (printers[i].name == name) {
            // Taken only after lpadmin has finished, so the settings are not locked while it runs,
            // and held through the save.
            const auto lock = cli::lockSettings();
            plugin::DriverSettings s = cli::startPlugin();
            s.PrinterIndex = static_cast<std::int32_t>(i);
            // s is a copy, so the new index must be handed back to the plug-in before its record
            // is read and saved.
            Set_Plugin_Data(&s, QUENDRA_SETTINGS_SIZE);
            cli::saveRecord(cli::pluginRecord());
            if (!cli::quiet()) std::printf("Added printer %s (index %zu), now the printer of the settings\n", name.c_str(), i);
            return;
        }
    throw cli::CommandError("lpadmin ended well but the printer list has no " + cli::quoted(name), 1);
}

const cli::Registration reg{"printers", [](CLI::App& app, cli::Context& ctx) {
    auto* printers = app.add_subcommand("printers", "List the printers with the index the settings use (PrinterIndex)");
    auto json = std::make_shared<bool>(false);
    printers->add_flag("--json", *json, "Write the list as JSON: Index, Name, Device, Default");
    printers->callback([&ctx, json, printers] {
        // The parent's callback also runs when a subcommand was given. Without this test, printers
        // add would print the list as well and have its exit code set twice.
        if (printers->get_subcommands().empty()) ctx.exitCode = cli::runCommand([&] { listPrinters(*json); });
    });
    auto name = std::make_shared<std::string>();
    auto uri = std::make_shared<std::string>();
    auto* add = printers->add_subcommand("add", "Add a raw print queue with lpadmin and make it the printer of the settings");
    add->add_option("NAME", *name, "The queue's name")->required();
    add->add_option("DEVICE-URI", *uri, "Where the printer is: socket://HOST:9100, ipp://HOST/..., usb://...")
        ->required();
    add->callback([&ctx, name, uri] { ctx.exitCode = cli::runCommand([&] { addPrinter(*name, *uri); }); });
}};

}  // namespace
