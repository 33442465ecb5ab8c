// Profile sheets: swatch pages, the built-in swatch list, the ink combination answer,
// the measurement data file and the eight commands printed through a driver whose
// output goes to a memory spooler.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "charts/ink_image.h"
#include "charts/profile_sheets.h"
#include "charts/swatches.h"
#include "charts/upload_message.h"
#include "output/print_file_decoder.h"
#include "platform/memory_spooler.h"
#include "platform/text.h"
#include "plugin/path_settings.h"
#include "plugin/settings.h"
#include "plugin/plugin_fixture.h"

namespace quendra::charts {
namespace {

using platform::ModalResult;

// ---- Swatches ------------------------------------------------------------------------

std::array<int, 6> swatchAmounts(const InkPages& p, int n) {
    // Reads one pixel 10 in from the swatch's corner, well inside its 36 x 36 area. The first
    // three ink amounts are the bytes of bitmap a and the last three those of bitmap b.
    const platform::Rect r = swatchRect(n);
    const std::uint8_t* a = p.a.scanLine(r.y + 10) + (r.x + 10) * 3;
    const std::uint8_t* b = p.b.scanLine(r.y + 10) + (r.x + 10) * 3;
    return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

TEST(Swatches, BuiltinListFollowsItsRows) {
    const auto& list = builtinSwatches();
    // The checks below index into the list by row, so a wrong length has to stop the test here.
    ASSERT_EQ(list.size(), 334u);
    EXPECT_EQ(list[0], "00,00,00,00,00,00, C,79.48,82.35,70.61,CEE7FA");
    EXPECT_EQ(list[1], "0F,00,00,00,00,00, C,74.86,77.56,66.51,C8E1F3");
    EXPECT_EQ(list[2], "1F,00,00,00,00,00, C,69.92,72.44,62.13,C2DAEC");
    EXPECT_EQ(list.back(), "FF,66,66,66,66,66, C,0.94,1.00,0.99,1E1F20");
    const std::string spacer = "0,0,0,0,0,0, S,100.00,100.00,100.00,FFFFFF";
    // Nine rows of 17-step ramps, each closed by a spacer, then a row of spacers.
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(list[static_cast<std::size_t>(row * 18 + 17)], spacer) << row;
    }
    for (int ink = 0; ink < 6; ++ink) {
        // A row takes 18 entries, 17 steps and a spacer. Step i holds 16 * i - 1, apart from 0 at
        // the start: step 8 is 127 (7F) and step 16 is 255 (FF). For the third ink these are
        // entries 44 and 52.
        const std::string& solid = list[static_cast<std::size_t>(ink * 18 + 16)];
        const std::string& mid = list[static_cast<std::size_t>(ink * 18 + 8)];
        for (int item = 0; item < 6; ++item) {
            // An amount is two hex digits and a comma, so item n starts at character 3 * n. In the
            // first six rows a single ink is printed and the other five stay at 00.
            EXPECT_EQ(solid.substr(static_cast<std::size_t>(item * 3), 2), item == ink ? "FF" : "00") << solid;
            EXPECT_EQ(mid.substr(static_cast<std::size_t>(item * 3), 2), item == ink ? "7F" : "00") << mid;
        }
    }
    for (int i = 162; i < 180; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], spacer) << i;
    EXPECT_EQ(list[108 + 16].substr(0, 9), "00,FF,FF,");   // C+M
    // Every line prints all six amounts.
    InkPages pages;
    for (int n = 0; n < 334; ++n) EXPECT_TRUE(fillSwatch(pages, n, list[static_cast<std::size_t>(n)])) << n;
}

TEST(Swatches, PageGeometryAndStoppedSwatches) {
    EXPECT_EQ(swatchRect(0).x, 4);
    EXPECT_EQ(swatchRect(0).y, 48);
    // The last of 432 swatches sits in column 17 and row 23 of an 18 x 24 grid with a step of 44
    // pixels: 4 + 17 * 44 = 752 and 48 + 23 * 44 = 1060.
    const platform::Rect last = swatchRect(431);
    EXPECT_EQ(last.x, 752);
    EXPECT_EQ(last.y, 1060);
    EXPECT_EQ(last.width, 36);
    EXPECT_EQ(last.height, 36);

    // A full page of zero swatches, with a few lines replaced to try separators, bad items and the
    // last position.
    std::vector<std::string> lines(432, "0,0,0,0,0,0");
    // Spaces separate the amounts as well as commas do, and what follows the sixth amount does not
    // affect the swatch.
    lines[0] = "10 20 30 40 50 60 C,1,2,3,FFFFFF";
    lines[1] = "FF,FF,zz,FF,FF,FF";   // stops after C
    lines[2] = "01,02";               // too few items: stops after C
    lines[431] = "FF,00,00,00,00,80";
    const InkPages p = swatchPages(lines, "Heading one", "Heading two");
    EXPECT_EQ(p.a.width(), 800);
    EXPECT_EQ(p.a.height(), 1100);
    EXPECT_EQ(p.a.bitsPerPixel(), 24);
    EXPECT_EQ(swatchAmounts(p, 0), (std::array<int, 6>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
    // An item that cannot be read ends the line: the amounts before it stay and the rest remain 0,
    // although valid ones follow.
    EXPECT_EQ(swatchAmounts(p, 1), (std::array<int, 6>{0xFF, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(swatchAmounts(p, 2), (std::array<int, 6>{1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(swatchAmounts(p, 3), (std::array<int, 6>{}));
    // Swatch 431 fills exactly its 36 x 36 pixels.
    EXPECT_EQ(p.a.scanLine(1060)[752 * 3], 0xFF);
    // The last pixel inside is 752 + 35 = 787 across and 1060 + 35 = 1095 down. The checks after
    // it read the neighbours just outside, so a swatch one pixel too large fails.
    EXPECT_EQ(p.a.scanLine(1095)[787 * 3], 0xFF);
    // The sixth amount is the third byte of bitmap b's pixel, hence the + 2.
    EXPECT_EQ(p.b.scanLine(1095)[787 * 3 + 2], 0x80);
    EXPECT_EQ(p.a.scanLine(1059)[752 * 3], 0);
    EXPECT_EQ(p.a.scanLine(1096)[752 * 3], 0);
    EXPECT_EQ(p.a.scanLine(1060)[751 * 3], 0);
    EXPECT_EQ(p.a.scanLine(1060)[788 * 3], 0);

    // The headings are full black (blue) on bitmap a only, within their two lines.
    int blue = 0, other = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 800; ++x) {
            const std::uint8_t* px = p.a.scanLine(y) + x * 3;
            if (px[0] == 255 && px[1] == 0 && px[2] == 0) ++blue;
            else if (px[0] || px[1] || px[2]) ++other;
            // Heading pixels may lie in rows 4 to 35 only, which keeps them clear of the first
            // swatches at row 48.
            if (y < 4 || y >= 36) {
                ASSERT_EQ(px[0], 0) << x << "," << y;
            }
        }
    }
    // The count proves that text was drawn at all; the zero after it rules out smoothed edges,
    // which would mix in partial amounts.
    EXPECT_GT(blue, 100);
    EXPECT_EQ(other, 0);
}

TEST(Swatches, ReadFromProfile) {
    // COUNT=5 covers keys 0 to 4. Key 1 is empty and key 3 is absent, so both are skipped without
    // leaving a gap, key 5 is out of range, and "02" is not taken for key 2.
    const platform::IniFile ini(
        "[SWATCHES]\nCOUNT=5\n0=FF,00,00,00,00,00\n1=\n2=00,FF,00,00,00,00\n4=00,00,FF,00,00,00\n"
        "5=00,00,00,FF,00,00\n02=11,00,00,00,00,00\n");
    EXPECT_EQ(readSwatches(ini),
              (std::vector<std::string>{"FF,00,00,00,00,00", "00,FF,00,00,00,00", "00,00,FF,00,00,00"}));
    // Without COUNT no entry is read, even though key 0 exists.
    EXPECT_TRUE(readSwatches(platform::IniFile("[SWATCHES]\n0=FF\n")).empty());
    // A huge COUNT must neither reserve room for that many entries nor lose the one that is there.
    EXPECT_EQ(readSwatches(platform::IniFile("[SWATCHES]\nCOUNT=2000000000\n7=AA\n")).size(), 1u);
    // A file that cannot be opened gives an empty list, not an exception.
    EXPECT_TRUE(readSwatches(std::filesystem::path("/nonexistent/profile.icc")).empty());
}

// The answer is a letter from A to F in either case, of which the first character decides, or a
// number from 0 to 127. The result is a bit mask: F is 35 = 32 + 2 + 1, three inks. Surrounding
// blanks are ignored and an empty answer is 0.
TEST(ProfileSheets, InkCombinationAnswers) {
    const struct {
        std::string_view answer;
        int mask;
    } cases[] = {{"A", 14}, {"b", 7}, {"C", 21}, {"D", 25}, {"E", 41}, {"f", 35}, {"FOO", 35},
                 {"7", 7},  {"", 0},  {" 12 ", 12}, {"127", 127}};
    for (const auto& c : cases) EXPECT_EQ(inkCombinationMask(c.answer), c.mask) << c.answer;
    // These sit just past the limits: G follows the last letter, -1 and 128 lie on either side of
    // the number range, and 7a is a number with something after it.
    for (std::string_view bad : {"x", "G", "-1", "128", "7a"}) {
        EXPECT_THROW(inkCombinationMask(bad), platform::ConvertError) << bad;
    }
}

TEST(ProfileSheets, MeasurementDataLayoutAndName) {
    EXPECT_EQ(measurementHash(std::vector<std::uint8_t>{}), 0u);
    // The hash multiplies by 131 and adds the next byte: 1 * 131 + 2 = 133.
    EXPECT_EQ(measurementHash(std::vector<std::uint8_t>{1, 2}), 133u);
    // 32-bit wrap-around.
    EXPECT_EQ(measurementHash(std::vector<std::uint8_t>(5, 255)),
              static_cast<std::uint32_t>(((((255ull * 131 + 255) * 131 + 255) * 131 + 255) * 131 + 255) & 0xFFFFFFFF));

    MeasurementData data;
    data.request = prefilledRequest(plugin::DriverSettings{});
    data.request.BusinessName = "Acme";
    // The record is written out as raw bytes, so clearing it first gives the bytes that are not
    // set below a known value.
    std::memset(&data.settings, 0, sizeof data.settings);
    data.settings.RecordSize = 2248;
    data.settings.DriverName = "Quendra_Pro";
    data.settings.XResolution = 720;
    const auto bytes = measurementBytes(data);
    // The request takes 21 fields of 41 bytes, 861 in all, and the settings record follows with
    // 2248, which makes 3109. The offsets below count from that 861.
    ASSERT_EQ(bytes.size(), 3109u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 5), "Acme");
    EXPECT_EQ(bytes[861], 0xC8);   // RecordSize 2248, little-endian
    EXPECT_EQ(bytes[862], 0x08);
    // The horizontal resolution lies 1960 bytes into the settings record, low byte first. Moving
    // it would change the layout of the stored files.
    EXPECT_EQ(bytes[861 + 1960] | bytes[861 + 1961] << 8, 720);
    const std::string name = measurementFileName(data);
    char hex[9];
    // The hash covers the whole file content, so other settings or another request give another
    // name. %08X keeps leading zeros, which fixes the name's length at 11 + 8 + 4.
    std::snprintf(hex, sizeof hex, "%08X", measurementHash(bytes));
    EXPECT_EQ(name, std::string("Quendra_Pro") + hex + ".tmp");
    EXPECT_EQ(name.size(), 11u + 8u + 4u);

    test::TempDir dir;
    const auto file = writeMeasurementData(dir.path(), data);
    EXPECT_EQ(file.filename().string(), name);
    const MeasurementData back = readMeasurementData(file);
    EXPECT_EQ(back.request.BusinessName.view(), "Acme");
    EXPECT_EQ(back.settings.XResolution, 720);

    // Short files and foreign settings records are refused.
    {
        // One byte short of 3109. The temporary stream is destroyed at the end of the statement,
        // which flushes the file before it is read.
        std::ofstream(dir / "short.tmp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 3108);
    }
    EXPECT_THROW(readMeasurementData(dir / "short.tmp"), SheetError);
    auto foreign = bytes;
    // The size stays right and a single byte near the start of the settings record changes, so the
    // refusal has to come from checking the content.
    foreign[861 + 5] = 'X';
    { std::ofstream(dir / "foreign.tmp", std::ios::binary).write(reinterpret_cast<const char*>(foreign.data()), 3109); }
    EXPECT_THROW(readMeasurementData(dir / "foreign.tmp"), SheetError);
}

TEST(ProfileSheets, TextLines) {
    plugin::DriverSettings s{};
    s.Ucr = {0.4, 0.5, 0.7, 1.0, 1020, 1};
    s.XResolution = 720;
    s.YResolution = 360;
    s.InkSet = 1;
    // The fifth Ucr value, 1020, does not appear in this line; the variant with ink adds it as
    // Max, together with the ink set number.
    EXPECT_EQ(ucrLine(s), "Quendra_Pro UCR: 0.40,0.50,0.70,1.00  Res: 720 x 360");
    EXPECT_EQ(swatchHeading("Glossy.icc", s, 2), "Profile (Glossy.icc)  Quendra_Pro UCR: 0.40,0.50,0.70,1.00  Res: 720 x 360 PP.2");
    EXPECT_EQ(ucrLineWithInk(s), "Quendra_Pro UCR: 0.40,0.50,0.70,1.00 Max: 1020 Res: 720 x 360 Ink#1");
    const ProfileRequest r = prefilledRequest(s);
    // The two address lines are inserted as given at 2 and 3, the data file's name is at 5 and the
    // request table starts at 8.
    const auto one = customProfile1Lines(r, s, "Quendra_Pro0000ABCD.tmp", {"Send to: X", "       : Y"});
    ASSERT_EQ(one.size(), 19u);
    EXPECT_EQ(one[1], "Corvane Custom Profile Sheet: [Part 1.]  ");
    EXPECT_EQ(one[2], "Send to: X");
    EXPECT_EQ(one[5], "Data File: Quendra_Pro0000ABCD.tmp");
    EXPECT_EQ(one[8].substr(0, 14), "PM:Talmer Quen");
    const auto two = customProfile2Lines(r, s, "ProfileInfo_A.BIN", {"Send to: X", "       : Y"});
    ASSERT_EQ(two.size(), 18u);
    EXPECT_EQ(two[1], "Corvane Custom Profile Sheet2: ProfileInfo_A.BIN");
    EXPECT_EQ(two[2], ucrLine(s));
    EXPECT_EQ(two[17], " ");
}

// ---- Commands --------------------------------------------------------------------------

struct SheetWorld : test::PluginWorld {
    // The driver's services get this same spooler in the constructor, so the tests can look at the
    // documents it printed.
    std::shared_ptr<platform::MemorySpooler> spooler = std::make_shared<platform::MemorySpooler>();
    std::filesystem::path cache = made(home / "Cache");
    std::filesystem::path profiles = made(home / "Profiles");
    // PATH points at an empty folder, so no mail program can be found whatever is installed on the
    // machine running the tests.
    test::ScopedEnv noMailProgram{"PATH", made(dir / "empty-path").string()};
    std::string original = (profiles / "Current.icc").string();
    // Filled in by the print callbacks below. The commands put the user's profile name back before
    // they return, so the name in use while printing can be seen only from inside the print.
    std::string profileDuringPrint;
    std::vector<platform::Bitmap> charts;
    std::vector<std::pair<platform::Bitmap, platform::Bitmap>> pairs;
    // The first callback receives single 32-bit charts and the second the two 24-bit bitmaps of a
    // swatch page. Both store copies for the tests and capture this, so a SheetWorld must stay
    // where it was created.
    ChartRun run{plugin::jobContext(driver),
                 [this](const platform::Bitmap& c) {
                     charts.push_back(c);
                     profileDuringPrint = driver.settings.ProfileName.str();
                 },
                 [this](const platform::Bitmap& a, const platform::Bitmap& b) {
                     pairs.emplace_back(a, b);
                     profileDuringPrint = driver.settings.ProfileName.str();
                 }};

    SheetWorld() {
        driver.services().spooler = spooler;
        // The reset comes first, so that the printer, resolution and profile name set after it are
        // what the commands start from.
        plugin::resetSettings(driver.settings, driver.colour);
        driver.settings.PrinterIndex = 0;
        driver.settings.XResolution = 100;
        driver.settings.YResolution = 100;
        writeProfile("Current.icc", "");
        driver.settings.ProfileName = original;
        // This memory outlives a single command and would otherwise carry a file name from one
        // test into the next.
        sheetMemory() = {};
    }
    std::string writeProfile(const std::string& name, const std::string& extra) {
        const auto p = profiles / name;
        std::ofstream(p) << "[Search Info]\nProfile_Catagory=CLR\nPrinter_Catagory=Quendra_Pro\n" << extra;
        return p.string();
    }
    // Finds a command by its name, not its caption. A misspelt name throws, so a test cannot pass
    // by running nothing.
    const ChartCommand& command(std::string_view name) {
        for (const auto& c : profileSheetCommands()) {
            if (c.name == name) return c;
        }
        throw std::logic_error("no command");
    }
    void run_(std::string_view name) { command(name).run(run); }
    // Takes the newest document and needs at least one, because back() on an empty list is
    // undefined.
    std::vector<std::uint8_t> lastDocument() const { return spooler->documents.back().bytes; }
};

TEST(ProfileSheetCommands, CaptionsAndNames) {
    const auto& c = profileSheetCommands();
    // The loop indexes expected by the same position, so the count has to match before it starts.
    // The order is part of what is tested.
    ASSERT_EQ(c.size(), 8u);
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"Color Patches", "color-patches"},
        {"Color Patches (5x5x5)", "color-patches-5"},
        {"Color Patches (6x6x6)", "color-patches-6"},
        {"Print Swatches", "print-swatches"},
        {"Print Profile", "print-profile"},
        {"Print Saved Patches", "print-saved-patches"},
        {"Custom Profile (Part 1.)", "custom-profile-1"},
        {"Custom Profile (Part 2.)", "custom-profile-2"}};
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].caption, expected[i].first);
        EXPECT_EQ(c[i].name, expected[i].second);
    }
}

TEST(ProfileSheetCommands, ColorPatchesPrintWithTheChosenProfileAndRestoreIt) {
    SheetWorld w;
    const std::string chosen = w.writeProfile("Chosen.icc", "");
    // The queued answers stand for the user: the file dialog returns this profile, the ready
    // question gets Yes and the ink question gets "f".
    w.ui->fileChoices = {chosen};
    w.ui->replies = {ModalResult::Yes};
    w.ui->inputs = {std::string("f")};
    w.run_("color-patches-6");
    ASSERT_EQ(w.charts.size(), 1u);
    EXPECT_EQ(w.spooler->documents.size(), 1u);
    EXPECT_EQ(w.profileDuringPrint, chosen);
    // The chosen profile is in force for the print alone; afterwards the user's own name is back.
    EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original);
    EXPECT_EQ(w.ui->clipboardBitmaps, 1);
    ASSERT_EQ(w.ui->questions.size(), 1u);   // a chosen file asks no gamma
    EXPECT_EQ(w.ui->questions[0].caption, "Enter Ink Combination");
    EXPECT_EQ(w.ui->questions[0].defaultText, "A");
    const platform::Bitmap& chart = w.charts[0];
    EXPECT_EQ(chart.width(), 132 * 6 + 1);
    // Every patch carries the mask of "F" (K+C+G) as its tag.
    int tagged = 0;
    for (int yy = 0; yy < chart.height(); ++yy) {
        // A pixel has four bytes and the fourth is the tag; each match adds 1 to the count.
        for (int x = 0; x < chart.width(); ++x) tagged += chart.scanLine(yy)[x * 4 + 3] == 35;
    }
    // There are 6 * 6 * 6 = 216 patches of 36 x 37 tagged pixels.
    EXPECT_EQ(tagged, 216 * 36 * 37);

    const auto layout = output::parsePrintFile(w.lastDocument());
    // The print file has one row for each chart row, so nothing was scaled or cut on the way to
    // the spooler.
    EXPECT_EQ(layout.rowCount, chart.height());
}

TEST(ProfileSheetCommands, ColorPatchesWithoutAFileAskForTheGamma) {
    SheetWorld w;
    w.ui->replies = {ModalResult::Yes};
    // No file choice is queued, so the dialog counts as cancelled. The command then asks for the
    // gamma first and the ink combination second.
    w.ui->inputs = {std::string("1.8"), std::string("")};
    w.run_("color-patches-5");
    ASSERT_EQ(w.charts.size(), 1u);
    EXPECT_EQ(w.ui->questions[0].caption, "Enter Gamma");
    EXPECT_EQ(w.ui->questions[0].prompt, "Enter the Gamma Value");
    EXPECT_EQ(w.ui->questions[0].defaultText, "0.45");
    EXPECT_EQ(w.profileDuringPrint, "");   // the cancelled dialog's cleared name
    EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original);
    // The empty ink answer gives mask 0: a cyan-magenta-yellow chart.
    EXPECT_EQ(w.charts[0].width(), 111 * 6 + 1);
    EXPECT_EQ(w.ui->messages[0].text, kReadyToPrint);
}

