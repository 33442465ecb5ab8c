// The GMA sample sheet: its layout, its tiles and its print.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "charts/gma_samples.h"
#include "colour/image_preview.h"
#include "profiles/gma_windows_fixture.h"

namespace quendra::test {
namespace {

// A tile is at least 240 pixels wide, so a 200 pixel preview gets 240 and a 320 pixel one keeps
// 320. Its height is the preview's plus 40, and 120 more with a header. Columns are as many as fit
// the page: five take 5 * 240 + 4 * 120 = 1680 of 1890, while six would need 2040. The sheet's
// height is its rows, the gaps between them and another 40: 2 * 190 + 120 + 40 = 540.
TEST(GmaSamples, LayoutOfTilesOnThePage) {
    struct Case {
        const char* name;
        int previewW, previewH, count;
        charts::SampleSettings settings;
        int w, t, P, g, sheetW, sheetH, columns, rows;
    } cases[] = {
        {"five fit a Letter row", 200, 150, 5, {}, 240, 190, 1890, 120, 1680, 230, 5, 1},
        {"the sixth starts a row", 200, 150, 6, {}, 240, 190, 1890, 120, 1680, 540, 5, 2},
        {"a header adds 120", 200, 150, 2, {charts::kSmallTileMm, 12.7, 200, true}, 240, 310, 1890, 120, 600, 350, 2, 1},
        {"wide previews set the tile", 320, 100, 3, {charts::kMediumTileMm, 12.7, 200, false}, 320, 140, 945, 60, 700, 380, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const charts::SampleLayout l = charts::layoutSamples(c.previewW, c.previewH, c.count, c.settings);
        EXPECT_EQ(l.tileWidth, c.w);
        EXPECT_EQ(l.tileHeight, c.t);
        EXPECT_EQ(l.pageWidth, c.P);
        EXPECT_EQ(l.gap, c.g);
        EXPECT_EQ(l.sheetWidth, c.sheetW);
        EXPECT_EQ(l.sheetHeight, c.sheetH);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
    }
    const charts::SampleLayout small = charts::layoutSamples(200, 150, 4, {});
    // The scale is length per pixel: a gap of 12.7 divided by 0.10583 gives 120 pixels, and a page
    // width of 200 gives 1890.
    EXPECT_NEAR(small.scale, 0.10583, 1e-5);
    EXPECT_EQ(small.arrangement(), "4 x 1 tiles.");
    EXPECT_EQ(charts::sampleResolution(small, charts::kSmallTileMm), 240);
    EXPECT_EQ(charts::sampleResolution(small, 0), 0) << "a tile size of 0 prints nothing";
    EXPECT_EQ(charts::sampleTitle("/x/y/Samples.gmw", "26/12/2026"), "[Samples]  26/12/2026");
}

TEST(GmaSamples, TilesAreThePreviewRenderedWithEachVariant) {
    GmaWorld world(200, 150);
    colour::ColourEngine& engine = world.driver.colour;
    // The cell offsets and the label position below are worked out for a 200 x 150 preview, so
    // another size would make the pixel checks meaningless.
    ASSERT_EQ(engine.preview.width, 200);
    std::vector<charts::SampleVariant> list;
    for (const colour::GmaRecord& r : variants(4)) list.push_back({r, std::string(r.description.view())});
    const charts::SampleLayout layout = charts::layoutSamples(200, 150, 4, {});
    // Building the sheet renders with other records, so a copy is kept to show byte for byte that
    // the active one is unchanged afterwards.
    const colour::GmaRecord before = engine.gma.active;
    std::vector<int> progress;
    const auto sheet = charts::buildSampleSheet(engine, list, layout, nullptr, "[S]  today",
                                                [&](int k, int n) { progress.push_back(k * 10 + n); });
    ASSERT_TRUE(sheet.has_value());
    // The tile number counts from 1 and comes first: 14 is tile 1 of 4.
    EXPECT_EQ(progress, (std::vector<int>{14, 24, 34, 44}));
    EXPECT_EQ(std::memcmp(&before, &engine.gma.active, sizeof before), 0);
    EXPECT_EQ(sheet->width(), layout.sheetWidth);
    EXPECT_EQ(sheet->height(), layout.sheetHeight);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto tile = colour::renderLabPreview(engine, list[static_cast<std::size_t>(k)].record);
        ASSERT_TRUE(tile.has_value());
        // The preview is centred in its wider cell: (240 - 200) / 2 leaves 20 pixels on either
        // side.
        const int x0 = layout.cellX(k) + (layout.tileWidth - 200) / 2, y0 = layout.cellY(k);
        for (int y = 0; y < tile->height(); ++y)
            for (int x = 0; x < tile->width(); ++x)
                ASSERT_EQ(std::memcmp(sheet->scanLine(y0 + y) + (x0 + x) * 3, tile->scanLine(y) + x * 3, 3), 0)
                    << x << "," << y;
        // The same picture as Get_GMA_Data kind 2 shows for the record: wherever two of its
        // pixels agree, the tile's L*a*b* pixels agree too (within the byte rounding of two
        // palette colours that look alike), and the tile has about as many colours.
        world.driver.settings.Gma = list[static_cast<std::size_t>(k)].record;
        const auto shown = plugin::getGmaData(world.driver, 2, 0, 0);
        ASSERT_NE(shown, nullptr);
        std::map<std::uint32_t, std::uint32_t> labOf;
        std::set<std::uint32_t> labColours;
        for (int y = 0; y < tile->height(); ++y)
            for (int x = 0; x < tile->width(); ++x) {
                const std::uint8_t* d = shown->scanLine(y) + x * 3;
                const std::uint8_t* t = sheet->scanLine(y0 + y) + (x0 + x) * 3;
                // The three bytes are packed into one integer, first byte lowest, so that a whole
                // pixel can serve as a map key.
                const std::uint32_t display = d[0] | d[1] << 8 | d[2] << 16, lab = t[0] | t[1] << 8 | t[2] << 16;
                // emplace keeps the first L*a*b* value seen for a display colour, and later pixels
                // of that colour are compared with it.
                const auto [it, fresh] = labOf.emplace(display, lab);
                for (int byte = 0; byte < 3; ++byte)
                    ASSERT_LE(std::abs(int((it->second >> (8 * byte)) & 0xFF) - int(t[byte])), 2) << x << "," << y;
                labColours.insert(lab);
            }
        // A flat picture would pass the comparison above without proving anything, so a minimum
        // number of display colours is required.
        EXPECT_GT(labOf.size(), 20u);
        // (Through the monitor record the driver starts with, about 11 % of the display
        // colours share a triple with another.)
        EXPECT_GE(labColours.size() * 100, labOf.size() * 85) << "hardly two display colours share one L*a*b* byte triple";
        // The label below the tile is L*a*b* white with dark text in it.
        const charts::SampleVariant& v = list[static_cast<std::size_t>(k)];
        const platform::Bitmap label = charts::sampleLabel(engine, v.label);
        int dark = 0;
        for (int y = 0; y < charts::kSampleLabelHeight; ++y)
            for (int x = 0; x < charts::kSampleTileMinWidth; ++x) {
                // The label starts right under the 150 preview rows and at the cell's left edge,
                // not at the centred preview's.
                const std::uint8_t* p = sheet->scanLine(y0 + 150 + y) + (layout.cellX(k) + x) * 3;
                ASSERT_EQ(std::memcmp(p, label.scanLine(y) + x * 3, 3), 0);
                dark += p[0] < 128;
            }
        // Comparing with sampleLabel would also succeed for two blank labels; the dark pixels show
        // that text was drawn.
        EXPECT_GT(dark, 10);
    }
    // The gap between tiles is L*a*b* white.
    const std::uint8_t* gap = sheet->scanLine(100) + (layout.tileWidth + 5) * 3;
    // In 8-bit L*a*b*, 255 is full lightness and 128 is the neutral value of a* and b*.
    EXPECT_EQ(std::vector<int>(gap, gap + 3), (std::vector<int>{255, 128, 128}));

    // With the preview released there is nothing to render from, and the builder answers with no
    // sheet.
    colour::releasePreview(engine);
    EXPECT_FALSE(charts::buildSampleSheet(engine, list, layout, nullptr, "t").has_value());
}

}  // namespace
}  // namespace quendra::test
