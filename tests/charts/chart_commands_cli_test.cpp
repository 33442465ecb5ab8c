// quendra chart, run as a user runs it, on private folders, printing into a print file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "charts/ink_image.h"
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
    // No --yes and no terminal: the question takes its safe answer No, and nothing printed is status 1.
    Result r = run({"chart", "test-page"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("nothing was printed"), std::string::npos) << r.err;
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
    for (const char* name : {"test-page", "cmyk-or-gr-rd-bl", "print-profile", "color-patches-6", "custom-profile-1"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    // The commands that print no chart have commands of their own.
    for (const char* name : {"flush-cache", "add-printer", "send-file"}) EXPECT_EQ(r.out.find(name), std::string::npos);
    r = run({"chart", "send-file"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("use quendra spool"), std::string::npos) << r.err;

    r = run({"chart", "no-such-chart"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no chart is named"), std::string::npos);

    std::ofstream(dir / "request.txt") << "Name=Ann\nthis line has no field\n";
    r = run({"chart", "test-page", "--yes", "--request", (dir / "request.txt").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("request.txt:2"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(printFile));
}

// The settings dialog's Advanced menu and buttons run the same chart code: every chart
// that prints writes the same print file from the dialog as from the command. The
// custom-profile sheets take the command's request from a file and the dialog's from the
// profile wizard, filled in with the same fields (the printer model stays the one the
// wizard starts with: a shorter text typed over it keeps the old tail bytes, which the
// measurement file's name is made from).
TEST_F(ChartCli, TheDialogsMenuPrintsWhatTheCommandPrints) {
    const std::string profile =
        (fs::path(QUENDRA_BINARY_DIR) / "apps/quendra/Profiles/Quendra_CMYK_Normal.icc").string();
    const fs::path request = dir / "request.txt";
    std::ofstream(request) << "BusinessName=Acme Signs\nEmail=a@b.example\n"
                              "InkType=Pigment\nMediaType=MATTE\nInkMaker=Talmer\nMediaMaker=Generic\n"
                              "MediaDescription=Canvas\n";
    // A profile with two swatches, and a saved patch file of a small ink chart.
    const fs::path swatchProfile = dir / "swatches.icc";
    fs::copy_file(profile, swatchProfile);
    std::ofstream(swatchProfile, std::ios::app) << "\r\n[SWATCHES]\r\nCOUNT=2\r\n0=10 20 30 40 0 0\r\n1=0 0 0 90 0 0\r\n";
    const fs::path savedPatches = dir / "patches.bin";
    {
        quendra::platform::Bitmap chart(24, 16, 32);
        for (int y = 0; y < chart.height(); ++y)
            for (int x = 0; x < chart.width(); ++x) {
                std::uint8_t* px = chart.scanLine(y) + x * 4;
                px[0] = static_cast<std::uint8_t>(x * 10);
                px[1] = static_cast<std::uint8_t>(y * 15);
                px[3] = y < 8 ? 1 : 0;
            }
        std::ofstream(savedPatches, std::ios::binary) << quendra::charts::encodeInkImage(chart);
    }
    const std::string wizard =
        "set EditBusiness text Acme Signs\nset EditEmail text a@b.example\n"
        "set InkTypeList text Pigment\n"
        "set MediaTypeList text MATTE\nset InkMakerList text Talmer\nset MediaMakerList text Generic\n"
        "set MediaDescList text Canvas\n"
        "click NextButton\nclick NextButton\nclick NextButton\nclick NextButton\nclick NextButton\nclick OKButton\n";
    const struct {
        const char* command;
        const char* action;                  // "menu CAPTION" or "click BUTTON"
        std::vector<std::string> answers;    // the input boxes, in order (messages are answered Yes)
        std::vector<std::string> script;     // the dialog's answers, files and windows before the action
        bool withRequest = false;            // the command takes the request file, the dialog the wizard
    } cases[] = {
        {"test-page", "click TestPageButton", {}, {"answer Yes"}},
        {"linear-curve-test", "menu Linear Curve Test", {}, {"answer Yes"}},
        {"single-ramp", "menu Single Ramp", {}, {"answer Yes"}},
        {"cmyk", "menu CMYK", {"3"}, {"answer 3"}},
        {"cmyk-or-gr", "menu CMYKOrGr", {"0"}, {"answer 0"}},
        {"cmyk-or-gr-rd-bl", "menu CMYKOrGrRdBl", {"17"}, {"answer 17"}},
        {"color-patches", "menu Color Patches", {"1"}, {"file " + profile, "answer Yes", "answer 1"}},
        {"color-patches-5", "menu Color Patches (5x5x5)", {"2"}, {"file " + profile, "answer Yes", "answer 2"}},
        {"color-patches-6", "menu Color Patches (6x6x6)", {"1"}, {"file " + profile, "answer Yes", "answer 1"}},
        {"print-swatches", "menu Print Swatches", {}, {"file " + swatchProfile.string(), "answer Yes"}},
        {"print-saved-patches", "menu Print Saved Patches", {}, {"file " + savedPatches.string(), "answer Yes"}},
        {"print-profile", "click PrintProfileButton", {}, {"answer Yes"}, true},
        {"custom-profile-1", "menu Custom Profile (Part 1.)", {}, {"answer Yes"}, true},
        // The second stage reads the data file the first stage left in the cache folder.
        // The dialog declines the mail; the command's --yes accepts it and finds no mail
        // program on its PATH.
        {"custom-profile-2", "menu Custom Profile (Part 2.)", {},
         {"file " + (dir / "first-stage.icc").string(), "file " + (dir / "info.bin").string(), "answer Yes", "answer No"}},
    };
    for (const auto& c : cases) {
        quendra::test::CliRun how;
        if (std::string_view(c.command) == "custom-profile-2") {
            std::string data;
            for (const auto& e : fs::directory_iterator(env.at("QUENDRA_HOME")))
                if (e.path().extension() == ".tmp" && e.path().filename().string().rfind("Quendra_Pro", 0) == 0)
                    data = e.path().filename().string();
            ASSERT_FALSE(data.empty()) << "custom-profile-1 left no data file";
            std::ofstream(dir / "first-stage.icc")
                << "[Search Info]\r\nProfile_Catagory=TRC\r\n[Lookup Tables]\r\nTempData=" << data << "\r\n";
            how.env["PATH"] = (dir / "no-programs").string();
        }
        std::vector<std::string> args{"chart", c.command, "--yes"};
        for (const std::string& a : c.answers) args.insert(args.end(), {"--answer", a});
        for (const std::string& line : c.script)
            if (line.rfind("file ", 0) == 0) args.insert(args.end(), {"--file", line.substr(5)});
        if (c.withRequest) args.insert(args.end(), {"--request", request.string()});
        const Result fromCommandRun = run(args, how);
        ASSERT_EQ(fromCommandRun.status, 0) << c.command << "\n" << fromCommandRun.err;
        const auto fromCommand = printed();
        ASSERT_FALSE(fromCommand.empty()) << c.command;
        fs::remove(printFile);

        const fs::path actions = dir / "actions.txt";
        {
            std::ofstream a(actions);
            for (const std::string& line : c.script) a << line << "\n";
            a << c.action << "\n";
            if (c.withRequest) a << wizard;
            a << "click CancelButton\n";
        }
        const Result r = run({"dialog", "settings", "--actions", actions.string()});
        EXPECT_EQ(r.status, 1) << c.command << "\n" << r.err;
        EXPECT_TRUE(printed() == fromCommand) << c.command << ": the dialog printed " << printed().size()
                                              << " bytes, the command " << fromCommand.size() << "\n" << r.out << r.err;
        fs::remove(printFile);
    }
}

}  // namespace