TEST(ProfileSheetCommands, ColorPatchesEndWithoutPrinting) {
    const struct {
        const char* what;
        std::deque<ModalResult> replies;
        std::deque<std::optional<std::string>> inputs;
        bool throws;
    } cases[] = {
        {"No to ready", {ModalResult::No}, {std::string("0.45")}, false},
        {"gamma not a number", {ModalResult::Yes}, {std::string("abc")}, true},
        {"ink mask not a number", {ModalResult::Yes}, {std::string("1"), std::string("xyz")}, true},
    };
    for (const auto& c : cases) {
        // A fresh world for each case keeps leftover answers or documents from reaching the next
        // one.
        SheetWorld w;
        w.ui->replies = c.replies;
        w.ui->inputs = c.inputs;
        if (c.throws) {
            EXPECT_THROW(w.run_("color-patches"), platform::ConvertError) << c.what;
        } else {
            w.run_("color-patches");
        }
        EXPECT_TRUE(w.spooler->documents.empty()) << c.what;
        EXPECT_TRUE(w.charts.empty()) << c.what;
        // The name is restored on the error path too, where the exception leaves the command
        // before its normal end.
        EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original) << c.what;
    }
}

TEST(ProfileSheetCommands, PrintSwatchesPagesOf432) {
    std::string swatches = "[SWATCHES]\nCOUNT=433\n";
    // A page holds 432 swatches, so 433 lines put exactly one on a second page.
    for (int i = 0; i < 433; ++i) swatches += std::to_string(i) + "=FF,00,00,00,00,00\n";
    for (const bool printSecond : {true, false}) {
        SheetWorld w;
        const std::string chosen = w.writeProfile("Swatched.icc", swatches);
        w.ui->fileChoices = {chosen};
        w.ui->replies = {ModalResult::Yes, printSecond ? ModalResult::Yes : ModalResult::No};
        w.run_("print-swatches");
        ASSERT_EQ(w.ui->messages.size(), 2u);
        EXPECT_EQ(w.ui->messages[1].text, "Ready to Print Profile Sheet (2) ?\r\rMake sure your printer is ready.");
        // The user is asked before each page. No to the second leaves the first one printed and
        // the rest undone.
        ASSERT_EQ(w.pairs.size(), printSecond ? 2u : 1u);
        EXPECT_EQ(w.spooler->documents.size(), w.pairs.size());
        EXPECT_EQ(w.profileDuringPrint, chosen);
        EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original);
        EXPECT_EQ(swatchAmounts(InkPages{w.pairs[0].first, w.pairs[0].second}, 431)[0], 0xFF);
        if (printSecond) {
            const InkPages second{w.pairs[1].first, w.pairs[1].second};
            EXPECT_EQ(swatchAmounts(second, 0)[0], 0xFF);
            // The second page starts again at position 0 with the one remaining line; position 1
            // stays empty.
            EXPECT_EQ(swatchAmounts(second, 1)[0], 0);
            const auto layout = output::parsePrintFile(w.lastDocument());
            EXPECT_EQ(layout.rowCount, 1100);
        }
    }
}

