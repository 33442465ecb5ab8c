// quendra chart, run as a user runs it, on private folders, printing into a print file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "output/print_file_decoder.h"
#include "platform/bitmap.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using Result = quendra::test::CliResult;

class ChartCli : public quendra::test::CliTest {
protected:
    fs::path printFile = dir / "out.prn";

    void SetUp() override { ASSERT_EQ(run({"settings", "set", "output-file", printFile.string()}).status, 0); }

    std::vector<std::uint8_t> printed() const {
        std::ifstream in(printFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ChartCli, TestPagePrintsAndWritesThePicture) {
    const fs::path png = dir / "x.png";
    const Result r = run({"chart", "test-page", "--png", png.string(), "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Print test page? [Yes]"), std::string::npos) << r.err;

    const auto bytes = printed();
    ASSERT_FALSE(bytes.empty());
    const auto layout = quendra::output::parsePrintFile(bytes);
    EXPECT_EQ(layout.rowCount, 576);
    EXPECT_EQ(layout.raster.width, 711);

    // The picture is the chart as printed: 237 x 192, ink on white.
    const quendra::platform::Bitmap picture = quendra::platform::loadPng(png.string());
    ASSERT_EQ(picture.width(), 237);
    ASSERT_EQ(picture.height(), 192);
    const std::uint8_t* corner = picture.scanLine(picture.height() - 1);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
    int black = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* p = picture.scanLine(y) + 3 * 12;
        black += p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
    EXPECT_GE(black, 13);   // the first black patch, s + 1 rows
}

TEST_F(ChartCli, QuestionsWithoutAnswersPrintNothing) {
    // No --yes and no terminal: the question takes its safe answer No.
    Result r = run({"chart", "test-page"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(printFile));

    r = run({"chart", "cmyk", "--answer", "abc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'abc' is not a valid integer value"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(printFile));

    r = run({"chart", "calc-ink-mixture", "--answer", "0 0 255 84 1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("R: 255"), std::string::npos) << r.out;   // the clipboard text
}

TEST_F(ChartCli, NamesListAndBadArguments) {
    Result r = run({"chart", "--list"});
    EXPECT_EQ(r.status, 0);
    for (const char* name : {"test-page", "cmyk-or-gr-rd-bl", "send-file", "color-patches-6", "custom-profile-1"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;

    r = run({"chart", "no-such-chart"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no chart is named"), std::string::npos);

    std::ofstream(dir / "request.txt") << "Name=Ann\nthis line has no field\n";
    r = run({"chart", "test-page", "--yes", "--request", (dir / "request.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("request.txt:2"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(printFile));
}

// The settings dialog's Advanced menu runs the same chart code: the same print file.
TEST_F(ChartCli, TheDialogsMenuPrintsWhatTheCommandPrints) {
    const struct {
        const char* item;
        const char* command;
        const char* answer;
    } cases[] = {{"CMYK", "cmyk", "3"}, {"Single Ramp", "single-ramp", "Yes"}};
    for (const auto& [item, command, answer] : cases) {
        ASSERT_EQ(run({"chart", command, "--yes", "--answer", answer}).status, 0) << command;
        const auto fromCommand = printed();
        ASSERT_FALSE(fromCommand.empty()) << command;
        fs::remove(printFile);
        const fs::path actions = dir / "actions.txt";
        std::ofstream(actions) << "answer " << answer << "\nmenu " << item << "\nclick CancelButton\n";
        const Result r = run({"dialog", "settings", "--actions", actions.string()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(printed(), fromCommand) << item << "\n" << r.out << r.err;
    }
}

}  // namespace
