// quendra convert, run as a program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "colour/black_generation.h"
#include "colour/color_conversions.h"
#include "colour/colour_engine.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "plugin/settings.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

namespace quendra::colour {
namespace {

using Result = test::CliResult;

// Each test gets its own temporary directory and registry, so stored settings can't leak between
// tests or come from the user's machine. Expected values are computed in the test process from
// state, a default ColourState, and compared with the text the program prints.
class ConvertCli : public testing::Test {
protected:
    // Runs quendra with the arguments, standard input from the text.
    Result run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "convert");
        test::CliRun how;
        how.input = input;
        return test::runQuendra(std::move(args), how);
    }

    test::TempDir dir;
    // Has to follow dir, because members are initialised in declaration order and this one uses
    // the path. Destruction runs the other way round, so the variable goes before the directory it
    // points into.
    test::ScopedEnv registry{"QUENDRA_REGISTRY", (dir / "registry").string()};
    ColourState state;
};

// Small negative values such as -0.00001 would print as -0.0000; the sign is dropped so that zero
// has a single spelling.
std::string f4(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return std::string(buf) == "-0.0000" ? "0.0000" : buf;
}
std::string f4(double a, double b, double c) { return f4(a) + " " + f4(b) + " " + f4(c) + "\n"; }
// Has no line end, unlike the three-number f4, because the program may put the gamut flag after
// the bytes.
std::string bytes(Rgb8 v) { return std::to_string(v.R) + " " + std::to_string(v.G) + " " + std::to_string(v.B); }

TEST_F(ConvertCli, EveryNameRunsItsConversion) {
    struct Case {
        std::vector<std::string> args;
        std::function<std::string()> expected;
    };
    ColourState& s = state;
    const Case cases[] = {
        {{"rgb-xyz", "10", "200", "30"}, [&] { auto v = rgbToXyz(s, {10, 200, 30}); return f4(v.X, v.Y, v.Z); }},
        {{"xyz-rgb", "0.3", "0.4", "0.2"}, [&] { return bytes(xyzToRgb(s, {0.3, 0.4, 0.2})) + "\n"; }},
        {{"xyz-lab", "0.3", "0.4", "0.2"}, [&] { auto v = xyzToLab(s, {0.3, 0.4, 0.2}); return f4(v.L, v.a, v.b); }},
        {{"lab-xyz", "50", "-20.5", "10"}, [&] { auto v = labToXyz(s, {50, -20.5, 10}); return f4(v.X, v.Y, v.Z); }},
        {{"rgb-lab", "10", "200", "30"}, [&] { auto v = rgbToLab(s, {10, 200, 30}); return f4(v.L, v.a, v.b); }},
        {{"lab-rgb", "50", "-20.5", "10"}, [&] { return bytes(labToRgb(s, {50, -20.5, 10})) + "\n"; }},
        {{"rgb-jab", "0", "0", "0"}, [&] { return f4(s.monitorBlack.J, s.monitorBlack.a, s.monitorBlack.b); }},
        {{"rgb-jab-neutral", "0", "0", "0"}, [&] { return f4(s.monitorBlack.J, 0, 0); }},
        {{"jab-rgb", "60", "10", "-10"}, [&] { return bytes(jabToRgb(s, {60, 10, -10})) + "\n"; }},
        {{"lab-jab", "50", "-20.5", "10"}, [&] { auto v = labToJab(s, {50, -20.5, 10}); return f4(v.J, v.a, v.b); }},
        {{"jab-lab", "60", "10", "-10"}, [&] { auto v = jabToLab(s, {60, 10, -10}); return f4(v.L, v.a, v.b); }},
        {{"jab-lab", "60", "-.5", "-1e1"}, [&] { auto v = jabToLab(s, {60, -0.5, -10}); return f4(v.L, v.a, v.b); }},
        {{"xyz-lookup", "0.3", "0.4", "0.2"},
         [&] { auto v = xyzToLookup(s, {0.3, 0.4, 0.2}); return f4(v.u, v.v, v.w); }},
        {{"lookup-xyz", "0.1", "-0.2", "0.3"},
         [&] { auto v = lookupToXyz(s, {0.1, -0.2, 0.3}); return f4(v.X, v.Y, v.Z); }},
        {{"cam-forward", "0.3", "0.4", "0.2"},
         [&] { auto v = camForward(s.monitorConditions, {0.3, 0.4, 0.2}); return f4(v.J, v.a, v.b); }},
        {{"cam-forward", "0.3", "0.4", "0.2", "--conditions", "print"},
         [&] { auto v = camForward(s.printConditions, {0.3, 0.4, 0.2}); return f4(v.J, v.a, v.b); }},
        {{"cam-inverse", "--conditions", "calibrated", "60", "10", "-10"},
         [&] { auto v = camInverse(s.calibratedConditions, {60, 10, -10}); return f4(v.X, v.Y, v.Z); }},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        SCOPED_TRACE(c.args[0] + " " + r.err);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected());
    }
}

