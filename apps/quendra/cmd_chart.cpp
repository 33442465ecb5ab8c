// quendra chart NAME [--png FILE] [--yes] [--answer TEXT ...] [--file PATH ...] [--request FILE]:
// one of the settings dialog's test prints or profile sheets, printed through the
// driver to the output of the stored settings (print file or printer queue). The
// questions the dialog would ask are answered from the command line, at the
// terminal, or by their safe default; --png writes what goes to the printer as a
// picture of the inks on white (a second job of the command as FILE-2.png and so on;
// an ink page pair as FILE.png with both pages' inks, FILE-a.png and FILE-b.png).
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "command.h"
#include "platform/bitmap.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/boundary.h"
#include "plugin/driver.h"
#include "plugin/settings.h"
#include "plugin_session.h"
#include "windows_ui.h"

namespace {

using namespace quendra;
using platform::ModalResult;

void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// The terminal, with the answers of the command line taken first: input boxes from
// --answer in order, file dialogs only from --file (none left: cancelled), and with
// --yes every question that offers Yes answered Yes (OK where OK / Cancel is asked).
class ChartUi : public platform::TerminalUi {
public:
    bool yes = false;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> fileAnswers;

    ModalResult messageDlg(std::string_view text, platform::MsgType type, platform::MsgButtons buttons) override {
        // Abort / Retry is never answered for the user: Retry could repeat a failure for ever.
        if (yes && !(buttons & platform::mbAbort)) {
            if (buttons & platform::mbYes) {
                say(oneLine(text) + " [Yes]\n");
                return ModalResult::Yes;
            }
            if ((buttons & platform::mbOK) && (buttons & platform::mbCancel)) {
                say(oneLine(text) + " [OK]\n");
                return ModalResult::OK;
            }
        }
        return TerminalUi::messageDlg(text, type, buttons);
    }
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        if (inputAnswers.empty()) return TerminalUi::inputQuery(caption, prompt, value);
        value = inputAnswers.front();
        inputAnswers.pop_front();
        say(oneLine(caption) + ": " + oneLine(prompt) + " " + value + "\n");
        return true;
    }
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<platform::FileFilter>&,
                                              std::string_view) override {
        return nextFile(title);
    }
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<platform::FileFilter>&,
                                              std::string_view) override {
        return nextFile(title);
    }

private:
    std::optional<std::string> nextFile(std::string_view title) {
        if (fileAnswers.empty()) {
            say(oneLine(title) + ": cancelled (no --file given)\n");
            return std::nullopt;
        }
        std::string f = fileAnswers.front();
        fileAnswers.pop_front();
        say(oneLine(title) + ": " + f + "\n");
        return f;
    }
};

// One field=value a line; blank lines and lines starting with # are skipped.
std::map<std::string, std::string> readRequest(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw cli::CommandError("cannot read the request file " + cli::quoted(file), 2);
    std::map<std::string, std::string> fields;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (platform::trim(line).empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || platform::trim(line.substr(0, eq)).empty())
            throw cli::CommandError(file + ":" + std::to_string(number) + ": not a field=value line", 2);
        fields[platform::trim(line.substr(0, eq))] = line.substr(eq + 1);
    }
    return fields;
}

// The picture of the n-th job of the command: FILE, then FILE-2, FILE-3 ... (extension kept).
std::string numbered(const std::string& file, int n, const std::string& suffix = {}) {
    if (n <= 1 && suffix.empty()) return file;
    const std::filesystem::path p(file);
    std::string stem = (p.parent_path() / p.stem()).string();
    if (n > 1) stem += "-" + std::to_string(n);
    return stem + suffix + p.extension().string();
}

void listCommands() {
    for (const charts::ChartCommand& c : charts::chartCommands())
        std::printf("%-22s %s\n", std::string(c.name).c_str(), std::string(c.caption).c_str());
}

struct Options {
    std::string name, png, request;
    bool yes = false, list = false, noWindow = false;
    std::vector<std::string> answers, files;
};

int chart(const Options& o) {
    if (o.list || o.name.empty()) {
        listCommands();
        return o.list ? 0 : 2;
    }
    const charts::ChartCommand* command = charts::findChartCommand(o.name);
    if (!command)
        throw cli::CommandError("no chart is named " + cli::quoted(o.name) + " (quendra chart --list lists them)", 2);
    std::map<std::string, std::string> request;
    if (!o.request.empty()) request = readRequest(o.request);

    auto ui = std::make_shared<ChartUi>();
    ui->yes = o.yes;
    ui->inputAnswers.assign(o.answers.begin(), o.answers.end());
    ui->fileAnswers.assign(o.files.begin(), o.files.end());
    plugin::Services services = plugin::Services::system();
    services.ui = cli::withWindows(ui, o.noWindow);
    plugin::Driver driver(services);
    plugin::initializePlugin(driver);
    const std::int32_t printerIndex = driver.settings.PrinterIndex;

    int job = 0;
    const auto writePng = [&](const platform::Bitmap& picture, const std::string& file) {
        platform::savePng(picture, file);
        say("Chart written to " + file + "\n");
    };
    charts::ChartRun run{driver,
                         [&](const platform::Bitmap& chart) {
                             if (!o.png.empty()) writePng(charts::chartDisplay(chart), numbered(o.png, ++job));
                         },
                         [&](const platform::Bitmap& a, const platform::Bitmap& b) {
                             if (o.png.empty()) return;
                             ++job;
                             writePng(charts::inkPagesDisplay(a, b), numbered(o.png, job));
                             const platform::Bitmap white(a.width(), a.height(), 24);
                             writePng(charts::inkPagesDisplay(a, white), numbered(o.png, job, "-a"));
                             writePng(charts::inkPagesDisplay(white, b), numbered(o.png, job, "-b"));
                         }};
    run.request = std::move(request);
    const bool finished = charts::runChartCommand(*command, run);
    // "Add" selects the printers it found; the dialog would store that on OK.
    if (driver.settings.PrinterIndex != printerIndex) cli::saveRecord(driver.settings);
    if (!finished) return 1;
    if (run.jobsFailed > 0) throw cli::CommandError("the print job failed", 1);
    return 0;
}

const cli::Registration reg{"chart", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("chart", "Print a test chart or profile sheet (quendra chart --list names them)");
    auto o = std::make_shared<Options>();
    cmd->add_option("NAME", o->name, "The chart, e.g. test-page, cmyk, color-patches-6");
    std::string names = "Charts:";
    for (const charts::ChartCommand& c : charts::chartCommands()) names += " " + std::string(c.name);
    cmd->footer(names);
    cmd->add_flag("--list,-l", o->list, "List the charts");
    cmd->add_option("--png", o->png, "Also write each printed chart as a PNG picture of its inks on white");
    cmd->add_flag("--yes,-y", o->yes, "Answer every question Yes (OK where OK or Cancel is asked)");
    cmd->add_flag("--no-window", o->noWindow, "Show the job's status as a terminal line even when a display is available");
    cmd->add_option("--answer,-a", o->answers, "The answer of the next input box (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--file,-f", o->files, "The choice of the next file dialog (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--request", o->request, "The profile request record: one field=value a line");
    cmd->callback([&ctx, o] {
        int status = 0;
        ctx.exitCode = cli::runCommand([&] { status = chart(*o); });
        if (ctx.exitCode == 0) ctx.exitCode = status;
    });
}};

}  // namespace
