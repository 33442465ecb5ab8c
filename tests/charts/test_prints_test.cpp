// The test-print commands, run on a driver of their own with a scripted user and a
// spooler in memory; what they print is read back from the command stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "charts/charts.h"
#include "charts/test_prints.h"
#include "output/print_file_decoder.h"
#include "output/print_file_decoder_report.h"
#include "platform/memory_spooler.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "boundary/boundary.h"
#include "plugin/driver.h"
#include "plugin/path_settings.h"
#include "separation/separation_tables.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace charts = quendra::charts;
namespace platform = quendra::platform;
using platform::ModalResult;
using quendra::test::TempDir;

// Creates the folder with its missing parents and hands the path back, so it can be used inside a
// member initializer. An existing folder is no error.
fs::path made(const fs::path& p) {
    fs::create_directories(p);
    return p;
}

// The members are built in the order they are declared, and that order matters: the folders and
// the registry lie inside dir, the driver takes the shared services, and run takes its job context
// from the driver. Each test gets a new set. A test scripts the answers in ui, runs a command by
// name, then reads the questions from ui, the spooled bytes from spooler and the chart bitmaps
// from shown.
class TestPrints : public ::testing::Test {
protected:
    TempDir dir;
    // Home, windows and tmp exist before the driver starts. The cache folder is only named here,
    // so a test that puts files into it has to create it first.
    platform::Folders folders = platform::Folders::fixed(made(dir / "home"), made(dir / "windows"), made(dir / "tmp"),
                                                         quendra::separation::cacheFolder(dir / "tmp"));
    std::shared_ptr<platform::Registry> registry = std::make_shared<platform::Registry>(dir / "registry");
    std::shared_ptr<platform::ScriptedUi> ui = std::make_shared<platform::ScriptedUi>();
    std::shared_ptr<platform::MemorySpooler> spooler = std::make_shared<platform::MemorySpooler>();
    // The driver shares ui and spooler with the fixture, so replies set later in a test reach the
    // commands, and what the commands did can be read back through the same pointers.
    quendra::plugin::Driver driver{quendra::plugin::Services{
        registry, std::make_shared<platform::ManualTickClock>(1000), ui, spooler, folders}};
    std::vector<platform::Bitmap> shown;
    // The callback copies each chart bitmap into shown, so its pixels can still be checked once
    // the command has returned.
    charts::ChartRun run{quendra::plugin::jobContext(driver), [this](const platform::Bitmap& b) { shown.push_back(b); }, nullptr};

    void SetUp() override { quendra::plugin::initializePlugin(driver); }

    // Throws on an unknown name, so a misspelt command ends the test with its name instead of
    // dereferencing null. The result is the command's own: a declined question still gives true,
    // while input that is not a number gives false.
    bool runCommand(std::string_view name) {
        const charts::ChartCommand* c = charts::findChartCommand(name);
        if (!c) throw std::runtime_error("no command " + std::string(name));
        return charts::runChartCommand(*c, run);
    }
    // Looks for an exact match anywhere in the message history, which runs on over several
    // commands in one test.
    bool saw(std::string_view text) const {
        for (const auto& m : ui->messages)
            if (m.text == text) return true;
        return false;
    }
};

TEST_F(TestPrints, EveryCommandIsFoundByItsNameAndCaption) {
    for (const char* name : {"test-page", "linear-curve-test", "single-ramp", "cmyk", "cmyk-or-gr",
                             "cmyk-or-gr-rd-bl", "calc-ink-mixture", "flush-cache", "add-printer", "send-file"})
        EXPECT_NE(charts::findChartCommand(name), nullptr) << name;
    // Compares the pointers, so the caption and the command name must lead to the same table
    // entry, not just to two entries that look alike.
    EXPECT_EQ(charts::findChartCommand("CMYKOrGrRdBl"), charts::findChartCommand("cmyk-or-gr-rd-bl"));
    EXPECT_EQ(charts::findChartCommand("no-such-chart"), nullptr);
}

