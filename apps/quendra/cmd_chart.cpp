// quendra chart NAME [-o FILE | --printer NAME|INDEX] [--profile P] [--png FILE] [--yes]
// [--answer TEXT ...] [--file PATH ...] [--request FILE]: one of the settings dialog's
// test prints or profile sheets, printed by the plug-in (Quendra_Chart_Run) into a print
// file or to a printer, as quendra print does (without -o and --printer: the output of
// the stored settings). The options apply to this run only. The questions the dialog
// would ask are answered from the command line, at the
// terminal, or by their safe default; with a display the job's windows show on Qt
// beside the terminal lines (--no-window: the lines only); --png writes what goes to the printer as a
// picture of the inks on white (a second job of the command as FILE-2.png and so on;
// an ink page pair as FILE.png with both pages' inks, FILE-a.png and FILE-b.png).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_support.h"
#include "command.h"
#include "platform/bitmap.h"
#include "platform/image_io.h"
#include "platform/short_string.h"
#include "platform/text.h"
#include "plugin_session.h"
#include "print_job.h"
#include "profile_name.h"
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

// The plug-in's commands that print nothing and have a quendra command of their own.
struct Moved {
    std::string_view chart, command;
};
constexpr Moved kMoved[] = {
    {"flush-cache", "quendra cache flush"}, {"add-printer", "quendra printers add"}, {"send-file", "quendra spool"}};

const Moved* movedCommand(const std::string& name) {
    for (const Moved& m : kMoved)
        if (platform::equalsIgnoreCase(m.chart, name)) return &m;
    if (platform::equalsIgnoreCase(name, "Flush Cache")) return &kMoved[0];
    if (platform::equalsIgnoreCase(name, "Add")) return &kMoved[1];
    if (platform::equalsIgnoreCase(name, "Send File")) return &kMoved[2];
    return nullptr;
}

// Charts that print nothing by design: the ink mixture is a message.
bool printsNothing(const std::string& name) {
    return platform::equalsIgnoreCase(name, "calc-ink-mixture") || platform::equalsIgnoreCase(name, "Calc Ink Mixture");
}

// The combination charts' test colour: 0 prints every entry, 1 ... last fills every patch
// with that entry, a number above the last prints a blank page.
struct Combinations {
    std::string_view chart;
    int last;
};
constexpr Combinations kCombinations[] = {{"cmyk", 14}, {"cmyk-or-gr", 41}, {"cmyk-or-gr-rd-bl", 92}};

// The charts as the plug-in lists them, without the moved commands.
std::vector<Chart> charts() {
    std::vector<Chart> list;
    std::uint8_t name[256], caption[256];
    for (std::int32_t i = 0; Quendra_Chart_Describe(i, name, caption); ++i) {
        Chart c{platform::readShortString(name), platform::readShortString(caption)};
        if (!movedCommand(c.name)) list.push_back(std::move(c));
    }
    return list;
}

void listCommands() {
    for (const Chart& c : charts()) std::printf("%-22s %s\n", c.name.c_str(), c.caption.c_str());
}

