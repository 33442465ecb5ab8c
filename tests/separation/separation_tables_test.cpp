// Building a job's separation tables: what each colour mode builds, the missing-profile
// warning, the paper-white cells, the progress, the threads, profile activation
// before and after, and a build that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/usegment.h"
#include "platform/ini_file.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"
#include "plugin/plugin_fixture.h"
#include "separation/separation.h"
#include "plugin/activation.h"
#include "separation/separation_tables.h"
#include "separation/table_profile.h"

namespace quendra::separation {
namespace {

constexpr std::string_view kWarning = "No Profile selected!\rYou will not obtain correct results.";

struct BuildWorld : test::PluginWorld {
    std::filesystem::path profile = test::writeSampleProfile(home / "Profiles", "Sample.icc");

    BuildWorld() {
        driver.settings.ProfileName.assign("Sample.icc");
        colour::setGmaDefaults(driver.settings.Gma);
        driver.settings.Ucr = {0.4, 0.5, 0.7, 1.0, 900, 1};
        driver.separation.switches.disableCachedLut = true;
        driver.separation.buildThreads = 4;
    }
    std::vector<std::uint8_t> cell(int i, int j, int k) const {
        std::vector<std::uint8_t> v;
        const auto& t = driver.separation.tables;
        for (int n = 0; n < t.channels(); ++n) v.push_back(t.table(n)[cellIndex(i, j, k)]);
        return v;
    }
    // The engine as a build prepares it: profile with its table, the settings' record and UCR.
    std::unique_ptr<colour::ColourEngine> buildEngine() const {
        auto e = std::make_unique<colour::ColourEngine>();
        SeparationState s;
        activateProfile(*e, s, profile.string(), true, 0.0);
        colour::setActiveGmaRecord(*e, driver.settings.Gma);
        colour::buildAdjustedMonitorBoundary(*e);
        e->workingUcr = driver.settings.Ucr;
        return e;
    }
};

std::vector<std::uint8_t> firstChannels(const PlaneValues& v, int n) { return {v.begin(), v.begin() + n}; }

TEST(TableBuild, DirectInkModeHasNoTablesAndNoWarning) {
    BuildWorld w;
    w.driver.settings.ProfileName.assign("missing.icc");
    w.driver.separation.tables.allocate(4);
    const BuildOutcome o = buildSeparationTables(w.driver, 5, 4);
    EXPECT_FALSE(o.tablesAllocated);
    EXPECT_FALSE(w.driver.separation.tables.exist());
    EXPECT_TRUE(w.ui->messages.empty());
    EXPECT_TRUE(w.ui->progress.empty());
    EXPECT_EQ(std::memcmp(&w.driver.colour.workingUcr, &w.driver.settings.Ucr, sizeof(plugin::UcrSettings)), 0);
}

TEST(TableBuild, RgbCellsThroughTheProfileAndPaperWhite) {
    BuildWorld w;
    const BuildOutcome o = buildSeparationTables(w.driver, 1, 6);
    ASSERT_TRUE(o.tablesAllocated);
    EXPECT_FALSE(o.loadedFromCache);
    EXPECT_TRUE(w.ui->messages.empty());
    auto e = w.buildEngine();
    // Node n is 4n, node 64 is 255; the colours are R, G, B, not L*, a*, b*.
    EXPECT_EQ(w.cell(64, 0, 0), firstChannels(separateColour(*e, 255, 0, 0, false), 6));
    EXPECT_EQ(w.cell(10, 20, 30), firstChannels(separateColour(*e, 40, 80, 120, false), 6));
    EXPECT_NE(w.cell(10, 20, 30), firstChannels(separateColour(*e, 40, 80, 120, true), 6));
    // The eight cells nearest white print as paper (through the curves), their neighbours do not.
    const auto paper = firstChannels(separatePixelDirect(*e, 0, 0, 0, 0), 6);
    for (int i : {63, 64})
        for (int j : {63, 64})
            for (int k : {63, 64}) EXPECT_EQ(w.cell(i, j, k), paper);
    EXPECT_EQ(w.cell(62, 64, 64), firstChannels(separateColour(*e, 248, 255, 255, false), 6));
}

TEST(TableBuild, LabCellsAndTheirPaperWhite) {
    BuildWorld w;
    buildSeparationTables(w.driver, 2, 4);
    auto e = w.buildEngine();
    EXPECT_EQ(w.cell(32, 40, 10), firstChannels(separateColour(*e, 100 * 32 / 64, 32, -88, true), 4));
    EXPECT_EQ(w.cell(64, 32, 32), firstChannels(separatePixelDirect(*e, 0, 0, 0, 0), 4));
    EXPECT_EQ(w.cell(63, 32, 32), firstChannels(separateColour(*e, 98, 0, 0, true), 4));
}

TEST(TableBuild, MissingProfileWarnsAndBuildsPlainTables) {
    struct Case {
        const char* what;
        const char* profile;
        std::int32_t method;
        bool useDefault;
        bool warns;
    };
    const Case cases[] = {
        {"missing file", "missing.icc", 0, false, true},
        {"no profile named", "", 0, false, true},
        {"Use Default Profile", "Sample.icc", 0, true, true},
        {"method 2 builds plainly without a word", "Sample.icc", 2, false, false},
        {"method 2 and a missing file: still silent", "missing.icc", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildWorld w;
        w.driver.settings.ProfileName.assign(c.profile);
        w.driver.settings.Gma.method = c.method;
        w.driver.separation.switches.useDefaultProfile = c.useDefault;
        buildSeparationTables(w.driver, 1, 4);
        ASSERT_EQ(w.ui->messages.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(w.ui->messages[0].text, kWarning);
            EXPECT_EQ(w.ui->messages[0].type, platform::MsgType::Warning);
            EXPECT_EQ(w.ui->messages[0].buttons, platform::mbOK);
        }
        auto e = std::make_unique<colour::ColourEngine>();
        SeparationState s;
        activateProfile(*e, s, plugin::profilePath(w.driver, c.profile), false, 0.0);
        e->workingUcr = w.driver.settings.Ucr;
        EXPECT_EQ(w.cell(20, 40, 60), firstChannels(separateColourPlain(*e, 80, 160, 240), 4));
        EXPECT_EQ(w.cell(0, 0, 0), firstChannels(separateColourPlain(*e, 0, 0, 0), 4));
    }
}

// Ramps from a colour to black through profiles compiled from the built-in model and from
// Ghostscript's default_cmyk.icc, with each of their records: every cell nearer black
// prints darker (the printer's own lightness, within 0.3), and black prints the printer's
// black. Mapped with the start-up monitor boundary, the cells a step off the neutral axis
// were clipped while neutrals were compressed: ramps turned lighter just before black and
// black printed lifted.
TEST(TableBuild, RampsToBlackDarkenAtEveryStepAndEndAtThePrintersBlack) {
    const std::filesystem::path ghostscript = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    for (const bool icc : {false, true}) {
        if (icc && !std::filesystem::exists(ghostscript)) continue;
        SCOPED_TRACE(icc ? "default_cmyk.icc" : "built-in model");
        BuildWorld w;
        const auto model = icc ? profiles::openIccModel(ghostscript) : profiles::makeBuiltinModel();
        profiles::ProfileRequest request;
        request.output = w.home / "Profiles" / "Ramps.icc";
        request.threads = 2;
        const colour::ColourState state;
        profiles::compileProfile(*model, request, state, *w.ui);
        w.driver.settings.ProfileName.assign("Ramps.icc");
        w.driver.settings.Ucr = {1.0, 0.5, 1.0, 0.0, 1020, 1};   // the profile's printed settings: no black generation
        const colour::Lab printersBlack = model->toLab(model->toDevice(colour::Lab{0.0, 0.0, 0.0}));
        for (int intent = 0; intent < 4; ++intent) {
            SCOPED_TRACE("intent " + std::to_string(intent));
            colour::readGmaRecord(platform::IniFile::load(request.output), "GMA_" + std::to_string(intent),
                                  w.driver.settings.Gma);
            buildSeparationTables(w.driver, 1, 4);
            const auto print = [&](int i, int j, int k) {
                const std::vector<std::uint8_t> v = w.cell(i, j, k);   // plane values K, C, M, Y
                return model->toLab(profiles::Cmyk{(255 - v[1]) / 255.0, (255 - v[2]) / 255.0,
                                                   (255 - v[3]) / 255.0, (255 - v[0]) / 255.0});
            };
            struct End {
                const char* name;
                int i, j, k;   // the colour's grid node, 0 or 64 each
            };
            for (const End e : {End{"grey", 64, 64, 64}, End{"red", 64, 0, 0}, End{"green", 0, 64, 0},
                                End{"blue", 0, 0, 64}, End{"yellow", 64, 64, 0}, End{"cyan", 0, 64, 64},
                                End{"magenta", 64, 0, 64}}) {
                double previous = 101.0;
                for (int n = 63; n >= 0; --n) {   // node 64 of grey is paper
                    const colour::Lab lab = print(e.i * n / 64, e.j * n / 64, e.k * n / 64);
                    EXPECT_LE(lab.L, previous + 0.3) << e.name << " at node " << n;
                    previous = std::min(previous, lab.L);
                }
            }
            EXPECT_NEAR(print(0, 0, 0).L, printersBlack.L, 1.0);
        }
    }
}

TEST(TableBuild, ThreadsGiveTheSameTables) {
    BuildWorld w;
    w.driver.separation.buildThreads = 1;
    buildSeparationTables(w.driver, 1, 6);
    const std::vector<std::uint8_t> one(w.driver.separation.tables.bytes().begin(),
                                        w.driver.separation.tables.bytes().end());
    w.driver.separation.buildThreads = 5;
    buildSeparationTables(w.driver, 1, 6);
    const auto four = w.driver.separation.tables.bytes();
    EXPECT_TRUE(std::equal(one.begin(), one.end(), four.begin(), four.end()));
}

TEST(TableBuild, ProgressAndTheProfileAfterwards) {
    BuildWorld w;
    w.driver.separation.buildThreads = 3;
    buildSeparationTables(w.driver, 1, 4);
    const auto& p = w.ui->progress;
    ASSERT_FALSE(p.empty());
    EXPECT_LE(p.size(), 66u);
    for (const auto& step : p) {
        EXPECT_EQ(step.caption, "Progress");
        EXPECT_EQ(step.text, "Building Lookup Tables...");
        EXPECT_EQ(step.max, 100);
    }
    EXPECT_EQ(p.front().position, 0);
    EXPECT_EQ(p.back().position, 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end(), [](auto& a, auto& b) { return a.position < b.position; }));
    EXPECT_EQ(w.ui->progressHidden, 1);
    // The engine keeps the profile, without its lookup table.
    EXPECT_TRUE(w.driver.separation.profileActive);
    EXPECT_FALSE(w.driver.colour.lookupTable.present());
    EXPECT_TRUE(w.driver.colour.inkCurves.loaded);
    EXPECT_EQ(w.driver.colour.gma.profile, w.profile);
}

TEST(TableBuild, DisableGmaMarksTheSettingsRecord) {
    BuildWorld w;
    w.driver.separation.switches.disableGma = true;
    buildSeparationTables(w.driver, 1, 4);
    EXPECT_EQ(w.driver.settings.Gma.disabled, 1);
    auto e = w.buildEngine();
    EXPECT_EQ(w.cell(10, 50, 20), firstChannels(separateColour(*e, 40, 200, 80, false), 4));
}

TEST(TableBuild, AFailedBuildLeavesTheProfileWithoutItsTable) {
    BuildWorld w;
    platform::IniFile ini = platform::IniFile::load(w.profile);
    ini.writeString("GBD", "COUNT", "1");
    ini.writeString("GBD", "0", "AAAAAA==");   // a boundary image of the wrong size
    ini.saveAs(w.profile);
    EXPECT_THROW(buildSeparationTables(w.driver, 1, 4), colour::AssertionError);
    EXPECT_FALSE(w.driver.colour.lookupTable.present());
    EXPECT_TRUE(w.ui->progress.empty());

    BuildWorld nine;
    EXPECT_THROW(buildSeparationTables(nine.driver, 1, 9), std::invalid_argument);
    EXPECT_FALSE(nine.driver.colour.lookupTable.present());
    EXPECT_TRUE(nine.driver.separation.profileActive);
}

TEST(ProfileActivation, NamesTablesAndRelease) {
    BuildWorld w;
    // A bare name lies in the program's Profiles folder; a path is taken as it is.
    EXPECT_EQ(plugin::profilePath(w.driver, "Sample.icc"), w.home / "Profiles" / "Sample.icc");
    EXPECT_EQ(plugin::profilePath(w.driver, "/x/y.icc"), std::filesystem::path("/x/y.icc"));
    EXPECT_EQ(plugin::profilePath(w.driver, ""), std::filesystem::path());

    activateProfile(w.driver, "Sample.icc", true, 0.0);
    EXPECT_TRUE(w.driver.colour.lookupTable.present());
    EXPECT_TRUE(w.driver.colour.lookupTable.valid);
    EXPECT_NE(w.driver.colour.inkCurves.curve[colour::kMagentaCurve][128], 128);   // the profile's curve

    activateProfile(w.driver, "Sample.icc", false, 2.0);   // a gamma: curves from it, not the profile
    EXPECT_FALSE(w.driver.colour.lookupTable.present());
    EXPECT_EQ(w.driver.colour.inkCurves.curve[colour::kMagentaCurve], colour::gammaCurve(2.0));

    releaseProfile(w.driver);
    EXPECT_FALSE(w.driver.separation.profileActive);
    EXPECT_FALSE(w.driver.colour.inkCurves.loaded);

    // A lookup table with another format number loads but gives no ink.
    test::writeSampleProfile(w.home / "Profiles", "Old.icc", {.lutFormat = 566});
    activateProfile(w.driver, "Old.icc", true, 0.0);
    EXPECT_TRUE(w.driver.colour.lookupTable.present());
    EXPECT_FALSE(w.driver.colour.lookupTable.valid);
}

}  // namespace
}  // namespace quendra::separation