TEST_F(ConvertCli, RgbResultsNameTheOutOfGamutFlag) {
    // The bytes are still printed when the colour lies outside the gamut, limited to 0..255, and
    // the flag follows on the same line.
    EXPECT_EQ(run({"xyz-rgb", "0.5", "0.2", "-0.3"}).out, "255 0 0 out-of-gamut\n");
    EXPECT_EQ(run({"jab-rgb", "50", "150", "0"}).out.ends_with(" out-of-gamut\n"), true);
    EXPECT_EQ(run({"lab-rgb", "50", "0", "0"}).out.find("out-of-gamut"), std::string::npos);
}

TEST_F(ConvertCli, ReadsOneTuplePerLineOfStandardInput) {
    // With no numbers on the command line the tuples come from standard input. The blank line
    // gives no output, and commas, tabs, surrounding blanks and a carriage return all work as
    // separators, so four lines of input make three of output.
    const Result r = run({"rgb-jab"}, "255 255 255\n\n0,0,0\n  128\t128 128  \r\n");
    EXPECT_EQ(r.status, 0);
    const Jab grey = rgbToJab(state, {128, 128, 128});
    EXPECT_EQ(r.out, "100.0000 0.0000 0.0000\n" + f4(state.monitorBlack.J, state.monitorBlack.a, state.monitorBlack.b) +
                         f4(grey.J, grey.a, grey.b));
    // Each line's flag stands on its own.
    EXPECT_EQ(run({"xyz-rgb"}, "2 2 2\n0.5 0.5 0.5\n").out.find("out-of-gamut\n1"), std::string::npos);
}

TEST_F(ConvertCli, BadInputIsExitStatus2WithAMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string input, message;
    };
    // Each row must fail with its own message. 1.5 is a valid number but no 8-bit value, 1e999
    // overflows a double, and ucr needs a fourth number for black. An unknown option among the
    // numbers is reported as a bad number, and errors in standard input name the line, counted
    // from 1.
    const Case cases[] = {
        {{"rgb-xyz", "256", "0", "0"}, "", "\"256\" is not an 8-bit value"},
        {{"rgb-xyz", "1.5", "0", "0"}, "", "\"1.5\" is not an 8-bit value"},
        {{"xyz-lab", "1", "x", "2"}, "", "\"x\" is not a number"},
        {{"xyz-lab", "1", "2"}, "", "xyz-lab takes 3 numbers, not 2"},
        {{"xyz-lab", "1e999", "0", "0"}, "", "out of the range"},
        {{"ucr", "1", "2", "3"}, "", "ucr takes 4 numbers"},
        {{"nonsense", "1", "2", "3"}, "", "unknown conversion \"nonsense\""},
        {{"cam-forward", "1", "1", "1", "--conditions", "office"}, "", "monitor, print or calibrated"},
        {{"xyz-lab"}, "0.1 0.2 0.3\n0.1 0.2 zz\n", "line 2: \"zz\" is not a number"},
        {{"max-chroma", "30"}, "", "needs the printer boundary of --profile"},
        {{"xyz-lab", "1", "--bogus", "2"}, "", "\"--bogus\" is not a number"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args, c.input);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The tuples before a bad line are converted.
    EXPECT_EQ(run({"xyz-lab"}, "0 0 0\nzz 0 0\n").out, "0.0000 0.0000 0.0000\n");
}