TEST(ProfileSheetCommands, PrintSwatchesWithoutSwatches) {
    SheetWorld w;
    w.ui->fileChoices = {w.writeProfile("Plain.icc", "")};
    // The inner handler compares the text and throws again, so both the message and the
    // exception's type are checked.
    EXPECT_THROW(
        {
            try {
                w.run_("print-swatches");
            } catch (const SheetError& e) {
                EXPECT_EQ(std::string(e.what()), kNoSwatches);
                throw;
            }
        },
        SheetError);
    EXPECT_TRUE(w.spooler->documents.empty());
    w.run_("print-swatches");   // cancelled dialog: nothing
    EXPECT_TRUE(w.spooler->documents.empty());
}

TEST(ProfileSheetCommands, PrintProfileCarriesTheRequest) {
    SheetWorld w;
    w.run_("print-profile");   // no wizard answers: cancelled
    EXPECT_TRUE(w.pairs.empty());
    EXPECT_TRUE(w.ui->messages.empty());

    // An incomplete request ends the command with a message before any page is drawn.
    w.run.request = {{"businessname", "Acme"}};   // no e-mail: the wizard cannot close with OK
    w.run_("print-profile");
    EXPECT_TRUE(w.pairs.empty());
    ASSERT_EQ(w.ui->messages.size(), 1u);
    EXPECT_EQ(w.ui->messages[0].text, kIncompleteRequest);

    w.run.request = {{"businessname", "Acme"}, {"email", "jo@acme.example"}};
    w.ui->replies = {ModalResult::Yes};
    w.run_("print-profile");
    ASSERT_EQ(w.pairs.size(), 1u);
    EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original);
    const platform::Bitmap& a = w.pairs[0].first;
    int textPixels = 0;
    // The 334 built-in swatches end in row 18 of the grid, at pixel 48 + 18 * 44 + 36 = 876. Full
    // black found from 900 down is therefore text of the request.
    for (int y = 900; y < 1100; ++y) {
        for (int x = 0; x < 800; ++x) textPixels += a.scanLine(y)[x * 3] == 255;
    }
    EXPECT_GT(textPixels, 500);
    int rightColumn = 0;
    // The table's second column starts just right of the middle of the 800 pixel page, so two
    // pixel columns there are enough to find it.
    for (int y = 900; y < 1100; ++y) rightColumn += a.scanLine(y)[404 * 3] == 255 || a.scanLine(y)[402 * 3] == 255;
    EXPECT_GT(rightColumn, 0);
    // The built-in swatches: swatch 16 is solid black, 17 a spacer.
    const InkPages p{w.pairs[0].first, w.pairs[0].second};
    EXPECT_EQ(swatchAmounts(p, 16)[0], 0xFF);
    EXPECT_EQ(swatchAmounts(p, 17), (std::array<int, 6>{}));
}