struct Options {
    std::string name, png, request, output, printer, profile, variants, picture;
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

struct Printed {
    std::string png;   // "" when no pictures are wanted
    int jobs = 0;      // the jobs the chart printed
};

void notePrinted(void* context, std::int32_t job, std::int32_t part, Quendra_BitmapHandle picture) {
    Printed& printed = *static_cast<Printed*>(context);
    printed.jobs = std::max(printed.jobs, static_cast<int>(job));
    if (printed.png.empty()) return;
    static constexpr const char* kPartSuffix[] = {"", "-a", "-b"};
    const std::string file = numbered(printed.png, job, part >= 1 && part <= 2 ? kPartSuffix[part] : "");
    platform::savePng(copyOf(picture), file);
    if (!cli::quiet()) say("Chart written to " + file + "\n");
}

int chart(const Options& o) {
    if (o.list || o.name.empty()) {
        listCommands();
        if (!o.list) say(cli::messagePrefix() + ": give the chart's name (the list above)\n");
        return o.list ? 0 : 2;
    }
    if (const Moved* moved = movedCommand(o.name))
        throw cli::CommandError(std::string(moved->chart) + " is no chart: use " + std::string(moved->command), 2);
    if (!o.output.empty() && !o.printer.empty())
        throw cli::CommandError("-o and --printer do not go together here: give one of them", 2);
    // The profile sheets of a profile request print nothing without the request record.
    for (const char* sheet : {"print-profile", "custom-profile-1"})
        if (platform::equalsIgnoreCase(o.name, sheet) && o.request.empty())
            throw cli::CommandError(std::string(sheet) +
                                        " prints the profile request: give it with --request FILE (one field=value "
                                        "a line; BusinessName and Email at least)",
                                    2);
    if (platform::equalsIgnoreCase(o.name, "gma-samples") && (o.variants.empty() || o.picture.empty()))
        throw cli::CommandError("gma-samples prints the variants of a window list on a preview image: give "
                                "--variants FILE.gmw and --picture IMAGE",
                                2);
    std::vector<std::string> request;
    if (!o.request.empty())
        for (const auto& [field, value] : readRequest(o.request)) request.push_back(field + "=" + value);
    for (const Combinations& c : kCombinations)
        if (platform::equalsIgnoreCase(c.chart, o.name) && !o.answers.empty())
            if (const auto n = platform::parseInt(o.answers.front()); n && (*n > c.last || *n < 0))
                say(cli::messagePrefix() + ": warning: test colour " + o.answers.front() + " is past the last entry (" +
                    std::to_string(c.last) + ") of " + std::string(c.chart) + ": the page is blank\n");

    // Resolved before the plug-in starts, so a wrong name costs nothing.
    std::filesystem::path profile, output;
    if (!o.profile.empty()) profile = cli::findProfile(o.profile);
    const std::int32_t printerIndex = o.printer.empty() ? 0 : cli::printerIndexOf(o.printer);
    if (!o.output.empty()) {
        std::error_code ec;
        output = std::filesystem::absolute(o.output, ec).lexically_normal();
        if (ec || std::filesystem::is_directory(output, ec))
            throw cli::CommandError(cli::quoted(o.output) + " is a folder: give a file in it", 2);
        if (!std::filesystem::is_directory(output.parent_path(), ec))
            throw cli::CommandError("the folder " + cli::quoted(output.parent_path().string()) +
                                        " does not exist: make it first (mkdir -p)",
                                    2);
        if (!cli::confirmReplace(output, o.yes))
            throw cli::CommandError(cli::quoted(output.string()) + " kept: give --yes to replace it", 1);
    }

    // The plug-in's windows follow the environment it starts in, as for quendra print.
    if (o.noWindow) ::setenv("QUENDRA_UI", "terminal", 1);
    cli::startPlugin();
    if (!profile.empty()) cli::loadProfileForJob(profile);
    if (!o.picture.empty()) cli::setPreviewPicture(o.picture);
    if (!output.empty()) cli::setDataKind(QUENDRA_KIND_OUTPUT_FILE, output.string(), "the output file");
    if (!o.printer.empty()) {
        cli::setDataKind(QUENDRA_KIND_OUTPUT_FILE, "", "the output file");
        cli::setDataKind(QUENDRA_KIND_PRINTER_INDEX, std::to_string(printerIndex), "the printer index");
    }
    const plugin::DriverSettings job = cli::pluginRecord();
    std::vector<const char*> inputs, files, fields;
    if (!o.variants.empty()) files.push_back(o.variants.c_str());
    for (const std::string& a : o.answers) inputs.push_back(a.c_str());
    for (const std::string& f : o.files) files.push_back(f.c_str());
    for (const std::string& r : request) fields.push_back(r.c_str());
    const Quendra_ChartAnswers answers{inputs.data(), static_cast<std::int32_t>(inputs.size()),
                                       files.data(),  static_cast<std::int32_t>(files.size()),
                                       fields.data(), static_cast<std::int32_t>(fields.size()),
                                       static_cast<std::uint8_t>(o.yes ? 1 : 0)};
    Printed printed{o.png};
    const std::int32_t result = Quendra_Chart_Run(o.name.c_str(), &answers, notePrinted, &printed);
    if (result < 0)
        throw cli::CommandError("no chart is named " + cli::quoted(o.name) + " (quendra chart --list lists them)", 2);
    if (result == 1) throw cli::CommandError("the chart was not printed (see above)", 1);
    if (result == 2) throw cli::CommandError("the print job failed", 1);
    if (printsNothing(o.name)) return 0;
    if (printed.jobs == 0)
        throw cli::CommandError("nothing was printed: a question was answered No or cancelled (give --yes, or "
                                "--answer for an input box)",
                                1);
    const std::string where = !job.OutputFile.view().empty()
                                  ? std::string(job.OutputFile.view())
                                  : "printer " + cli::printerNameOf(job.PrinterIndex);
    if (!cli::quiet()) std::printf("Printed %s to %s\n", o.name.c_str(), where.c_str());
    return 0;
}

const cli::Registration reg{"chart", [](CLI::App& app, cli::Context& ctx) {
    auto* cmd = app.add_subcommand("chart", "Print a test chart or profile sheet (quendra chart --list names them)");
    auto o = std::make_shared<Options>();
    cmd->add_option("NAME", o->name, "The chart, e.g. test-page, cmyk, color-patches-6");
    std::string names = "Charts:";
    for (const Chart& c : charts()) names += " " + c.name;
    cmd->footer(names +
                "\n\nAnswers: test-page, linear-curve-test and single-ramp ask \"Print ...?\" (--yes prints them).\n"
                "cmyk, cmyk-or-gr and cmyk-or-gr-rd-bl ask for a test colour (--answer N): 0 prints every ink\n"
                "combination; N fills every patch with combination N (cmyk 1 ... 14, cmyk-or-gr 1 ... 41,\n"
                "cmyk-or-gr-rd-bl 1 ... 92); a number past the last prints a blank page.\n"
                "calc-ink-mixture asks for \"ix iy iz [im] gamma\" and shows the ink amounts; it prints nothing.\n"
                "A question answered No or cancelled prints nothing and ends with status 1.");
    cmd->add_flag("--list,-l", o->list, "List the charts");
    cmd->add_option("-o,--output", o->output, "Print into this file (asks before replacing it; --yes replaces it)");
    cmd->add_option("--printer,-p", o->printer,
                    "The printer: its name, or its index in `quendra printers` (-1: the default printer)");
    cmd->add_option("--profile", o->profile,
                    "Profile file, or a name in the profile directory or the Profiles folder, for this run");
    cmd->add_option("--png", o->png, "Also write each printed chart as a PNG picture of its inks on white");
    cmd->add_flag("--yes,-y", o->yes,
                  "Answer every question Yes (OK where OK or Cancel is asked), at a terminal too");
    cmd->add_flag("--no-window", o->noWindow, "Show the job's status as a terminal line even when a display is available");
    cmd->add_option("--answer,-a", o->answers, "The answer of the next input box (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--file,-f", o->files, "The choice of the next file dialog (repeatable)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_option("--request", o->request, "The profile request record: one field=value a line");
    cmd->add_option("--variants", o->variants, "gma-samples: the window-list file (.gmw) whose variants it prints");
    cmd->add_option("--picture", o->picture, "gma-samples: the preview image the tiles show");
    cmd->callback([&ctx, o] {
        int status = 0;
        ctx.exitCode = cli::runCommand([&] { status = chart(*o); });
        if (ctx.exitCode == 0) ctx.exitCode = status;
    });
}};

}  // namespace
