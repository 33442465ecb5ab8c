/*
 * Each settings-dialog command here is a function that takes a ChartRun, and testPrintCommands
 * ties it to its caption and id. The printing commands ask the user first, build a bitmap or a
 * Patch table, and pass the chart to printChart; a cancelled question ends the command before
 * anything is printed. The ink calculator uses the same job context but only separates one pixel
 * and shows the amounts. The printer commands work on the spooler and write their choice into the
 * job's settings, while spooling a file updates the job counters in ChartRun.
 */
#include "charts/test_prints.h"

#include <algorithm>
#include <bit>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <optional>
#include <set>

#include "output/spool_file.h"
#include "platform/atomic_file.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "model/ink_tables.h"
#include "plugin/path_settings.h"
#include "separation/separation.h"
#include "separation/separation_tables.h"

namespace quendra::charts {

namespace {

using platform::ModalResult;
using platform::MsgType;

// Indexed by bit number: bit 0 of an ink mask is K, bit 1 is C, and so on up to bit 7, B. The
// plane order in calcInkMixture is the same, so the two must change together.
constexpr char kInkLetters[] = "KCMYOGRB";

bool confirmed(platform::Ui& ui, std::string_view question) {
    // Only an explicit Yes counts; closing the box in some other way is a refusal.
    return ui.messageDlg(question, MsgType::Confirmation, platform::mbYesNo) == ModalResult::Yes;
}

// The user's short date (the locale of LC_TIME), as the dialog's date text.
std::string shortDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64] = {};
    // A locale object of its own gives the user's date format without setlocale, which would
    // change number and text handling for the whole process. If it cannot be created, the
    // process's current locale formats the date.
    if (locale_t loc = newlocale(LC_TIME_MASK, "", locale_t{})) {
        strftime_l(buf, sizeof buf, "%x", &local, loc);
        freelocale(loc);
    } else {
        std::strftime(buf, sizeof buf, "%x", &local);
    }
    return buf;
}

void printRampTest(ChartRun& run, std::string_view question, int unit, float gamma) {
    if (!confirmed(run.job.ui, question)) return;
    const platform::Bitmap chart = cutChart(rampChart(testPageLines(), unit, 4), 60);
    printChart(run, chart, gamma, kTestPageTitle, kTestPageDoc);
}

void printSingleRamp(ChartRun& run) {
    if (!confirmed(run.job.ui, "Print Single Gray Ramp?")) return;
    printChart(run, cutChart(singleRamp(6), 60), 0.0f, kTestPageTitle, kTestPageDoc);
}

// The combination chart of a table: false when the test-colour question was cancelled.
bool printCombinations(ChartRun& run, const std::vector<Patch>& table) {
    // The preset answer, so confirming the box unchanged means test colour 0. An answer that is
    // not a number leaves through the exception of strToInt before a chart is built.
    std::string answer = "0";
    if (!run.job.ui.inputQuery(kTestColourCaption, kTestColourPrompt, answer)) return false;
    const int testColour = platform::strToInt(answer);
    // The tables passed in always hold at least the entry for mask 0, so size - 1 does not go
    // below 0; the 15 entries of the four-ink table give 14.
    const platform::Bitmap chart =
        combinationChart({"Test Colors"}, 6, static_cast<int>(table.size()) - 1, table, testColour);
    printChart(run, chart, 1.0f, kTestPageTitle, kTestPageDoc);
    return true;
}

void printAllInkCombinations(ChartRun& run) {
    std::vector<std::string> listing;
    const std::vector<Patch> table = allInkCombinations(&listing);
    // Cancelling the test-colour question also skips the listing, so an older listing file stays
    // as it was.
    if (!printCombinations(run, table)) return;
    std::string text;
    for (const std::string& line : listing) text += line + "\n";
    const std::filesystem::path file = listingFile(run.job.registry, run.job.folders);
    // The chart has already gone to printChart at this point, so a listing that cannot be written
    // is reported here instead of making the finished command fail.
    try {
        platform::writeFileAtomically(file, text);
    } catch (const std::exception& e) {
        run.job.ui.messageDlg("Cannot create file \"" + file.string() + "\". " + e.what(), MsgType::Error,
                                   platform::mbOK);
    }
}

void calcInkMixtureCommand(ChartRun& run) {
    platform::Ui& ui = run.job.ui;
    std::string answer;
    // Cancelling and an empty answer both end the command silently, as does an answer with too few
    // items further down.
    if (!ui.inputQuery(kCalcInkCaption, kCalcInkPrompt, answer) || answer.empty()) return;
    const std::string text = calcInkMixture(run.job, answer);
    if (text.empty()) return;
    ui.showMessage(text);
    ui.setClipboardText(text);
}

void flushCacheCommand(ChartRun& run) { separation::flushCache(run.job.ui, run.job.folders.cache()); }

