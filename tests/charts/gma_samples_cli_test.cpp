// quendra chart gma-samples and the GMA tools' windows, run as a user runs them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "output/print_file_decoder.h"
#include "platform/bitmap.h"
#include "profiles/gma_windows/gma_window_list.h"
#include "profiles/gma_windows_fixture.h"
#include "support/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace quendra;

// Runs the quendra program on a saved list of four GMA records and a small picture, then checks
// exit statuses, messages and the files written. SetUp runs before each test and prepares what
// they share: the output-file setting that sends printing to a file, the window list and the
// picture. The tests pass those paths to the chart command or to scripted dialogs, and read back
// the PNG sheet or the print file.
class GmaSamplesCli : public test::CliTest {
protected:
    fs::path printFile = dir / "out.prn", list = dir / "four.gmw", picture = dir / "picture.png";

    void SetUp() override {
        ASSERT_EQ(run({"settings", "set", "output-file", printFile.string()}).status, 0);
        profiles::GmaWindowList windows;
        // The windows are stored with empty bitmaps, so the picture to print has to come from
        // --picture.
        for (const colour::GmaRecord& r : test::variants(4)) windows.add(r, platform::Bitmap{});
        windows.save(list, "");
        platform::savePng(test::gradient(40, 30), picture.string());
    }
};

TEST_F(GmaSamplesCli, PrintsTheSheetOfAWindowListAsOneJob) {
    const fs::path png = dir / "sheet.png";
    const test::CliResult r = run({"chart", "gma-samples", "--variants", list.string(), "--picture", picture.string(),
                                   "--png", png.string(), "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four tiles of 240 x 70 with gaps of 120 in one Letter row, below the title band.
    const platform::Bitmap sheet = platform::loadPng(png.string());
    // 960 columns of tiles plus 360 of gaps make 1320.
    EXPECT_EQ(sheet.width(), 4 * 240 + 3 * 120);
    EXPECT_EQ(sheet.height(), 40 + 70);
    std::ifstream in(printFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const output::PrintFileLayout layout = output::parsePrintFile(bytes);
    // The row count divides the width below, so a zero has to stop the test here.
    ASSERT_GT(layout.rowCount, 0);
    // One job of the whole sheet: its rows and columns keep the sheet's proportions.
    EXPECT_NEAR(static_cast<double>(layout.raster.width) / layout.rowCount, 1320.0 / 110.0, 0.25);
}

TEST_F(GmaSamplesCli, RefusesWithoutAWindowListOrAPicture) {
    // Each case leaves out one of the two options, and both must get the same message naming the
    // pair.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"chart", "gma-samples", "--picture", "x.png"},
          std::vector<std::string>{"chart", "gma-samples", "--variants", "x.gmw"}}) {
        const test::CliResult r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--variants FILE.gmw and --picture IMAGE"), std::string::npos) << r.err;
    }
    // The picture exists here, so the missing list is the only bad input and the error has to name
    // it.
    const test::CliResult missing = run({"chart", "gma-samples", "--variants", (dir / "none.gmw").string(),
                                         "--picture", picture.string(), "--yes"});
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("none.gmw"), std::string::npos) << missing.err;
}

TEST_F(GmaSamplesCli, TheWindowsOpenFromTheCommandLine) {
    const test::CliResult names = run({"dialog", "--list"});
    for (const char* name : {"gma-windows FILE.gmw", "colour-chart", "print-samples FILE.gmw", "colour-graph",
                             "edit-bitmap PICTURE"})
        EXPECT_NE(names.out.find(name), std::string::npos) << name;
    const fs::path actions = dir / "print.act";
    // The temporary stream closes at the end of the statement, so the script is fully on disk
    // before the dialog reads it.
    std::ofstream(actions) << "click NextButton\nclick NextButton\nclick NextButton\nclick NextButton\nclick PrintButton\n";
    const test::CliResult printed = run({"dialog", "print-samples", list.string(), "--picture", picture.string(),
                                         "--actions", actions.string()});
    EXPECT_EQ(printed.status, 0) << printed.err << printed.out;
    EXPECT_NE(printed.out.find("Samples Printed."), std::string::npos) << printed.out;
    EXPECT_TRUE(fs::exists(printFile));
    const fs::path small = dir / "small.act";
    std::ofstream(small) << "click SmallButton\nmenu Close List\n";
    const test::CliResult holder = run({"dialog", "gma-windows", list.string(), "--picture", picture.string(),
                                        "--actions", small.string()});
    EXPECT_EQ(holder.status, 0) << holder.err << holder.out;
}

}  // namespace