TEST_F(TestPrints, TestPagePrintsTheRampsAndNoPrintsNothing) {
    // Answering No is a normal end: the command reports success, but neither a document nor a
    // preview may come of it.
    ui->replies = {ModalResult::No};
    EXPECT_TRUE(runCommand("test-page"));
    EXPECT_TRUE(spooler->documents.empty());
    EXPECT_TRUE(shown.empty());

    ui->replies = {ModalResult::Yes};
    ASSERT_TRUE(runCommand("test-page"));
    // The question has to be the last message too, so an error shown during printing would fail
    // here.
    ASSERT_EQ(ui->messages.back().text, "Print test page?");
    const charts::TextLines lines = charts::testPageLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "CORVANE Test File");
    EXPECT_EQ(lines[1], " ");
    // rfind with position 0 can only match at the start, which makes this a test for a prefix.
    // What follows the prefix is not compared, only that there is something.
    EXPECT_EQ(lines[2].rfind("Created: ", 0), 0u);
    EXPECT_GT(lines[2].size(), std::string("Created: ").size());
    ASSERT_EQ(spooler->documents.size(), 1u);
    EXPECT_EQ(spooler->documents[0].name, "Corvane Test Page");
    ASSERT_EQ(shown.size(), 1u);
    // Unit 2 cut to 60 %: 237 x 192 chart pixels, printed at 300 dpi from 100.
    const platform::Bitmap& chart = shown[0];
    // chart refers into shown, so no other command may run while it is in use: a new preview could
    // move the vector's elements.
    ASSERT_EQ(chart.width(), 237);
    ASSERT_EQ(chart.height(), 192);

    const auto& bytes = spooler->documents[0].bytes;
    const auto layout = quendra::output::parsePrintFile(bytes);
    // 192 chart rows, each printed three times to go from 100 to 300 dpi, give 576 rows.
    ASSERT_EQ(layout.rowCount, 576);
    // The order of the planes depends on the ink set, so black is looked up by name rather than by
    // a fixed number. The position stays -1 when there is no K, and the assertion below stops the
    // test before it is used as an index.
    const auto inks = quendra::output::planeInks(driver.settings.InkSet, layout.planeCount);
    int kPosition = -1;
    for (std::size_t i = 0; i < inks.size(); ++i)
        if (inks[i].name == "K") kPosition = static_cast<int>(i);
    ASSERT_GE(kPosition, 0);

    // The first row of the black ramp: full black from column s = 12 for s columns.
    int rampRow = -1;
    for (int y = 0; y < chart.height() && rampRow < 0; ++y) {
        const std::uint8_t* line = chart.scanLine(y);
        // A pixel takes four bytes. Column 11 must have 0 in its first byte, and columns 12 to 23
        // must have 255 there and 1 in the fourth, so a row only counts if the patch starts
        // exactly at column 12.
        bool solid = line[4 * 11] == 0;
        for (int x = 12; x < 24; ++x) solid = solid && line[4 * x] == 255 && line[4 * x + 3] == 1;
        if (solid) rampRow = y;
    }
    ASSERT_GT(rampRow, 10);   // below the text
    quendra::output::PrintFileRows rows(layout, bytes);
    // Chart row r covers print rows 3r to 3r + 2, so 3r + 4 is the middle print row of the next
    // chart row, clear of the patch's upper edge. For r = 40 that is row 124, out of 123 to 125.
    const int outRow = rampRow * 3 + 4;
    const auto k = rows.levels(outRow, kPosition);
    int inPatch = 0, beforePatch = 0;
    // Chart columns 12 to 23 become print columns 36 to 71. More than 30 of these 36 must carry
    // ink, which leaves room for a few empty dots, but the 36 columns before them must have none
    // at all.
    for (int x = 36; x < 72; ++x) inPatch += k[static_cast<std::size_t>(x)] != 0;
    for (int x = 0; x < 36; ++x) beforePatch += k[static_cast<std::size_t>(x)] != 0;
    EXPECT_GT(inPatch, 30);
    EXPECT_EQ(beforePatch, 0);
}