void sendFile(ChartRun& run) {
    const plugin::JobContext& job = run.job;
    const std::vector<platform::FileFilter> filters{{"Print File (*.prn;*.plt)", "*.prn;*.plt"},
                                                    {"All Files (*.*)", "*.*"}};
    const auto file = job.ui.openFileDialog(kSpoolDialogTitle, filters, job.settings.OutputFile.view());
    if (!file) return;
    // Counted before spooling, so jobsPrinted includes the attempts that fail; jobsFailed is the
    // part of them that did not return 1. Cancelling the file dialog counts as neither.
    ++run.jobsPrinted;
    // The spooling has shown why when nothing was printed.
    if (job.spool(*file) != 1) ++run.jobsFailed;
}

// The names of the printers; std::nullopt (the reason shown) when the list cannot be read.
std::optional<std::vector<std::string>> printerNames(const plugin::JobContext& job) {
    platform::Spooler& spooler = job.spooler();
    // An empty list can mean either no printers or a failed query, and only the error code tells
    // them apart. It is cleared first so that an error left by an earlier call is not taken for a
    // failure of this one.
    spooler.clearLastError();
    std::vector<std::string> names;
    for (const platform::PrinterEntry& p : spooler.printers()) names.push_back(p.name);
    if (names.empty() && spooler.lastError() != 0) {
        job.ui.messageDlg("Cannot read the printer list:\r" + spooler.errorText(spooler.lastError()),
                               MsgType::Error, platform::mbOK);
        return std::nullopt;
    }
    return names;
}

// The output page's "Add". No wizard can be started here: after the question the user
// adds the queue with the print system's tools, and the printers that are new then are
// selected, the last one staying selected, as the dialog's list would show them.
void addPrinter(ChartRun& run) {
    const plugin::JobContext& job = run.job;
    platform::Ui& ui = job.ui;
    if (ui.messageDlg(kAddPrinterQuestion, MsgType::Information, platform::mbYesNo) == ModalResult::No) return;
    const auto before = printerNames(job);
    if (!before) return;
    const ModalResult added = ui.messageDlg(kAddPrinterHowTo, MsgType::Information, platform::mbOKCancel);
    if (added != ModalResult::OK && added != ModalResult::Yes) return;
    const auto listed = printerNames(job);
    if (!listed) return;
    const std::vector<std::string>& after = *listed;
    // New printers are found by name, not by position, because a new queue can land anywhere in
    // the second list and shift the others.
    const std::set<std::string> known(before->begin(), before->end());
    std::string addedNames;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (known.count(after[i])) continue;
        // The index refers to the second list. Each new printer overwrites the one before: with
        // old names A, C and new names A, B, C, D the indexes 1 and then 3 are stored, and D stays
        // selected.
        job.settings.PrinterIndex = static_cast<std::int32_t>(i);
        addedNames += (addedNames.empty() ? "" : ", ") + after[i];
    }
    if (addedNames.empty()) {
        ui.showMessage("No printer was added.");
    } else {
        ui.showMessage("New printers: " + addedNames + "\rSelected: " +
                       after[static_cast<std::size_t>(job.settings.PrinterIndex)]);
    }
}

}  // namespace

TextLines testPageLines() { return {"CORVANE Test File", " ", "Created: " + shortDate()}; }

std::vector<Patch> primaryCombinations(int inkCount) {
    std::vector<Patch> table;
    // Counts through all masks of inkCount bits and drops those with more than three inks. Four
    // inks give 15 entries (only mask 15 is dropped), six give 42. The channels depend only on how
    // many inks there are, while the mask says which: i = 5 has two bits set and becomes 255, 255,
    // 0, 5.
    for (int i = 0; i < (1 << inkCount); ++i) {
        const int n = std::popcount(static_cast<unsigned>(i));
        if (n > 3) continue;
        table.push_back({static_cast<std::uint8_t>(n >= 1 ? 255 : 0), static_cast<std::uint8_t>(n >= 2 ? 255 : 0),
                         static_cast<std::uint8_t>(n >= 3 ? 255 : 0), static_cast<std::uint8_t>(i)});
    }
    return table;
}

