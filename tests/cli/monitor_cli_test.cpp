// quendra monitor show / set / select and the soft proof that uses the record, and the
// window through quendra dialog monitor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/image_io.h"
#include "platform/ini_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

using namespace quendra;

namespace {

// Runs the quendra program as a separate process in a private home folder and judges it by exit
// status, output and what it leaves in Monitors.ini. That file is the only state passed from one
// run to the next: a test writes or ships it first, a set, select or dialog run changes [MON_0],
// and a later run or a fresh load reads the result. The soft proof test closes the circle by
// comparing pictures made under two selected setups.
struct MonitorRun {
    test::TempDir dir;
    test::CliRun run;
    std::filesystem::path home;
    MonitorRun() {
        run.env = test::privateFolders(dir.path());
        // Qt's offscreen platform draws without a display, so the dialog tests also run on a
        // machine with no screen.
        run.env["QT_QPA_PLATFORM"] = "offscreen";
        home = run.env["QUENDRA_HOME"];
    }
    void shipList() {
        // copy_file without options fails when the target exists, so this comes before anything
        // else writes Monitors.ini, and once per run.
        std::filesystem::copy_file(test::sourceDir() / "data" / "Monitors.ini", home / "Monitors.ini");
    }
    // The whole text rather than single keys, so a comparison also notices changed comments, order
    // or spacing.
    std::string file() const {
        std::string s;
        platform::readFile(home / "Monitors.ini", s);
        return s;
    }
};

}  // namespace

TEST(MonitorCommand, ShowsTheDefaultsForWhatTheFileLacks) {
    MonitorRun m;
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // quendra starts. FB=lots is no number and must read as the default 80; MON_5 must be listed
    // although MON_1 to MON_4 are absent.
    std::ofstream(m.home / "Monitors.ini") << "[MON_0]\nDESC=Mine\nRG=1.8\nFB=lots\n[MON_5]\nDESC=Five\n";
    const auto r = test::runQuendra({"monitor", "show", "--json"}, m.run);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"DESC\":\"Mine\""), std::string::npos) << r.out;
    // The comma belongs to the match: without it 1.85 would pass as well.
    EXPECT_NE(r.out.find("\"RG\":1.8,"), std::string::npos);
    EXPECT_NE(r.out.find("\"FB\":80,"), std::string::npos);
    EXPECT_NE(r.out.find("\"Problem\":null"), std::string::npos);
    EXPECT_NE(r.out.find("{\"Section\":\"MON_5\",\"Description\":\"Five\"}"), std::string::npos);

    // A [MON_0] the conversion cannot use: the defaults, and why.
    std::ofstream(m.home / "Monitors.ini") << "[MON_0]\nWX=0\nWY=0\nWZ=0\n";
    const auto bad = test::runQuendra({"monitor", "show"}, m.run);
    ASSERT_EQ(bad.status, 0) << bad.err;
    EXPECT_NE(bad.out.find("[MON_0] is not used"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("WX            0.95\n"), std::string::npos) << bad.out;
}

TEST(MonitorCommand, SetChecksTheValueAndTheWholeRecord) {
    MonitorRun m;
    m.shipList();
    const struct {
        std::vector<std::string> args;
        // Null stands for the refusal of the record as a whole, checked below by its own text.
        const char* message;
    } refused[] = {
        {{"RG", "0"}, "RG is above 0, not 0"},
        {{"FR", "2"}, "FR is 0 ... 1, not 2"},
        {{"PALETTELEVEL", "3000"}, "PALETTELEVEL is 500 ... 2000"},
        {{"PALETTELEVEL", "1000.5"}, "PALETTELEVEL is 500 ... 2000"},
        {{"WY", "x"}, "WY is above 0, not \"x\""},
        {{"QQ", "1"}, "there is no monitor key \"QQ\""},
        {{"DESC", "a description of more than twenty"}, "DESC is 1 ... 20 characters"},
        // Blue onto the line of red and green: no colour space.
        {{"BX", "0.3850"}, nullptr},
    };
    // Blue halfway between red and green but for X: the last case moves it onto the line.
    platform::IniFile ini = platform::IniFile::load(m.home / "Monitors.ini");
    // With the sRGB primaries, red (0.4124, 0.2126, 0.0193) and green (0.3576, 0.7152, 0.1192)
    // have their midpoint at (0.3850, 0.4639, 0.06925). BX 0.3 keeps blue off it until the last
    // case.
    ini.writeString("MON_0", "BX", "0.3");
    ini.writeString("MON_0", "BY", "0.4639");
    ini.writeString("MON_0", "BZ", "0.06925");
    ini.save();
    // Taken after the save, since each refusal must leave exactly this text.
    const std::string before = m.file();
    for (const auto& c : refused) {
        std::vector<std::string> args{"monitor", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = test::runQuendra(args, m.run);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << r.out;
        if (c.message) EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        else EXPECT_NE(r.err.find("lie on one line"), std::string::npos) << r.err;
        EXPECT_EQ(m.file(), before) << c.args[0];
    }

    // The key is given in lower case and reported in upper case.
    const auto ok = test::runQuendra({"monitor", "set", "rg", "2.4"}, m.run);
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "RG 2.4\n");
    // Loaded anew, because ini still holds the values from before the command.
    const platform::IniFile after = platform::IniFile::load(m.home / "Monitors.ini");
    EXPECT_EQ(after.readString("MON_0", "RG", ""), "2.4");
    EXPECT_EQ(after.readString("MON_2", "DESC", ""), "Display P3");
    EXPECT_NE(m.file().find("; Monitor setups of the soft proofs"), std::string::npos);
}