TEST_F(TestPrints, RampTestsAndSingleRampPrintTheirCharts) {
    // One reply for each command, used in the order the questions come up.
    ui->replies = {ModalResult::Yes, ModalResult::Yes};
    ASSERT_TRUE(runCommand("linear-curve-test"));
    ASSERT_TRUE(runCommand("single-ramp"));
    EXPECT_TRUE(saw("Print Linear Curve test page?"));
    EXPECT_TRUE(saw("Print Single Gray Ramp?"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].width(), 709);
    EXPECT_EQ(shown[0].height(), 576);
    EXPECT_EQ(shown[1].height(), 68);
    EXPECT_EQ(spooler->documents.size(), 2u);
    // Both commands use the same ChartRun, so its counters add up over the two.
    EXPECT_EQ(run.jobsPrinted, 2);
    EXPECT_EQ(run.jobsFailed, 0);
}

TEST_F(TestPrints, CombinationChartsAskForATestColour) {
    // The answer is the text the user would type; the command turns it into a number itself.
    ui->inputs = {std::string("2")};
    ASSERT_TRUE(runCommand("cmyk"));
    ASSERT_EQ(ui->questions.size(), 1u);
    EXPECT_EQ(ui->questions[0].caption, "testcolor");
    EXPECT_EQ(ui->questions[0].prompt, "enter test color");
    EXPECT_EQ(ui->questions[0].defaultText, "0");
    ASSERT_EQ(shown.size(), 1u);
    // Every patch is entry 2: cyan alone.
    int cyan = 0;
    for (int y = 0; y < shown[0].height(); ++y) {
        // Walks down a single column, 36 + 42 * 15 = 666, and counts the rows where it crosses a
        // patch. The fourth byte is the colour number that was typed, the first its full amount.
        const std::uint8_t* q = shown[0].scanLine(y) + 4 * (36 + 42 * 15);
        cyan += q[0] == 255 && q[1] == 0 && q[2] == 0 && q[3] == 2;
    }
    EXPECT_EQ(cyan, 37);

    // Cancelled, or not a number: nothing printed, the conversion message shown.
    ui->inputs = {std::nullopt, std::string("abc")};
    EXPECT_TRUE(runCommand("cmyk-or-gr"));
    EXPECT_FALSE(runCommand("cmyk-or-gr"));
    EXPECT_EQ(ui->messages.back().type, platform::MsgType::Error);
    EXPECT_EQ(ui->messages.back().text, "'abc' is not a valid integer value");
    // The one document is from the first command above; neither of these runs added another.
    EXPECT_EQ(spooler->documents.size(), 1u);
}