TEST(ProfileSheetCommands, PrintSavedPatches) {
    SheetWorld w;
    platform::Bitmap chart(20, 10, 32);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            std::uint8_t* px = chart.scanLine(y) + x * 4;
            px[0] = static_cast<std::uint8_t>(x * 10);
            px[1] = static_cast<std::uint8_t>(y * 20);
            // The tag differs between the upper and the lower half, so a file format that dropped
            // the fourth byte would show up in the comparison.
            px[3] = y < 5 ? 1 : 0;
        }
    }
    const auto file = w.dir / "patches.INK";
    { std::ofstream(file, std::ios::binary) << encodeInkImage(chart); }
    w.ui->fileChoices = {file.string()};
    w.ui->replies = {ModalResult::Yes};
    w.run_("print-saved-patches");
    ASSERT_EQ(w.charts.size(), 1u);
    ASSERT_EQ(w.charts[0].height(), 10);
    // A row is 20 pixels of 4 bytes, 80 in all, tags included.
    for (int y = 0; y < 10; ++y) EXPECT_EQ(std::memcmp(w.charts[0].scanLine(y), chart.scanLine(y), 80), 0) << y;

    const auto bad = w.dir / "bad.INK";
    { std::ofstream(bad, std::ios::binary) << encodeInkImage(chart).substr(0, 100); }
    w.ui->fileChoices = {bad.string()};
    w.ui->replies = {ModalResult::Yes};
    EXPECT_THROW(w.run_("print-saved-patches"), InkImageError);
    // The damaged file fails while it is being read, so the count still shows the one chart from
    // before.
    EXPECT_EQ(w.charts.size(), 1u);
}

