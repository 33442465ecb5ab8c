// quendra profile export-icc: the ICC v4 output profile that lets other programs
// separate and soft-proof as the driver prints, checked with LittleCMS.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "profiles/colour_quality.h"
#include "profiles/icc_export.h"
#include "profiles/printer_model.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using colour::Lab;

const std::filesystem::path kSamples = std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Random sRGB colours as print Lab: what a colour-managed program hands the B2A table.
std::vector<Lab> sourceColours(int count) {
    const profiles::SrgbSource source;
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Lab> out;
    for (int i = 0; i < count; ++i)
        out.push_back(source.lab({static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                                  static_cast<std::uint8_t>(byte(random))}));
    return out;
}

TEST(ExportIcc, LittleCmsWithTheExportedProfileSeparatesAndProofsAsTheDriverPrints) {
    const auto profile = kSamples / "Quendra_CMYK_Normal.icc";
    ASSERT_TRUE(std::filesystem::is_regular_file(profile)) << profile;
    test::TempDir tmp;
    const auto icm = tmp / "Normal.icm";
    const test::CliResult r = test::runQuendra({"profile", "export-icc", profile.string(), "-o", icm.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    // The driver: the profile's Default record, prepared as a table build prepares it.
    const auto model = profiles::makeBuiltinModel();
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, profile);
    colour::loadLookupTable(engine->lookupTable, colour::profileLookupTablePath(profile));
    colour::setActiveGmaRecord(*engine, engine->gma.active);
    colour::buildAdjustedMonitorBoundary(*engine);

    cmsHPROFILE exported = cmsOpenProfileFromFile(icm.c_str(), "r");
    ASSERT_TRUE(exported);
    EXPECT_EQ(cmsGetEncodedICCversion(exported) >> 24, 4u);
    EXPECT_EQ(cmsGetColorSpace(exported), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(exported), cmsSigLabData);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM separate = cmsCreateTransform(lab, TYPE_Lab_DBL, exported, TYPE_CMYK_DBL, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM proof = cmsCreateTransform(exported, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    ASSERT_TRUE(separate && proof);

    std::vector<double> separated, proofed;
    for (const Lab& src : sourceColours(400)) {
        const Lab printed = model->toLab(profiles::driverInksForLab(*engine, src, true));
        const cmsCIELab in{src.L, src.a, src.b};
        double cmyk[4];
        cmsDoTransform(separate, &in, cmyk, 1);
        const profiles::Cmyk inks{cmyk[0] / 100.0, cmyk[1] / 100.0, cmyk[2] / 100.0, cmyk[3] / 100.0};
        // What the other program's separation prints, and what its soft proof shows.
        separated.push_back(profiles::deltaE2000(model->toLab(inks), printed));
        cmsCIELab shown;
        cmsDoTransform(proof, cmyk, &shown, 1);
        proofed.push_back(profiles::deltaE2000({shown.L, shown.a, shown.b}, printed));
    }
    EXPECT_LE(median(separated), 1.0);
    EXPECT_LE(median(proofed), 1.0);
    // The Default record bends the lightness of out-of-gamut colours towards the cusp; the
    // 33^3 grid of the Lab -> CMYK table follows it least for dark saturated blues (one of
    // the 400 colours, Lab 27 6 -41, proofs 7 off).
    EXPECT_LE(*std::max_element(proofed.begin(), proofed.end()), 7.5);
    cmsDeleteTransform(separate);
    cmsDeleteTransform(proof);
    cmsCloseProfile(lab);
    cmsCloseProfile(exported);
}

TEST(ExportIcc, BadArgumentsAreRefusedAndWriteNothing) {
    test::TempDir tmp;
    const std::string out = (tmp / "P.icm").string();
    const std::string sample = (kSamples / "Quendra_CMYK_Normal.icc").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{sample}, 2, "-o FILE.icm"},
        {{sample, "-o", out, "--intent", "9"}, 2, "--intent takes"},
        {{sample, "-o", out, "--model", "fancy"}, 2, "only built-in model"},
        {{(tmp / "none.icc").string(), "-o", out}, 2, "no such file"},
        {{sample, "-o", (tmp / "no" / "P.icm").string()}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"profile", "export-icc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliResult r = test::runQuendra(args);
        EXPECT_EQ(r.status, c.status) << c.says << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
