// quendra convert lookup, quendra proof and quendra gamut, run as a program on a
// profile and a lookup table of the tests' own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "platform/image_io.h"
#include "image_preview_fixture.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

class PreviewCli : public testing::Test {
protected:
    test::TempDir dir;
    fs::path profile = test::writePreviewProfile(dir.path());

    test::CliResult quendra(std::vector<std::string> args) { return test::runQuendra(std::move(args)); }

    // The engine as the commands set it up: the profile's colour data and record, its table.
    std::unique_ptr<colour::ColourEngine> engineFor(std::optional<int> intent) {
        auto e = std::make_unique<colour::ColourEngine>();
        colour::loadProfileColourData(*e, profile);
        colour::GmaRecord rec = e->gma.active;
        if (intent) colour::selectGmaByIntent(*e, *intent, rec);
        colour::setActiveGmaRecord(*e, rec);
        colour::buildAdjustedMonitorBoundary(*e);
        colour::loadLookupTable(e->lookupTable, colour::profileLookupTablePath(profile));
        return e;
    }

    static std::string text(const colour::InkValues& ink) {
        std::ostringstream out;
        for (std::size_t k = 0; k < ink.size(); ++k) out << (k ? " " : "") << int(ink[k]);
        return out.str() + "\n";
    }
};

TEST_F(PreviewCli, LookupPrintsTheSixInkValuesOfTheEngine) {
    struct Case {
        std::vector<std::string> args;
        int c1, c2, c3;
        bool lab;
        std::optional<int> intent;
    };
    const Case cases[] = {
        {{"255", "255", "255"}, 255, 255, 255, false, std::nullopt},
        {{"0", "40", "200"}, 0, 40, 200, false, std::nullopt},
        {{"0", "40", "200", "--intent", "1"}, 0, 40, 200, false, 1},
        {{"50", "-20", "30", "--lab"}, 50, -20, 30, true, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert", "lookup"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--profile", profile.string()});
        const test::CliResult r = quendra(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, text(colour::lookupInkValues(*engineFor(c.intent), c.c1, c.c2, c.c3, c.lab))) << c.args[0];
    }
    // The intents choose different records, so the answers differ.
    EXPECT_NE(text(colour::lookupInkValues(*engineFor(std::nullopt), 0, 40, 200, false)),
              text(colour::lookupInkValues(*engineFor(1), 0, 40, 200, false)));
}

