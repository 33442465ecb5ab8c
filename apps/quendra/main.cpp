// quendra: the reference host of the Quendra Pro driver.
#include <algorithm>
#include <cctype>
#include <memory>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "command.h"
#include "platform/environment.h"
#include "platform/temporary_files.h"
#include "plugin/driver.h"

namespace quendra::cli {

std::vector<std::pair<std::string, Setup>>& registrations() {
    static std::vector<std::pair<std::string, Setup>> list;
    return list;
}

Registration::Registration(std::string name, Setup setup) {
    registrations().emplace_back(std::move(name), std::move(setup));
}

namespace {

std::string& prefixSlot() {
    static std::string prefix = "quendra";
    return prefix;
}
bool quietFlag = false;

}  // namespace

const std::string& messagePrefix() { return prefixSlot(); }
void setMessagePrefix(std::string prefix) { prefixSlot() = std::move(prefix); }
bool quiet() { return quietFlag; }
void setQuiet(bool quiet) { quietFlag = quiet; }

}  // namespace quendra::cli

namespace {

using namespace quendra::cli;

constexpr int kUsage = 2;

// Edits that turn a into b (insert, delete, replace, swap of neighbours).
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "; did you mean X?" for the nearest of the names, or "" when none is near.
std::string didYouMean(std::string_view given, const std::vector<std::string>& names) {
    std::string best;
    std::size_t bestDistance = std::max<std::size_t>(2, given.size() / 3) + 1;
    for (const std::string& name : names) {
        const std::size_t d = name.rfind(given, 0) == 0 && given.size() >= 2 ? 1 : editDistance(given, name);
        if (d < bestDistance) bestDistance = d, best = name;
    }
    return best.empty() ? std::string() : "; did you mean " + best + "?";
}

std::vector<std::string> subcommandNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

CLI::App* subcommandNamed(CLI::App* app, std::string_view name) {
    for (CLI::App* sub : app->get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

std::string commandPath(const CLI::App* app) {
    std::string path;
    for (; app; app = app->get_parent()) path = app->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// The commands named on the command line, outermost first; an unknown one where a command
// is required is a usage error with a hint.
struct Walk {
    CLI::App* deepest;
    std::string unknown;  // the message, when a command name is unknown
};
Walk walkCommands(CLI::App& app, int argc, char** argv) {
    CLI::App* at = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg.empty() || arg[0] == '-') continue;
        if (CLI::App* sub = subcommandNamed(at, arg)) {
            at = sub;
            continue;
        }
        if (at->get_require_subcommand_min() > 0) {
            const std::string what = at == &app ? "command" : "command of " + commandPath(at);
            return {at, "unknown " + what + " \"" + std::string(arg) + "\"" + didYouMean(arg, subcommandNames(at)) +
                            " (quendra help" + (at == &app ? std::string() : " " + commandPath(at).substr(8)) + " lists them)"};
        }
        break;
    }
    return {at, {}};
}

std::vector<std::string> optionNames(const CLI::App* app) {
    std::vector<std::string> names;
    for (; app; app = app->get_parent())
        for (const CLI::Option* o : app->get_options()) {
            for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
            for (const std::string& s : o->get_snames()) names.push_back("-" + s);
        }
    return names;
}

// Usage lines name the whole command: "Usage: quendra profile select ...".
class Formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string) const override {
        return CLI::Formatter::make_usage(app, commandPath(app));
    }
};

// The first option the command line gives that the command does not take, with a hint.
std::string unknownOption(const CLI::App* command, int argc, char** argv) {
    const std::vector<std::string> names = optionNames(command);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg.size() < 2 || arg[0] != '-' || std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.')
            continue;
        const std::string name = arg.substr(0, arg.find('='));
        const bool known = std::find(names.begin(), names.end(), name) != names.end() ||
                           (name[1] != '-' && name.size() > 2 &&
                            std::find(names.begin(), names.end(), name.substr(0, 2)) != names.end());
        if (!known) return "unknown option " + name + didYouMean(name, names);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is written: a signal or a file size limit never leaves a temporary behind.
    quendra::platform::installTemporaryFileCleanup();
    // The picture memory limit, the spool timeout and the rest, for the commands that use the core.
    quendra::platform::setEnvironment(quendra::plugin::Services::readEnvironment());
    CLI::App app{"quendra - print, inspect and tune jobs for Quendra Pro printers", "quendra"};
    app.formatter(std::make_shared<Formatter>());
    app.require_subcommand(1);
    app.set_version_flag("--version", "quendra 2.0");
    bool quietOption = false;
    app.add_flag("-q,--quiet", quietOption, "Only errors and warnings; no progress and no summaries");
    app.footer("quendra help COMMAND shows what a command takes.");
    Context ctx;
    auto& regs = registrations();
    std::sort(regs.begin(), regs.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [name, setup] : regs) setup(app, ctx);

    // quendra help [COMMAND ...]
    auto* help = app.add_subcommand("help", "Show what quendra or one of its commands takes");
    std::vector<std::string> helpTopic;
    help->add_option("COMMAND", helpTopic, "The command, e.g. print or profile select");
    help->callback([&] {
        CLI::App* topic = &app;
        for (const std::string& word : helpTopic) {
            CLI::App* sub = subcommandNamed(topic, word);
            if (!sub) {
                std::fprintf(stderr, "quendra help: unknown command \"%s\"%s (quendra help lists them)\n",
                             word.c_str(), didYouMean(word, subcommandNames(topic)).c_str());
                ctx.exitCode = kUsage;
                return;
            }
            topic = sub;
        }
        // Through the formatter: App::help() of the program would show the help of the
        // command being run, help itself.
        std::fputs(topic->get_formatter()->make_help(topic, "", CLI::AppFormatMode::Normal).c_str(), stdout);
    });

    if (argc <= 1) {
        std::fputs(app.help().c_str(), stderr);
        return kUsage;
    }
    const Walk walk = walkCommands(app, argc, argv);
    setMessagePrefix(commandPath(walk.deepest));
    if (!walk.unknown.empty()) {
        std::fprintf(stderr, "quendra: %s\n", walk.unknown.c_str());
        return kUsage;
    }
    // -q is taken wherever it stands; a command that reads its values as extras
    // (convert's numbers) takes the ones after -- alike.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
    for (auto it = args.end(); it != args.begin();) {
        --it;
        if (*it == "--") {
            if (walk.deepest->get_allow_extras()) it = args.erase(it);
            break;
        }
        if (*it == "-q" || *it == "--quiet") {
            setQuiet(true);
            it = args.erase(it);
        }
    }
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // Help and version requests end well; every mistake on the command line is status 2.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&e))
            if (std::string unknown = unknownOption(walk.deepest, argc, argv); !unknown.empty()) message = unknown;
        std::fprintf(stderr, "%s: %s (quendra help%s shows what it takes)\n", messagePrefix().c_str(), message.c_str(),
                     walk.deepest == &app ? "" : (" " + commandPath(walk.deepest).substr(8)).c_str());
        return kUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", messagePrefix().c_str(), e.what());
        return 1;
    }
    return ctx.exitCode;
}