TEST(InkImage, BitmapFilesBothWaysUpAndBadOnes) {
    platform::Bitmap chart(3, 2, 32);
    // The 24 bytes get the values 1 to 24, 12 to a row, so a swapped row or byte cannot go
    // unnoticed.
    for (int i = 0; i < 24; ++i) chart.scanLine(i / 12)[i % 12] = static_cast<std::uint8_t>(i + 1);
    std::string file = encodeInkImage(chart);
    const auto decode = [](const std::string& f) {
        return decodeInkImage(std::span(reinterpret_cast<const std::uint8_t*>(f.data()), f.size()));
    };
    const platform::Bitmap back = decode(file);
    EXPECT_EQ(std::memcmp(back.scanLine(0), chart.scanLine(0), 12), 0);
    EXPECT_EQ(std::memcmp(back.scanLine(1), chart.scanLine(1), 12), 0);

    // A top-down file (negative height) holds its rows in picture order.
    std::string topDown = file;
    // Bytes 22 to 25 are the height, low byte first; FE FF FF FF is -2. The pixels themselves are
    // unchanged, and since they were stored bottom row first, the first row read is now the
    // chart's second.
    topDown[22] = static_cast<char>(0xFE);
    topDown[23] = topDown[24] = topDown[25] = static_cast<char>(0xFF);
    EXPECT_EQ(std::memcmp(decode(topDown).scanLine(0), chart.scanLine(1), 12), 0);

    std::string bits24 = file;
    // Bytes 28 and 29 give the bits per pixel; only 32-bit files carry the tag.
    bits24[28] = 24;
    std::string huge = file;
    // Bytes 18 to 21 are the width, set here to 0x7FFFFFFF. Multiplied by four bytes it no longer
    // fits 32 bits, so it has to be refused before memory is sized from it.
    huge[18] = huge[19] = huge[20] = static_cast<char>(0xFF);
    huge[21] = 0x7F;
    // The first file is cut at 70 of its 78 bytes, inside the pixels; the last two have an
    // incomplete header and no BM signature.
    for (const std::string& bad : {file.substr(0, 70), bits24, huge, std::string("BM"), std::string(60, 'x')}) {
        EXPECT_THROW(decode(bad), InkImageError);
    }
}

