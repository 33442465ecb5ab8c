// The preview at the plug-in boundary: Set_Plugin_Preview, Get_GMA_Data kinds 1 and 2,
// and Finalize_Plugin releasing the preview and the lookup table.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <utility>

#include "colour/gma_multipoly_calc.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "boundary/boundary.h"
#include "plugin/job.h"
#include "plugin/plugin_fixture.h"
#include "image_preview_fixture.h"

namespace {

using namespace quendra;
using platform::Bitmap;
namespace fs = std::filesystem;

// The fixed seed gives the same picture on each run. Filling w * 4 bytes covers whole 32-bit
// pixels, so the fourth byte of each pixel holds noise too.
Bitmap noise(int w, int h) {
    std::mt19937 rng(9);
    Bitmap b(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(rng());
    return b;
}

// Both bitmaps have to be 24-bit, since three bytes per pixel are compared. The sizes are checked
// first so that the rows and columns of a also exist in b.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            if (a.scanLine(y)[x] != b.scanLine(y)[x]) return false;
    return true;
}

TEST(PreviewAtTheBoundary, GmaDataNeedsAProfileAndForKind2APreview) {
    test::PluginWorld world;
    plugin::Driver& d = world.driver;
    colour::ColourEngine& engine = d.colour;
    const Bitmap host = noise(400, 300);

    plugin::setPluginPreview(d, &host);
    ASSERT_TRUE(engine.preview.exists());
    // One factor serves both sides: 320 / 400 = 0.8, and 300 * 0.8 = 240.
    EXPECT_EQ(engine.preview.width, 320);
    EXPECT_EQ(engine.preview.height, 240);
    // The palette level of the monitor record the driver started with (no Monitors.ini: 1500).
    EXPECT_EQ(engine.preview.palette.size(), std::size_t(d.monitor.record.paletteLevel + 2));
    EXPECT_EQ(host.width(), 400);  // the host's bitmap is left as it was

    // No profile yet: neither picture.
    EXPECT_EQ(plugin::getGmaData(d, 1, 150, 150), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 2, 0, 0), nullptr);

    // Plugin_Load_Profile makes the profile active.
    d.settings.ProfileName.assign(test::writePreviewProfile(world.dir.path()).string());
    // loadProfile takes the path from the settings, so ProfileName has to be set before this call.
    plugin::loadProfile(d);
    ASSERT_EQ(engine.gma.profile, fs::path(d.settings.ProfileName.str()));
    const auto diagram = plugin::getGmaData(d, 1, 150, 120);
    ASSERT_NE(diagram, nullptr);
    // The same diagram rendered straight from the engine is the reference, so the boundary call
    // must pass the size on and alter no pixel.
    EXPECT_TRUE(samePixels(*diagram, *colour::renderGamutDiagram(engine, 150, 120)));

    // Kind 2 makes the settings' record the active one and renders the mapped palette.
    d.settings.Gma = engine.gma.active;
    // A description the profile's records do not carry shows later that the active record came
    // from the settings and not from the file.
    d.settings.Gma.description.assign("HOST");
    d.settings.Gma.method = colour::kMethodKClip;
    const auto proof = plugin::getGmaData(d, 2, 0, 0);
    ASSERT_NE(proof, nullptr);
    EXPECT_EQ(engine.gma.active.description.view(), "HOST");
    EXPECT_EQ(proof->width(), 320);
    EXPECT_EQ(proof->height(), 240);
    // The mapping is computed afresh under the record that is active now. It matches only if
    // getGmaData made that record active before it mapped the palette.
    for (const colour::PaletteEntry& e : engine.preview.palette) {
        const colour::Jab m = colour::gamutMap(engine, e.sourceJab);
        ASSERT_DOUBLE_EQ(e.mappedJab.a, m.a);
    }
    // Sizes of 0 gave the preview's own 320 x 240 above; other sizes scale the proof.
    const auto scaled = plugin::getGmaData(d, 2, 64, 48);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width(), 64);
    EXPECT_EQ(scaled->height(), 48);

    // Other kinds and sizes no bitmap handle holds give nothing.
    EXPECT_EQ(plugin::getGmaData(d, 3, 10, 10), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 1, 0, 10), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 2, -1, 10), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 1, 70000, 10), nullptr);

    // Plugin_Free_Profile: the colour data stays in the engine, but no profile is active.
    plugin::freeProfile(d);
    EXPECT_EQ(plugin::getGmaData(d, 1, 20, 20), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 2, 0, 0), nullptr);
    // The profile has to be active again here, so that the missing proof below is due to the
    // released preview alone.
    plugin::loadProfile(d);

    plugin::setPluginPreview(d, nullptr);
    EXPECT_FALSE(engine.preview.exists());
    EXPECT_EQ(plugin::getGmaData(d, 2, 0, 0), nullptr);
    // The diagram needs a profile but no preview image.
    EXPECT_NE(plugin::getGmaData(d, 1, 20, 20), nullptr);
}