TEST(MonitorCommand, SelectingDisplayP3ChangesTheSoftProof) {
    // A photograph where they lie beside the checkout, else the demo picture.
    const std::optional<std::filesystem::path> photo =
        test::sharedPhoto("chelsea.png").value_or(test::sourceDir() / "data" / "demo.png");
    MonitorRun m;
    m.shipList();
    const std::string profile =
        (std::filesystem::path(QUENDRA_BINARY_DIR) / "apps/quendra/Profiles/Quendra_CMYK_Normal.icc").string();
    // Selects a setup, then proofs in a second process, which learns of the choice through
    // Monitors.ini. EXPECT is used because ASSERT returns without a value and cannot stand in a
    // function that returns a picture.
    auto proof = [&](const std::string& setup) {
        const auto sel = test::runQuendra({"monitor", "select", setup}, m.run);
        EXPECT_EQ(sel.status, 0) << sel.err;
        const auto out = m.dir / (setup + ".png");
        const auto r = test::runQuendra({"proof", photo->string(), "-o", out.string(), "--profile", profile}, m.run);
        EXPECT_EQ(r.status, 0) << r.err;
        return platform::readImage(out);
    };
    // The two initialisers run left to right, so each proof finishes before the next selection
    // replaces the record.
    const platform::Image srgb = proof("sRGB"), p3 = proof("display p3");
    ASSERT_EQ(srgb.width, p3.width);
    // The loop below indexes both pictures by the size of the first.
    ASSERT_EQ(srgb.samples.size(), p3.samples.size());
    double sum = 0;
    // Absolute differences, so that +4 and -4 average 4 and do not cancel to 0.
    for (std::size_t i = 0; i < srgb.samples.size(); ++i) sum += std::abs(int(srgb.samples[i]) - int(p3.samples[i]));
    EXPECT_GT(sum / double(srgb.samples.size()), 1.0);   // about 3.6 levels per channel

    const auto unknown = test::runQuendra({"monitor", "select", "Plasma"}, m.run);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("\"Adobe RGB (1998)\""), std::string::npos) << unknown.err;
}

TEST(MonitorCommand, TheDialogAppliesThroughThePlugin) {
    MonitorRun m;
    m.shipList();
    const auto actions = m.dir / "actions.txt";
    // The answer stands ahead of the click that raises the question.
    std::ofstream(actions) << "select MonitorList 3\nanswer Yes\nclick ApplyButton\n";
    const auto r = test::runQuendra({"dialog", "monitor", "--actions", actions.string()}, m.run);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    const platform::IniFile ini = platform::IniFile::load(m.home / "Monitors.ini");
    // The applied record is described as "Current", not by the name of its setup, so RX has to
    // show which one was taken.
    EXPECT_EQ(ini.readString("MON_0", "DESC", ""), "Current");
    EXPECT_EQ(ini.readString("MON_0", "RX", ""), "0.5767");   // Adobe RGB (1998)
}

TEST(MonitorCommand, TheSoftProofWindowsCalibrationOpensTheTool) {
    MonitorRun m;
    m.shipList();
    const auto actions = m.dir / "actions.txt";
    // The first click opens the monitor window from the preview; the following lines work on its
    // list.
    std::ofstream(actions) << "click Calibration\nselect MonitorList 2\nanswer Yes\nclick ApplyButton\nclose\n";
    const auto r = test::runQuendra({"dialog", "preview", "--actions", actions.string()}, m.run);
    EXPECT_NE(r.out.find("Record changes to Settings?"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(platform::IniFile::load(m.home / "Monitors.ini").readString("MON_0", "RX", ""), "0.4866");   // Display P3
}