// Gives 93 entries: 1 without ink, 8 with one, 28 with two and 56 with three. Unlike
// primaryCombinations, which fills the channels from the first one on, this ties each channel to
// one ink of the chosen combination, so an unused ink leaves a 0 in its own place.
std::vector<Patch> allInkCombinations(std::vector<std::string>* listing) {
    const auto& combinations = plugin::threeInkCombinations();
    std::vector<Patch> table;
    for (int i = 0; i < 256; ++i) {
        if (std::popcount(static_cast<unsigned>(i)) > 3) continue;
        // Takes the first combination that contains every ink of i; it may hold inks that i does
        // not use. Mask 0 is contained in any entry and so matches entry 0.
        std::size_t j = 0;
        while (j < 56 && (combinations[j] & i) != i) ++j;
        const int mask = combinations[j];
        // The entry's inks, ascending, take channels 0, 1, 2.
        std::uint8_t channel[3] = {0, 0, 0};
        int n = 0;
        for (int bit = 0; bit < 8 && n < 3; ++bit) {
            if (!(mask & (1 << bit))) continue;
            // n advances for each ink of the combination, used or not, which keeps channel and ink
            // in step. If i = 5 were matched by a combination of 7 (bits 0, 1, 2), the channels
            // would be 255, 0, 255.
            channel[n++] = (i & (1 << bit)) ? 255 : 0;
        }
        // Red and blue (inks 7 and 8) have no bit in a tag: they need the table's index.
        const bool extra = (i & 0xC0) != 0;
        const std::uint8_t tag = static_cast<std::uint8_t>(extra ? 64 + j : mask);
        if (listing) {
            std::string letters;
            for (int bit = 0; bit < 8; ++bit)
                if (i & (1 << bit)) letters += kInkLetters[bit];
            letters += "\t\t";
            char line[128];
            // The number printed is the table size before this entry is added, which is the
            // entry's own index. Moving the push_back above this would shift the listing by one.
            std::snprintf(line, sizeof line, "%d  %s %d,%d,%d [%d]", static_cast<int>(table.size()), letters.c_str(),
                          channel[0], channel[1], channel[2], tag);
            std::string text = line;
            if (extra) {
                std::snprintf(line, sizeof line, " =%d -extra", mask);
                text += line;
            }
            listing->push_back(text);
        }
        table.push_back({channel[0], channel[1], channel[2], tag});
    }
    return table;
}

std::string calcInkMixture(const plugin::JobContext& job, std::string_view answer) {
    std::vector<std::string> items;
    std::string item;
    // The two appended zeros stand in for a missing im and gamma: "10,20,30" becomes 10, 20, 30,
    // 0, 0. Two numbers reach only four items and are refused below, and items after the fifth are
    // ignored. Runs of separators add no empty items.
    for (char c : std::string(answer) + " 0 0") {
        if (c == ',' || c == ' ') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The appended text ends without a separator, so the last item is still pending when the loop
    // ends.
    if (!item.empty()) items.push_back(item);
    if (items.size() <= 4) return "";
    // A chart pixel holds bytes.
    const auto byteOf = [](const std::string& s) { return std::clamp(platform::strToInt(s), 0, 255); };
    const int ix = byteOf(items[0]), iy = byteOf(items[1]), iz = byteOf(items[2]), im = byteOf(items[3]);
    const double gamma = platform::strToFloat(items[4]);

    const separation::PlaneValues planes = job.separatePixel(ix, iy, iz, im, gamma);
    // Planes hold the inverse of the ink amount: a plane value of 255 is no ink and 55 is an
    // amount of 200. Channel 0 is black, which is why the C, M, Y, K order of the text asks for 1,
    // 2, 3, 0.
    const auto amount = [&](int channel) { return 255 - planes[static_cast<std::size_t>(channel)]; };
    char text[256];
    std::snprintf(text, sizeof text, "%d,%d,%d [%d] %sC: %d%sM: %d%sY: %d%sK: %d%sO: %d%sG: %d%sR: %d%sB: %d", ix, iy,
                  iz, im, "\r\r", amount(1), "\r", amount(2), "\r", amount(3), "\r", amount(0), "\r\r", amount(4), "\r",
                  amount(5), "\r", amount(6), "\r", amount(7));
    return text;
}

std::filesystem::path listingFile(const platform::Registry& registry, const platform::Folders& folders) {
    return std::filesystem::path(plugin::getPath(registry, folders, "DataDir")) / std::string(kListingFileName);
}

const std::vector<ChartCommand>& testPrintCommands() {
    static const std::vector<ChartCommand> commands{
        {"Test Page", "test-page", [](ChartRun& r) { printRampTest(r, "Print test page?", 2, 0.45f); }},
        {"Linear Curve Test", "linear-curve-test",
         [](ChartRun& r) { printRampTest(r, "Print Linear Curve test page?", 6, 0.0f); }},
        {"Single Ramp", "single-ramp", printSingleRamp},
        {"CMYK", "cmyk", [](ChartRun& r) { printCombinations(r, primaryCombinations(4)); }},
        {"CMYKOrGr", "cmyk-or-gr", [](ChartRun& r) { printCombinations(r, primaryCombinations(6)); }},
        {"CMYKOrGrRdBl", "cmyk-or-gr-rd-bl", printAllInkCombinations},
        {"Calc Ink Mixture", "calc-ink-mixture", calcInkMixtureCommand},
        {"Flush Cache", "flush-cache", flushCacheCommand},
        {"Add", "add-printer", addPrinter},
        {"Send File", "send-file", sendFile},
    };
    return commands;
}

}  // namespace quendra::charts