TEST(PreviewAtTheBoundary, OnePixelAndEmptyHostBitmaps) {
    test::PluginWorld world;
    plugin::Driver& d = world.driver;
    d.settings.ProfileName.assign(test::writePreviewProfile(world.dir.path()).string());
    plugin::loadProfile(d);
    // Kind 2 activates whatever record the settings hold, so they are given the one the profile
    // has just loaded.
    d.settings.Gma = d.colour.gma.active;

    Bitmap one(1, 1, 24);
    one.scanLine(0)[0] = 200;  // blue
    plugin::setPluginPreview(d, &one);
    // 0 x 0 asks for the preview's own size of 1 x 1. 5 x 3 stretches the single pixel, so all 15
    // pixels must show the same palette entry.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{5, 3}}) {
        const auto proof = plugin::getGmaData(d, 2, w, h);
        ASSERT_NE(proof, nullptr);
        EXPECT_EQ(proof->width(), w ? w : 1);
        EXPECT_EQ(proof->height(), h ? h : 1);
        // Rendering the proof maps the palette and so sets the display colours. The expected
        // colour is therefore read after the call.
        const colour::Rgb8 shown = d.colour.preview.palette[std::size_t(d.colour.preview.indexMap[0])].display;
        for (int y = 0; y < proof->height(); ++y)
            for (int x = 0; x < proof->width(); ++x) {
                const std::uint8_t* p = proof->scanLine(y) + 3 * x;
                EXPECT_EQ((colour::Rgb8{p[2], p[1], p[0]}), shown) << x << "," << y;
            }
    }

    // A bitmap without pixels leaves a palette but nothing to render.
    plugin::setPluginPreview(d, std::make_unique<Bitmap>().get());
    EXPECT_EQ(plugin::getGmaData(d, 2, 0, 0), nullptr);
    EXPECT_EQ(plugin::getGmaData(d, 2, 10, 10), nullptr);
    // The diagram is drawn without the preview's pixels, so an empty picture does not stop it.
    EXPECT_NE(plugin::getGmaData(d, 1, 10, 10), nullptr);
}

TEST(PreviewAtTheBoundary, FinalizeReleasesThePreviewAndTheLookupTable) {
    test::PluginWorld world;
    plugin::Driver& d = world.driver;
    const Bitmap host = noise(30, 20);
    plugin::setPluginPreview(d, &host);
    const auto profile = test::writePreviewProfile(world.dir.path());
    d.settings.ProfileName.assign(profile.string());
    plugin::loadProfile(d);
    // The table is loaded explicitly here. Preview, table and re-map hook are all confirmed
    // present first, otherwise the checks after finalizePlugin would prove nothing.
    colour::loadLookupTable(d.colour.lookupTable, colour::profileLookupTablePath(profile));
    ASSERT_TRUE(d.colour.lookupTable.valid);
    ASSERT_TRUE(d.colour.gma.remapPreviewPalette);
    ASSERT_NE(plugin::getGmaData(d, 1, 10, 10), nullptr);

    plugin::finalizePlugin(d);
    EXPECT_FALSE(d.colour.preview.exists());
    EXPECT_FALSE(d.colour.lookupTable.present());
    EXPECT_FALSE(d.colour.gma.remapPreviewPalette);
    // With the table released, a lookup yields default ink values instead of failing.
    EXPECT_EQ(colour::lookupInkValues(d.colour, 10, 20, 30, false), colour::InkValues{});
    EXPECT_EQ(plugin::getGmaData(d, 1, 10, 10), nullptr);   // no profile is active
}

}  // namespace