TEST_F(TestPrints, AllInkCombinationsLeaveTheirListingInTheDataFolder) {
    ui->inputs = {std::string("0")};
    ASSERT_TRUE(runCommand("cmyk-or-gr-rd-bl"));
    ASSERT_EQ(spooler->documents.size(), 1u);
    const fs::path listing = charts::listingFile(*registry, folders);
    // getPath returns the folder with a closing slash, which parent_path drops, so it is added for
    // the comparison.
    EXPECT_EQ(listing.parent_path().string() + "/", quendra::plugin::getPath(*registry, folders, "DataDir"));
    const std::string text = quendra::test::readFileText(listing);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 93);
    EXPECT_NE(text.find("42  R\t\t 0,0,255 [84] =67 -extra\n"), std::string::npos);

    // A listing that cannot be written is reported after the chart was printed.
    fs::remove(listing);
    // A folder that is not empty now stands where the listing belongs, so no file can be written
    // or moved to that name.
    fs::create_directories(listing / "in-the-way");
    ui->inputs = {std::string("0")};
    ASSERT_TRUE(runCommand("cmyk-or-gr-rd-bl"));
    // The chart has gone out and the command returns true, so a failed listing shows up only as a
    // message. The folder in the way must be left with its contents.
    EXPECT_EQ(spooler->documents.size(), 2u);
    ASSERT_FALSE(ui->messages.empty());
    EXPECT_EQ(ui->messages.back().type, platform::MsgType::Error);
    EXPECT_NE(ui->messages.back().text.find("1.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(listing / "in-the-way"));
}

TEST_F(TestPrints, CalcInkMixtureShowsAndCopiesTheSeparation) {
    // Commas and blanks both separate items. The five items are the three amounts, the ink code 84
    // and the gamma; with gamma 1 the amount 255 comes out unchanged, in R.
    ui->inputs = {std::string("0,0,255 84 1")};
    ASSERT_TRUE(runCommand("calc-ink-mixture"));
    ASSERT_EQ(ui->questions.size(), 1u);
    EXPECT_EQ(ui->questions[0].caption, "Calculate Ink Separation");
    EXPECT_EQ(ui->questions[0].prompt, "Enter the Ink Code [ix iy iz [im]  Gamma]");
    EXPECT_EQ(ui->questions[0].defaultText, "");
    const std::string expected = "0,0,255 [84] \r\rC: 0\rM: 0\rY: 0\rK: 0\r\rO: 0\rG: 0\rR: 255\rB: 0";
    ASSERT_FALSE(ui->messages.empty());
    EXPECT_EQ(ui->messages.back().text, expected);
    // The clipboard gets the same text as the message, with its bare carriage returns.
    ASSERT_EQ(ui->clipboardTexts.size(), 1u);
    EXPECT_EQ(ui->clipboardTexts[0], expected);

    // Black only, curve gamma 2 on the plane value: 255 - Round(255 (127/255)^2) = 192.
    EXPECT_EQ(charts::calcInkMixture(run.job, "128 0 0 1 2"),
              "128,0,0 [1] \r\rC: 0\rM: 0\rY: 0\rK: 192\r\rO: 0\rG: 0\rR: 0\rB: 0");
    // Too few items do nothing; items that are not numbers raise the conversion error.
    EXPECT_EQ(charts::calcInkMixture(run.job, "1 2"), "");
    // The conversion error is raised for an amount as well as for the gamma, wherever the bad item
    // stands.
    EXPECT_THROW(charts::calcInkMixture(run.job, "1 2 x 4 1"), platform::ConvertError);
    EXPECT_THROW(charts::calcInkMixture(run.job, "1 2 3 4 g"), platform::ConvertError);
    EXPECT_TRUE(spooler->documents.empty());
}

TEST_F(TestPrints, FlushCacheDeletesTheCachedTables) {
    const fs::path folder = made(folders.cache());
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the command runs.
    for (const char* name : {"~FR#00000001.tmp", "~FR#00000002.tmp", "keep.tmp"}) std::ofstream(folder / name) << "x";
    ASSERT_TRUE(runCommand("flush-cache"));
    // The count covers the two files that match the cache's naming; keep.tmp is neither counted
    // nor deleted.
    EXPECT_TRUE(saw("2 cached LUT files where deleted."));
    EXPECT_TRUE(fs::exists(folder / "keep.tmp"));
    EXPECT_FALSE(fs::exists(folder / "~FR#00000001.tmp"));
}

TEST_F(TestPrints, SendFileSpoolsTheChosenPrintFile) {
    const fs::path file = dir / "job.prn";
    std::ofstream(file, std::ios::binary) << "raw print data";
    // The first dialog is cancelled, which is a success that spools nothing; the second returns
    // the file.
    ui->fileChoices = {std::nullopt, file.string()};
    ASSERT_TRUE(runCommand("send-file"));
    EXPECT_TRUE(spooler->documents.empty());
    ASSERT_TRUE(runCommand("send-file"));
    ASSERT_EQ(ui->fileDialogs.size(), 2u);
    EXPECT_EQ(ui->fileDialogs[0], "Spool PrintJob");
    ASSERT_EQ(spooler->documents.size(), 1u);
    const auto& bytes = spooler->documents[0].bytes;
    // The file goes to the spooler byte for byte. Its content is plain text, so it need not be a
    // valid print file.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "raw print data");
    EXPECT_EQ(run.jobsFailed, 0);

    // A printer that cannot be opened: shown by the spooling, and a failed job for the caller.
    spooler->failOpen = 5;
    ui->fileChoices = {file.string()};
    ASSERT_TRUE(runCommand("send-file"));
    // Only one file was really sent, yet jobsPrinted is 2, so it is no count of successes. The
    // command also returns true here, which leaves jobsFailed as the sign of the failure.
    EXPECT_EQ(run.jobsPrinted, 2);
    EXPECT_EQ(run.jobsFailed, 1);
}

// The user adds a queue while the "Add" command waits.
class AddingUi : public platform::ScriptedUi {
public:
    // Must be set before the instructions are shown, because messageDlg uses it without a check.
    std::shared_ptr<platform::MemorySpooler> spooler;
    ModalResult messageDlg(std::string_view text, platform::MsgType type, platform::MsgButtons buttons) override {
        // The queues are added before the base class answers the dialog, so they are already in
        // the list when the command goes on after the OK.
        if (text == charts::kAddPrinterHowTo) {
            spooler->printerList.push_back({"New One", "New One", "", "", false});
            spooler->printerList.push_back({"New Two", "New Two", "", "", false});
        }
        return ScriptedUi::messageDlg(text, type, buttons);
    }
};

TEST_F(TestPrints, AddSelectsTheLastNewPrinter) {
    auto adding = std::make_shared<AddingUi>();
    adding->spooler = spooler;
    driver.services().ui = adding;
    // Made after the ui was replaced, so its job context comes from the driver with the new one.
    // It needs no preview callback, as this command draws no chart.
    charts::ChartRun adder{quendra::plugin::jobContext(driver), nullptr, nullptr};
    const auto addPrinter = [&] { return charts::runChartCommand(*charts::findChartCommand("add-printer"), adder); };
    driver.settings.PrinterIndex = 0;

    adding->replies = {ModalResult::No};
    ASSERT_TRUE(addPrinter());
    EXPECT_EQ(adding->messages.size(), 1u);
    EXPECT_EQ(adding->messages[0].text, charts::kAddPrinterQuestion);
    EXPECT_EQ(adding->messages[0].type, platform::MsgType::Information);
    // The spooler starts with two printers; declining leaves the list as it was.
    EXPECT_EQ(spooler->printerList.size(), 2u);

    adding->replies = {ModalResult::Yes, ModalResult::OK};
    ASSERT_TRUE(addPrinter());
    // The list now holds four printers, the new ones at 2 and 3, and the last of them is selected.
    EXPECT_EQ(driver.settings.PrinterIndex, 3);
    EXPECT_EQ(adding->messages.back().text, "New printers: New One, New Two\rSelected: New Two");

    // Nothing new: the selection stays.
    driver.settings.PrinterIndex = 1;
    // Takes the two added printers away again, so the list is back at its starting length.
    spooler->printerList.resize(2);
    adding->spooler = std::make_shared<platform::MemorySpooler>();   // adds to another list
    adding->replies = {ModalResult::Yes, ModalResult::OK};
    ASSERT_TRUE(addPrinter());
    EXPECT_EQ(driver.settings.PrinterIndex, 1);
    EXPECT_EQ(adding->messages.back().text, "No printer was added.");

    // Without a print server there is no list to compare: the reason is shown, nothing changes.
    spooler->failPrinters = 111;
    adding->replies = {ModalResult::Yes, ModalResult::OK};
    ASSERT_TRUE(addPrinter());
    EXPECT_EQ(driver.settings.PrinterIndex, 1);
    EXPECT_EQ(adding->messages.back().type, platform::MsgType::Error);
    EXPECT_EQ(adding->messages.back().text.rfind("Cannot read the printer list:\r", 0), 0u);
}

}  // namespace
