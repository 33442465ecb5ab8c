// The colorimetric preview of print files: quendra decode --proof and the rendering
// behind it, ink coverage over a neighbourhood through the printer model.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <string>

#include "output/print_file_decoder_report.h"
#include "platform/bitmap.h"
#include "platform/image_io.h"
#include "profiles/colour_quality.h"
#include "profiles/print_proof.h"
#include "profiles/printer_model.h"
#include "support/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace quendra;

colour::Rgb8 pixel(const platform::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

// The sRGB pixel a print Lab shows as on the monitor.
colour::Rgb8 shown(const colour::Lab& lab) {
    cmsHPROFILE l = cmsCreateLab4Profile(nullptr), s = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(l, TYPE_Lab_DBL, s, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    const cmsCIELab in{lab.L, lab.a, lab.b};
    std::uint8_t rgb[3];
    cmsDoTransform(t, &in, rgb, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(l);
    cmsCloseProfile(s);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(PrintProof, DotsOverTheNeighbourhoodPrintAsTheirCoverageThroughTheModel) {
    // One raster pixel per picture pixel: a cyan checkerboard of solid dots and no dots,
    // magenta everywhere at half, black and yellow none.
    output::PrintFileReport rep;
    rep.scale = 1;
    rep.inks = output::planeInks(0, 4);
    const int w = 40, h = 30;
    rep.composite = platform::Bitmap(w, h, 24);
    for (const output::PlaneInk& ink : rep.inks) {
        platform::Bitmap plane(w, h, 24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t v = ink.name == "C" ? ((x + y) % 2 ? 0 : 255) : ink.name == "M" ? 128 : 255;
                std::uint8_t* p = plane.scanLine(y) + 3 * x;
                p[0] = p[1] = p[2] = v;
            }
        rep.planes.push_back(plane);
    }
    const auto model = profiles::makeBuiltinModel();
    const platform::Bitmap proof = profiles::renderPrintProof(rep, *model);
    ASSERT_EQ(proof.width(), w);
    ASSERT_EQ(proof.height(), h);
    // In the middle the box holds as many dots as gaps, give or take one of 81.
    const colour::Rgb8 got = pixel(proof, w / 2, h / 2);
    const colour::Lab expected = model->toLab(profiles::Cmyk{0.5, 1.0 - 128 / 255.0, 0.0, 0.0});
    const profiles::SrgbSource source;
    EXPECT_LE(profiles::deltaE2000(source.lab(got), expected), 1.5);
    const colour::Rgb8 want = shown(expected);
    EXPECT_NEAR(got.R, want.R, 4);
    EXPECT_NEAR(got.G, want.G, 4);
    EXPECT_NEAR(got.B, want.B, 4);
    // Coarse pictures (a picture pixel already averages 8 x 8 raster pixels) are not blurred.
    EXPECT_EQ(profiles::proofNeighbourhood(8), 0);
    EXPECT_GT(profiles::proofNeighbourhood(1), 0);
}

class DecodeProof : public test::CliTest {};

TEST_F(DecodeProof, ThePrintOfFlatPatchesLooksLikeTheirSource) {
    const fs::path profile = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    // Four patches a photograph is full of: mid grey, skin, sky and foliage.
    const colour::Rgb8 patches[4] = {{128, 128, 128}, {222, 172, 140}, {110, 150, 200}, {50, 95, 55}};
    platform::Bitmap picture(80, 20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) {
            const colour::Rgb8 c = patches[x / 20];
            std::uint8_t* p = picture.scanLine(y) + 3 * x;
            p[0] = c.B, p[1] = c.G, p[2] = c.R;
        }
    const fs::path image = dir / "patches.png", prn = dir / "patches.prn", out = dir / "out";
    platform::savePng(picture, image.string());
    test::CliResult r = run({"print", image.string(), "--profile", profile.string(), "--width", "40", "-o",
                             prn.string(), "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"decode", prn.string(), "--proof", profile.string(), "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    const platform::Bitmap proof = platform::loadPng(out / "proof.png");
    const platform::Bitmap composite = platform::loadPng(out / "composite.png");
    ASSERT_EQ(proof.width(), composite.width());
    ASSERT_EQ(proof.height(), composite.height());
    const profiles::SrgbSource source;
    for (int n = 0; n < 4; ++n) {
        const int x = proof.width() * (2 * n + 1) / 8, y = proof.height() / 2;
        EXPECT_LE(profiles::deltaE2000(source.lab(pixel(proof, x, y)), source.lab(patches[n])), 3.5) << "patch " << n;
    }

    // Without a folder, or with a profile that is not there, nothing is rendered.
    EXPECT_EQ(run({"decode", prn.string(), "--proof", profile.string()}).status, 2);
    r = run({"decode", prn.string(), "--proof", (dir / "none.icc").string(), "-o", (dir / "other").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "other" / "proof.png"));
}

}  // namespace
