// quendra convert gamut-map, run as a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

namespace quendra::colour {
namespace {

using Result = test::CliResult;

// Runs the program on a profile written to a temporary folder and compares its printed text with
// gamutMap called in this process on an engine that loaded the same profile.
class GamutMapCli : public testing::Test {
protected:
    Result run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"convert", "gamut-map"});
        test::CliRun how;
        how.input = input;
        return test::runQuendra(std::move(args), how);
    }

    // A printer gamut of the monitor's shape at 70 %; GMA_0 Default, GMA_1 a K Clip record for intent 3.
    std::filesystem::path writeProfile() {
        ColourEngine& e = *engine;
        SegmentTable printer = e.gamut.monitor;
        for (auto& p : printer.points) {
            // J shrinks about the centre at 50, so 90 becomes 78, while a and b shrink about 0.
            p.J = 50.0f + 0.7f * (p.J - 50.0f);
            p.a *= 0.7f;
            p.b *= 0.7f;
        }
        platform::IniFile ini;
        writeBoundary(ini, printer, 22.0f);
        GmaRecord rec{};
        setGmaDefaults(rec);
        rec.description.assign("Default");
        writeGmaRecord(ini, "GMA_0", rec);
        // The record is reused, so GMA_1 keeps the default values except for those set from here
        // on.
        rec.description.assign("Photo");
        rec.intent = 3;
        rec.method = kMethodKClip;
        for (auto& a : rec.anchors) a.H[0] = 0.1, a.H[1] = 0.2, a.H[2] = 0.1;
        writeGmaRecord(ini, "GMA_1", rec);
        const auto path = dir / "printer.icc";
        ini.saveAs(path);
        return path;
    }

    static std::string f4(double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", v);
        // A tiny negative such as -0.00001 prints as -0.0000; dropping the sign keeps the expected
        // text independent of rounding noise about zero.
        return std::string(buf) == "-0.0000" ? "0.0000" : buf;
    }
    static std::string f4(const Jab& v) { return f4(v.J) + " " + f4(v.a) + " " + f4(v.b) + "\n"; }

    test::TempDir dir;
    std::unique_ptr<ColourEngine> engine = std::make_unique<ColourEngine>();
};

TEST_F(GamutMapCli, MapsWithTheProfilesFirstRecordOrTheOneForTheIntent) {
    const auto profile = writeProfile();
    // Loading installs the first record, GMA_0, which is what the program is expected to use when
    // no intent is given.
    loadProfileColourData(*engine, profile);
    const Jab colours[] = {{60.0, -40.0, 30.0}, {20.0, 70.0, -5.0}, {95.0, 0.0, 0.0}};
    for (const Jab& c : colours) {
        const Result r = run({f4(c.J), f4(c.a), f4(c.b), "--profile", profile.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, f4(gamutMap(*engine, c)));
    }

    GmaRecord rec{};
    selectGmaByIntent(*engine, 3, rec);
    // Selecting falls back to another record when no section has the intent, so the test first
    // makes sure that it really got GMA_1.
    ASSERT_EQ(rec.description.view(), "Photo");
    // Selecting only fills rec; it has to be installed before gamutMap uses it.
    setActiveGmaRecord(*engine, rec);
    // Without colour arguments the program reads one colour per line from its input, separated by
    // spaces or by commas.
    const Result r = run({"--profile", profile.string(), "--intent", "3"}, "60 -40 30\n20, 70, -5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, f4(gamutMap(*engine, {60.0, -40.0, 30.0})) + f4(gamutMap(*engine, {20.0, 70.0, -5.0})));
    // The same colours without the intent must come out differently, otherwise ignoring the option
    // would go unnoticed.
    EXPECT_NE(r.out, run({"--profile", profile.string()}, "60 -40 30\n20, 70, -5\n").out);
}

TEST_F(GamutMapCli, ProfileErrorsAreReported) {
    // A profile is required, so a colour alone ends with status 2.
    EXPECT_EQ(run({"50", "10", "10"}).status, 2);
    // A profile that is not there, or not a file, is bad input as for convert lookup.
    const std::string none = (dir / "missing.icc").string();
    const Result missing = run({"50", "10", "10", "--profile", none});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no profile \"" + none + "\": there is no such file"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    const Result folder = run({"50", "10", "10", "--profile", dir.path().string()});
    EXPECT_EQ(folder.status, 2);
    EXPECT_NE(folder.err.find("is not a profile file"), std::string::npos) << folder.err;

    platform::IniFile ini;
    // The bad item stands third in the list, after two readable numbers.
    ini.writeString("GMA_0", "GMA", "0,0.85,oops,0.5,0.5,0.38,0");
    ini.saveAs(dir / "broken.icc");
    // A damaged record maps with the default global values, as the driver prints it, and says so.
    const Result broken = run({"50", "10", "10", "--profile", (dir / "broken.icc").string()});
    // A damaged record is a warning and not a failure: the status stays 0 and the mapping is still
    // printed.
    EXPECT_EQ(broken.status, 0);
    EXPECT_NE(broken.err.find("warning: [GMA_0] of"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("GMA: 'oops' is not a number; the global values are the defaults"), std::string::npos)
        << broken.err;
    platform::IniFile sound;
    // These are the default global values spelled out, so equal output shows that the damaged list
    // was replaced as a whole. The file is overwritten only after the output for the damaged one
    // has been kept.
    sound.writeString("GMA_0", "GMA", "0,0.85,0.44,0.5,0.5,0.38,0");
    sound.saveAs(dir / "broken.icc");
    EXPECT_EQ(run({"50", "10", "10", "--profile", (dir / "broken.icc").string()}).out, broken.out);
}

}  // namespace
}  // namespace quendra::colour