TEST_F(PreviewCli, LookupWithoutATableSaysWhyItAnswersZeros) {
    const fs::path bare = test::writePreviewProfile(dir.path(), "Bare", false);
    test::CliResult r = quendra({"convert", "lookup", "1", "2", "3", "--profile", bare.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 0 0 0 0 0\n");
    EXPECT_NE(r.err.find("names no lookup table"), std::string::npos) << r.err;

    r = quendra({"convert", "lookup", "1.5", "2", "3", "--profile", profile.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"1.5\" is not an integer"), std::string::npos) << r.err;
    r = quendra({"convert", "lookup", "300", "2", "3", "--profile", profile.string()});
    EXPECT_EQ(r.status, 2);
}

TEST_F(PreviewCli, ProofIsThePreviewOfThePictureAtItsOwnSize) {
    // White, a saturated blue the printer cannot reach, and black, 400 x 100.
    platform::Image picture(400, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            std::uint8_t* p = picture.row(y) + 3 * x;
            if (x >= 200 && x < 300) p[0] = 0, p[1] = 0, p[2] = 255;
            if (x >= 300) p[0] = p[1] = p[2] = 0;
        }
    platform::writePng(picture, dir / "in.png");
    const test::CliResult r =
        quendra({"proof", (dir / "in.png").string(), "-o", (dir / "proof.png").string(), "--profile", profile.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const platform::Image proof = platform::readImage(dir / "proof.png");
    ASSERT_EQ(proof.width, 400);   // not fitted into the driver's 320 x 320
    ASSERT_EQ(proof.height, 100);
    const auto at = [&](int x) { return proof.row(50) + 3 * x; };
    for (int k = 0; k < 3; ++k) EXPECT_GE(at(62)[k], 245) << k;  // paper white on the monitor
    EXPECT_GT(at(250)[0] + at(250)[1], 40);                        // the blue, pulled into the printer gamut
    for (int k = 0; k < 3; ++k) EXPECT_LT(at(375)[k], 80) << k;    // the printer's black
    // The edges between the stripes stay sharp: every pixel is its own.
    for (int k = 0; k < 3; ++k) EXPECT_GE(at(199)[k], 245) << k;
    EXPECT_GT(at(200)[0] + at(200)[1], 40);
}

TEST_F(PreviewCli, GamutIsTheDiagramOfTheProfile) {
    const test::CliResult r =
        quendra({"gamut", "--profile", profile.string(), "-o", (dir / "gamut.png").string(), "--size", "120"});
    ASSERT_EQ(r.status, 0) << r.err;
    const platform::Bitmap drawn = platform::loadPng(dir / "gamut.png");
    colour::ColourEngine engine;
    colour::loadProfileColourData(engine, profile);
    const platform::Bitmap want = *colour::renderGamutDiagram(engine, 120, 120);
    ASSERT_EQ(drawn.width(), 120);
    ASSERT_EQ(drawn.height(), 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 360; ++x) ASSERT_EQ(drawn.scanLine(y)[x], want.scanLine(y)[x]) << x / 3 << "," << y;
}

// The commands on the sample profile the build compiles and the shipped demo picture.
TEST_F(PreviewCli, SampleProfileProofsTheDemoPicture) {
    const fs::path sample = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    if (!fs::is_regular_file(sample)) GTEST_SKIP() << "no sample profile in " << sample.parent_path();
    const fs::path demo = fs::path(QUENDRA_SOURCE_DIR) / "data" / "demo.png";

    // A bare profile name is a profile of the Profiles folder, as for quendra print.
    test::CliResult r = quendra({"proof", demo.string(), "-o", (dir / "proof.png").string(), "--profile", "Quendra_CMYK_Normal"});
    ASSERT_EQ(r.status, 0) << r.err;
    const platform::Image proof = platform::readImage(dir / "proof.png");
    ASSERT_EQ(proof.width, 1200);   // the picture's size
    ASSERT_EQ(proof.height, 800);
    const auto at = [&](int x, int y) { return proof.row(y) + 3 * x; };
    for (int k = 0; k < 3; ++k) EXPECT_GE(at(18, 18)[k], 240) << k;        // the paper
    for (int k = 0; k < 3; ++k) EXPECT_LT(at(393, 667)[k], 90) << k;       // the black patch
    EXPECT_GT(at(63, 667)[0], at(63, 667)[1] + 60);                         // the red patch stays red
    EXPECT_GT(at(118, 667)[1], at(118, 667)[0] + 20);                       // the green one green
    EXPECT_GT(at(173, 667)[2], at(173, 667)[1] + 20);                       // the blue one blue

    // The colour ramps darken steadily from their pale end to the full colour: no pale
    // tint falls to a grey below its darker neighbours (a dent in the printer boundary
    // pulls such tints down). Sums of the three channels over 5 x 5 pixels, 10 pixels apart.
    const auto lightness = [&](int x, int y) {
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) sum += at(x + dx, y + dy)[0] + at(x + dx, y + dy)[1] + at(x + dx, y + dy)[2];
        return sum / 25.0;
    };
    for (int y : {224, 256, 288, 320, 352, 384})
        for (int x = 50; x < 620; x += 10) EXPECT_LE(lightness(x + 10, y), lightness(x, y) + 6.0) << "ramp at y " << y << ", x " << x;

    r = quendra({"gamut", "--profile", "Quendra_CMYK_Normal", "-o", (dir / "gamut.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(platform::readImage(dir / "gamut.png").width, 300);

    // Paper white takes no ink; black is mostly black ink.
    r = quendra({"convert", "lookup", "255", "255", "255", "--profile", sample.string()});
    EXPECT_EQ(r.out, "0 0 0 0 0 0\n") << r.err;
    r = quendra({"convert", "lookup", "0", "0", "0", "--profile", "Quendra_CMYK_Normal.icc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(std::stoi(r.out), 200) << r.out;
}

TEST_F(PreviewCli, BadArgumentsAreStatus2WithAMessageAndWriteNothing) {
    const std::string png = (dir / "out.png").string(), none = (dir / "none.icc").string();
    const std::string picture = (dir / "in.png").string();
    platform::writePng(platform::Image(8, 8), picture);
    std::ofstream(dir / "broken.png") << "not a picture";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"proof", picture, "-o", png}, "give the printer profile: --profile P"},
        {{"proof", picture, "--profile", profile.string()}, "give the proof file to write: -o PROOF.png"},
        {{"proof", "-o", png, "--profile", profile.string()}, "give the picture to proof"},
        {{"proof", picture, "-o", png, "--profile", none}, "no profile \"" + none + "\": there is no such file"},
        {{"proof", picture, "-o", png, "--profile", dir.path().string()}, "is not a profile file"},
        {{"proof", (dir / "missing.png").string(), "-o", png, "--profile", profile.string()}, "missing.png"},
        {{"proof", (dir / "broken.png").string(), "-o", png, "--profile", profile.string()}, "broken.png"},
        {{"gamut", "-o", png}, "give the printer profile: --profile P"},
        {{"gamut", "--profile", profile.string()}, "give the diagram file to write: -o DIAGRAM.png"},
        {{"gamut", "--profile", none, "-o", png}, "there is no such file"},
        {{"gamut", "--profile", profile.string(), "-o", png, "--size", "0"}, "--size is 1 ... 8192 pixels, not 0"},
        {{"convert", "lookup", "1", "2", "3"}, "lookup needs the profile of --profile FILE"},
        {{"convert", "lookup", "1", "2", "3", "--profile", none}, "there is no such file"},
        {{"convert", "lookup", "1.5", "2", "3", "--profile", profile.string()}, "\"1.5\" is not an integer"},
        {{"convert", "lookup", "300", "2", "3", "--profile", profile.string()}, "300 is not an 8-bit value"},
    };
    for (const Case& c : cases) {
        const test::CliResult r = quendra(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(png)) << c.message;
    }

    // A profile whose colour data is broken is a failure of its own, status 1.
    std::ofstream(dir / "Broken.icc") << "[GBD]\nCOUNT=3\n0=!!!!\n";
    const test::CliResult r = quendra({"gamut", "--profile", (dir / "Broken.icc").string(), "-o", png});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("is broken"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
}

}  // namespace