// Stage 1 writes the data file; a first-stage file naming it lets stage 2 print,
// write the profile information file and offer the message.
TEST(ProfileSheetCommands, CustomProfileBothStages) {
    SheetWorld w;
    w.run.request = {{"businessname", "Acme Signs"}, {"email", "jo@acme.example"}, {"inkmaker", "InkCo"}};
    w.driver.settings.InkSet = 1;   // six separation channels
    w.ui->replies = {ModalResult::Yes};
    w.run_("custom-profile-1");
    ASSERT_EQ(w.charts.size(), 1u);
    EXPECT_EQ(w.ui->clipboardBitmaps, 1);
    std::vector<std::filesystem::path> dataFiles;
    // The file's name depends on its content, so the test takes whatever the cache folder holds
    // and expects exactly one.
    for (const auto& e : std::filesystem::directory_iterator(w.cache)) dataFiles.push_back(e.path());
    ASSERT_EQ(dataFiles.size(), 1u);
    const std::string data = test::readFileText(dataFiles[0]);
    ASSERT_EQ(data.size(), 3109u);
    // The first byte is the length of the name, 10. The literal is split because a hex escape
    // takes every hex digit after it and would swallow the "Ac" of "Acme".
    EXPECT_EQ(data.substr(0, 11), std::string("\x0A") + "Acme Signs");
    EXPECT_EQ(std::memcmp(data.data() + 861, &w.driver.settings, 2248), 0);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X",
                  measurementHash(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
    EXPECT_EQ(dataFiles[0].filename().string(), std::string("Quendra_Pro") + hex + ".tmp");
    EXPECT_EQ(w.charts[0].width(), 709);   // ramp chart, unit 6

    // Stage 2 with other settings in memory: the stored record comes back.
    const plugin::DriverSettings stage1 = w.driver.settings;
    // These two values differ from those of stage 1, so finding the old ink set afterwards proves
    // that it came from the data file.
    w.driver.settings.XResolution = 100;
    w.driver.settings.InkSet = 0;
    const auto firstStage = w.dir / "Stage1.icc";
    std::ofstream(firstStage) << "[Search Info]\r\nProfile_Catagory=TRC\r\n[Lookup Tables]\r\nTempData="
                              << dataFiles[0].filename().string() << "\r\n[Curves]\r\nBlack=0,255";
    // The name has no extension on purpose: the command adds .bin, and the second run below shows
    // that an existing .bin is not doubled.
    const auto infoFile = w.dir / "ProfileInfo Out";
    // The dialogs take these in order: the first-stage file to open, then the information file to
    // save.
    w.ui->fileChoices = {firstStage.string(), infoFile.string()};
    w.ui->replies = {ModalResult::Yes, ModalResult::No};
    w.ui->messages.clear();
    w.run_("custom-profile-2");
    ASSERT_EQ(w.charts.size(), 2u);
    EXPECT_EQ(w.profileDuringPrint, firstStage.string());
    EXPECT_EQ(w.driver.settings.ProfileName.view(), stage1.ProfileName.view());
    EXPECT_EQ(w.driver.settings.InkSet, 1);
    EXPECT_EQ(sheetMemory().profileInfoFile, infoFile.string() + ".bin");
    ASSERT_EQ(w.ui->fileDialogs.size(), 2u);
    EXPECT_EQ(w.ui->fileDialogs[1], "Save Profile Information");

    const std::string info = test::readFileText(infoFile.string() + ".bin");
    // The information file is the measurement data unchanged, followed by the text of the
    // first-stage file. The last line gains the line end that it lacked.
    EXPECT_EQ(info.substr(0, 3109), data);
    EXPECT_EQ(info.substr(3109), "[Search Info]\r\nProfile_Catagory=TRC\r\n[Lookup Tables]\r\nTempData=" +
                                     dataFiles[0].filename().string() + "\r\n[Curves]\r\nBlack=0,255\r\n");
    // The messages are the ready question, the offer to mail the file and, after No, the
    // instructions for sending it by hand.
    ASSERT_EQ(w.ui->messages.size(), 3u);
    const ServiceTexts service = defaultServiceTexts();
    EXPECT_EQ(w.ui->messages[1].text, "Do you Want to Email this file to " + service.name + " Now?");
    EXPECT_EQ(w.ui->messages[2].text, "You will need to send the file:\r\r" + infoFile.string() + ".bin\r\rto " +
                                          service.name + " (" + service.manualAddress + ").");
    const auto temp = plugin::getPath(*w.registry, w.folders, "TempDir");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(temp) / "mimedata.eml"));

    // Yes writes the message; without a mail program the user learns where it is.
    w.ui->fileChoices = {firstStage.string(), infoFile.string() + ".bin"};
    w.ui->replies = {ModalResult::Yes, ModalResult::Yes};
    w.ui->messages.clear();
    w.run_("custom-profile-2");
    const auto eml = std::filesystem::path(temp) / "mimedata.eml";
    ASSERT_TRUE(std::filesystem::exists(eml));
    EXPECT_NE(w.ui->messages.back().text.find(eml.string()), std::string::npos);
    const std::string message = test::readFileText(eml);
    EXPECT_NE(message.find("Corvane Custom Profile Sheet2: ProfileInfo Out.bin\r\n"), std::string::npos);
    EXPECT_NE(message.find("name=\"ProfileInfo Out.bin\""), std::string::npos);
}