TEST_F(ConvertCli, NotANumberIsProbedNotRejected) {
    // Unlike zz or 1e999, nan is accepted as input. Bytes can't hold it, so the RGB result carries
    // the gamut flag, while conversions to floating point print nan.
    const Result r = run({"xyz-rgb", "nan", "0.5", "0.5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with(" out-of-gamut\n")) << r.out;
    EXPECT_TRUE(run({"lab-jab", "nan", "0", "0"}).out.starts_with("nan "));
}

// The boundary is written to a file and read back before the expected values are computed, so both
// sides work from the same stored numbers and any rounding by the file format cancels out.
TEST_F(ConvertCli, MaxChromaReadsThePrinterBoundaryOfTheProfile) {
    ColourEngine engine;
    const auto profile = dir / "printer.icc";
    writeBoundary(profile, engine.gamut.monitor, 30.0f);
    SegmentTable read;
    readBoundary(platform::IniFile::load(profile), read);
    // The program takes the hue in degrees and maxChromaAtHue takes radians, so 30 becomes about
    // 0.5236. The -90 also checks that a negative angle is not mistaken for an option.
    for (double h : {0.0, 30.0, 200.0, -90.0}) {
        const Result r = run({"max-chroma", std::to_string(h), "--profile", profile.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, f4(maxChromaAtHue(read, h * std::numbers::pi / 180)) + "\n") << h;
    }
    // 390 is 30 plus a full turn and has to give the same chroma.
    EXPECT_EQ(run({"max-chroma", "390", "--profile", profile.string()}).out,
              run({"max-chroma", "30", "--profile", profile.string()}).out);
    EXPECT_EQ(run({"max-chroma", "30", "--profile", (dir / "missing.icc").string()}).status, 2);
}

TEST_F(ConvertCli, UcrUsesTheStoredBlackGenerationAndTheProfileTables) {
    // The stored settings with total black generation: all black goes into C, M, Y.
    ColourEngine engine;
    plugin::DriverSettings s{};
    plugin::resetSettings(s, engine);
    s.Ucr = {0.0, 0.5, 0.0, 1.0, 1020, 1};
    // This is the directory that QUENDRA_REGISTRY names, which is how the program finds the
    // settings saved here.
    platform::Registry reg(dir / "registry");
    plugin::saveSettings(reg, s);
    EXPECT_EQ(run({"ucr", "0", "0", "0", "128"}).out, "128 128 128 0\n");

    // A profile whose cyan lightness table is darker than the identity.
    std::string darker;
    // Halving the table raises the cyan on the way back. Cyan 10 with 200 of folded black has
    // darkness 202 and lightness 53; the identity returns 255 - 53 = 202, this table 255 - 26 =
    // 229.
    for (int i = 0; i < 256; ++i) darker += (i ? "," : "") + std::to_string(i / 2);
    const auto profile = dir / "bg.icc";
    platform::IniFile ini;
    ini.writeString("Black Generation", "L_TO_CR", darker);
    ini.saveAs(profile);
    InkCurves curves;
    loadCurves(curves, platform::IniFile::load(profile), 0.0);
    int c = 10, m = 20, y = 30, k = 200;
    ucrStep(s.Ucr, curves, c, m, y, k);
    const std::string want = std::to_string(c) + " " + std::to_string(m) + " " + std::to_string(y) + " " + std::to_string(k) + "\n";
    EXPECT_EQ(run({"ucr", "10", "20", "30", "200", "--profile", profile.string()}).out, want);
    // Without the profile the result must differ, which shows that the match above comes from its
    // table and not from the defaults.
    EXPECT_NE(run({"ucr", "10", "20", "30", "200"}).out, want);
}

}  // namespace
}  // namespace quendra::colour
