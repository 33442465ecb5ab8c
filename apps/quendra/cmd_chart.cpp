// quendra chart NAME [--png FILE] [--yes] [--answer TEXT ...] [--file PATH ...] [--request FILE]:
// one of the settings dialog's test prints or profile sheets, printed by the plug-in
// (Quendra_Chart_Run) to the output of the stored settings (print file or printer
// queue). The questions the dialog would ask are answered from the command line, at the
// terminal, or by their safe default; with a display the job's windows show on Qt
// beside the terminal lines (--no-window: the lines only); --png writes what goes to the printer as a
// picture of the inks on white (a second job of the command as FILE-2.png and so on;
// an ink page pair as FILE.png with both pages' inks, FILE-a.png and FILE-b.png).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "platform/bitmap.h"
#include "platform/image_io.h"
#include "platform/short_string.h"
#include "platform/text.h"
#include "plugin_session.h"
#include "quendra/plugin.h"

namespace {

using namespace quendra;

void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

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

struct Chart {
    std::string name, caption;
};

// The charts as the plug-in lists them.
std::vector<Chart> charts() {
    std::vector<Chart> list;
    std::uint8_t name[256], caption[256];
    for (std::int32_t i = 0; Quendra_Chart_Describe(i, name, caption); ++i)
        list.push_back({platform::readShortString(name), platform::readShortString(caption)});
    return list;
}

void listCommands() {
    for (const Chart& c : charts()) std::printf("%-22s %s\n", c.name.c_str(), c.caption.c_str());
}

struct Options {
    std::string name, png, request;
    bool yes = false, list = false, noWindow = false;
    std::vector<std::string> answers, files;
};

// A picture of the plug-in's, copied while the call lasts.
platform::Bitmap copyOf(Quendra_BitmapHandle picture) {
    const int w = Quendra_Bitmap_Width(picture), h = Quendra_Bitmap_Height(picture);
    const int bits = Quendra_Bitmap_BitsPerPixel(picture);
    platform::Bitmap copy(w, h, bits);
    const auto rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(bits / 8);
    for (int y = 0; y < h; ++y) std::memcpy(copy.scanLine(y), Quendra_Bitmap_ScanLine(picture, y), rowBytes);
    return copy;
}

void writePicture(void* context, std::int32_t job, std::int32_t part, Quendra_BitmapHandle picture) {
    const std::string& png = *static_cast<const std::string*>(context);
    static constexpr const char* kPartSuffix[] = {"", "-a", "-b"};
    const std::string file = numbered(png, job, part >= 1 && part <= 2 ? kPartSuffix[part] : "");
    platform::savePng(copyOf(picture), file);
    say("Chart written to " + file + "\n");
}

int chart(const Options& o) {
    if (o.list || o.name.empty()) {
        listCommands();
        return o.list ? 0 : 2;
    }
    std::vector<std::string> request;
    if (!o.request.empty())
        for (const auto& [field, value] : readRequest(o.request)) request.push_back(field + "=" + value);

    // The plug-in's windows follow the environment it starts in, as for quendra print.
    if (o.noWindow) ::setenv("QUENDRA_UI", "terminal", 1);
    const std::int32_t printerIndex = cli::startPlugin().PrinterIndex;
    std::vector<const char*> inputs, files, fields;
    for (const std::string& a : o.answers) inputs.push_back(a.c_str());
    for (const std::string& f : o.files) files.push_back(f.c_str());
    for (const std::string& r : request) fields.push_back(r.c_str());
    const Quendra_ChartAnswers answers{inputs.data(), static_cast<std::int32_t>(inputs.size()),
                                       files.data(),  static_cast<std::int32_t>(files.size()),
                                       fields.data(), static_cast<std::int32_t>(fields.size()),
                                       static_cast<std::uint8_t>(o.yes ? 1 : 0)};
    std::string png = o.png;
    const std::int32_t result =
        Quendra_Chart_Run(o.name.c_str(), &answers, o.png.empty() ? nullptr : writePicture, &png);
    if (result < 0)
        throw cli::CommandError("no chart is named " + cli::quoted(o.name) + " (quendra chart --list lists them)", 2);
    // "Add" selects the printers it found; the dialog would store that on OK.
    const plugin::DriverSettings after = cli::pluginRecord();
    if (after.PrinterIndex != printerIndex) cli::saveRecord(after);
    if (result == 1) return 1;
    if (result == 2) throw cli::CommandError("the print job failed", 1);
    return 0;
}

const cli::Registration reg{"chart", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("chart", "Print a test chart or profile sheet (quendra chart --list names them)");
    auto o = std::make_shared<Options>();
    cmd->add_option("NAME", o->name, "The chart, e.g. test-page, cmyk, color-patches-6");
    std::string names = "Charts:";
    for (const Chart& c : charts()) names += " " + c.name;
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