TEST(ProfileSheetCommands, CustomProfile2RefusesFirstStageFiles) {
    SheetWorld w;
    const auto write = [&](const std::string& name, const std::string& text) {
        const auto p = w.dir / name;
        std::ofstream(p) << text;
        return p.string();
    };
    // The path ends in a separator, since the expected messages put the file name directly after
    // it.
    const std::string cache = plugin::getPath(*w.registry, w.folders, "CacheDir");
    // The first two files have the wrong category or none. The third names a data file that does
    // not exist, and the fourth leads out of the cache folder to a profile and gets the same
    // answer as a missing file.
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {write("clr.icc", "[Search Info]\nProfile_Catagory=CLR\n[Lookup Tables]\nTempData=x.tmp\n"),
         "This is not a valid Part1 file!"},
        {write("none.icc", "[Lookup Tables]\nTempData=x.tmp\n"), "This is not a valid Part1 file!"},
        {write("missing.icc", "[Search Info]\nProfile_Catagory=TRC\n[Lookup Tables]\nTempData=Quendra_Pro1.tmp\n"),
         "Unable to Locate Required File:\r" + cache + "Quendra_Pro1.tmp"},
        {write("escape.icc", "[Search Info]\nProfile_Catagory=TRC\n[Lookup Tables]\nTempData=../Profiles/Current.icc\n"),
         "Unable to Locate Required File:\r" + cache + "../Profiles/Current.icc"},
    };
    for (const auto& c : cases) {
        // A name to save under is queued as well, so a refusal that came too late would leave
        // out.bin behind.
        w.ui->fileChoices = {c.file, (w.dir / "out.bin").string()};
        try {
            w.run_("custom-profile-2");
            ADD_FAILURE() << c.file;
        } catch (const SheetError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(w.charts.empty());
        EXPECT_FALSE(std::filesystem::exists(w.dir / "out.bin"));
    }
}

