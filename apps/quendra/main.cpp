// quendra: the reference host of the Quendra Pro driver.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "command.h"
#include "platform/temporary_files.h"

namespace quendra::cli {

std::vector<std::pair<std::string, Setup>>& registrations() {
    static std::vector<std::pair<std::string, Setup>> list;
    return list;
}

Registration::Registration(std::string name, Setup setup) {
    registrations().emplace_back(std::move(name), std::move(setup));
}

}  // namespace quendra::cli

int main(int argc, char** argv) {
    using namespace quendra::cli;
    // Before any file is written: a signal or a file size limit never leaves a temporary behind.
    quendra::platform::installTemporaryFileCleanup();
    CLI::App app{"quendra - print, inspect and tune jobs for Quendra Pro printers"};
    app.require_subcommand(1);
    Context ctx;
    auto& regs = registrations();
    std::sort(regs.begin(), regs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [name, setup] : regs) setup(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests end well; every mistake on the command line is status 2.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quendra: %s\n", e.what());
        return 1;
    }
    return ctx.exitCode;
}