TEST(ProfileSheetCommands, FailedStage2PrintWritesNoInformation) {
    SheetWorld w;
    MeasurementData data;
    data.request = prefilledRequest(w.driver.settings);
    data.settings = w.driver.settings;
    // The data file is valid, so the command gets past the checks on its input and fails at the
    // spooler.
    const auto dataFile = writeMeasurementData(w.cache, data);
    const auto firstStage = w.dir / "Stage1.icc";
    std::ofstream(firstStage) << "[Search Info]\nProfile_Catagory=TRC\n[Lookup Tables]\nTempData="
                              << dataFile.filename().string() << "\n";
    w.spooler->failOpen = 5;
    w.ui->fileChoices = {firstStage.string(), (w.dir / "info.bin").string()};
    w.ui->replies = {ModalResult::Yes};   // then the job's problem question takes Abort
    // The failed print does not surface as an exception. The chart was made and handed over once,
    // but without a finished print no information file is written and no mail is offered.
    w.run_("custom-profile-2");
    EXPECT_EQ(w.charts.size(), 1u);
    EXPECT_EQ(w.driver.settings.ProfileName.view(), w.original);
    EXPECT_FALSE(std::filesystem::exists(w.dir / "info.bin"));
    for (const auto& m : w.ui->messages) EXPECT_EQ(m.text.find("Email"), std::string::npos);
}

}  // namespace
}  // namespace quendra::charts
