// Previews: the palette and index map of a preview image, resampling into 320 x 320,
// mapping the palette, the soft proof, the L*a*b* pictures and the gamut diagram.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/image_preview.h"
#include "platform/color_quantizer.h"
#include "platform/image_io.h"
#include "support/test_support.h"

namespace {

using namespace quendra::colour;
using quendra::platform::Bitmap;

using Rows = std::vector<std::vector<Rgb8>>;

// The first row sets the width, so there must be at least one row and the others must be as long.
// Bytes go in as blue, green, red; at 32 bits the fourth byte is not written.
Bitmap bitmapOf(const Rows& rows, int bpp = 24) {
    Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), bpp);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
            const Rgb8 c = rows[std::size_t(y)][std::size_t(x)];
            p[0] = c.B, p[1] = c.G, p[2] = c.R;
        }
    return b;
}

// Turns the stored blue, green, red order back into an Rgb8, for 24-bit and 32-bit bitmaps alike.
Rgb8 pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

// The seed alone decides the content, so a failing case can be repeated from the seed it reports.
Bitmap randomBitmap(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(rng());
    return b;
}

// Fills in just the source colour and the number of each entry, which is enough for buildIndexMap.
// The Jab and display values keep their defaults.
std::vector<PaletteEntry> paletteOf(const std::vector<Rgb8>& colours) {
    std::vector<PaletteEntry> palette(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette[i].source = colours[i];
        palette[i].number = static_cast<std::int32_t>(i);
    }
    return palette;
}

TEST(PreviewImage, PaletteIsTheFixedEntriesTheQuantizersColoursThenBlack) {
    ColourEngine engine;
    const Rgb8 red{200, 30, 40}, green{10, 200, 90}, blue{40, 60, 220}, black{0, 0, 0};
    const Bitmap image = bitmapOf({{red, green, blue, black}, {blue, black, red, green}});
    // Asking for 8 colours gives 8 + 2 entries. The image has four distinct colours, so the
    // quantizer fills entries 2 to 5 and entries 6 to 9 stay black.
    setPreviewImage(engine, image, 8);

    const PreviewImage& p = engine.preview;
    ASSERT_EQ(p.palette.size(), 10u);
    // A second quantizer with the same settings, fed the same image, supplies the expected colours
    // and their order.
    quendra::platform::ColorQuantizer quantizer(8, 6);
    quantizer.add(image);
    const std::vector<quendra::platform::Rgb>& colours = quantizer.palette();
    ASSERT_EQ(colours.size(), 4u);
    for (std::size_t i = 0; i < p.palette.size(); ++i) {
        const PaletteEntry& e = p.palette[i];
        Rgb8 want{0, 0, 0};
        if (i == 0) want = {255, 0, 0};
        else if (i >= 2 && i < 6) want = {colours[i - 2].r, colours[i - 2].g, colours[i - 2].b};
        EXPECT_EQ(e.source, want) << i;
        EXPECT_EQ(e.display, e.source) << i;
        EXPECT_EQ(e.number, std::int32_t(i));
        const Jab j = neutraliseMonitorBlack(engine.conversions, rgbToJab(engine.conversions, e.source));
        EXPECT_DOUBLE_EQ(e.sourceJab.J, j.J);
        EXPECT_DOUBLE_EQ(e.sourceJab.a, j.a);
        EXPECT_DOUBLE_EQ(e.sourceJab.b, j.b);
    }
    // Every pixel is its own colour; black pixels take the first black entry, never the spare ones.
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 2);
    ASSERT_EQ(p.indexMap.size(), 8u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::int32_t n = p.indexMap[std::size_t(y * 4 + x)];
            EXPECT_EQ(p.palette[std::size_t(n)].source, pixel(image, x, y)) << x << "," << y;
            // Black stands at entry 1, once among the quantizer's colours and again from entry 6
            // on. The first of equals wins, so the spare entries stay unused.
            EXPECT_LT(n, 6);
        }
    EXPECT_EQ(p.indexMap[3], 1);
}

TEST(PreviewImage, ErrorDiffusionInASerpentineScan) {
    // 0 red, 1 black, 2 grey 100, 3 a later copy of grey 100, 4 grey 110.
    const std::vector<Rgb8> colours{{255, 0, 0}, {0, 0, 0}, {100, 100, 100}, {100, 100, 100}, {110, 110, 110}};
    const Rgb8 g55{55, 55, 55}, g60{60, 60, 60}, g100{100, 100, 100}, g105{105, 105, 105};
    struct Case {
        std::string what;
        Rows rows;
        std::vector<std::int32_t> want;
    };
    // For "error below", 5/16 of the -40 reaches the 55 beneath: (880 - 200 + 8) / 16 = 43, which
    // is 43 from black and 57 from grey 100. In "first of equals", 105 lies 5 from both 100 and
    // 110, and entry 2 comes before entry 4.
    const Case cases[] = {
        // 60 -> 100 leaves -40, of which 7/16 make the next 55 a 38: nearer black.
        {"error ahead", {{g60, g55}}, {2, 1}},
        {"error below", {{g60}, {g55}}, {2, 1}},
        // 55 alone stays grey.
        {"no error", {{g55}}, {2}},
        // Entry 0 passes nothing on: 180, 40, 40 would become grey with the red's error.
        {"entry 0", {{{200, 0, 0}, {180, 40, 40}}}, {0, 0}},
        // The second row runs right to left: 60 first, its error reaching the 55.
        {"odd row backwards", {{g100, g100}, {g55, g60}}, {2, 2, 1, 2}},
        // Equal distances take the first entry; a later copy never wins.
        {"first of equals", {{g105, g100}}, {2, 2}},
    };
    for (const Case& c : cases) {
        std::vector<PaletteEntry> palette = paletteOf(colours);
        EXPECT_EQ(buildIndexMap(palette, bitmapOf(c.rows)), c.want) << c.what;
        EXPECT_EQ(buildIndexMap(palette, bitmapOf(c.rows, 32)), c.want) << c.what << " (32-bit)";
    }
}

// The index map as the walk describes it, with no shortcut: every cell's list by walking
// the whole palette, every pixel by walking its cell's list.
std::vector<std::int32_t> plainIndexMap(const std::vector<PaletteEntry>& palette, const Bitmap& bmp) {
    // One list per cell of a 10 x 10 x 10 division of RGB. The cell number is red * 100 + green *
    // 10 + blue, so cell 372 is box 3, 7, 2.
    std::vector<std::vector<std::size_t>> lists(1000);
    for (int cell = 0; cell < 1000; ++cell) {
        const int box[3] = {cell / 100, cell / 10 % 10, cell % 10};
        // The first pass admits entries whose squared distance to the box is below 1875. If that
        // leaves the list empty, a second pass starts without a limit, so a palette with entries
        // gives each cell at least one candidate.
        for (long long threshold : {1875LL, std::numeric_limits<long long>::max()}) {
            if (!lists[std::size_t(cell)].empty()) break;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                const int c[3] = {palette[i].source.R, palette[i].source.G, palette[i].source.B};
                long long inside = 0, corner = 0;
                for (int k = 0; k < 3; ++k) {
                    // Box 3 runs from 76 to 102. A channel value of 60 lies 16 from its nearest
                    // edge (e) and 42 from its farthest (f); a value within the box has e = 0.
                    const int lo = box[k] * 256 / 10, hi = (box[k] + 1) * 256 / 10;
                    const int e = c[k] < lo ? lo - c[k] : c[k] > hi ? c[k] - hi : 0;
                    const int f = std::max(std::abs(c[k] - lo), std::abs(c[k] - hi));
                    inside += e * e;
                    corner += f * f;
                }
                // An entry already listed is at most the threshold's distance from any colour in
                // the box once its corner has set the threshold. A later entry that starts no
                // nearer than that cannot beat it. The palette order matters, because entries
                // already listed are not taken out again.
                if (inside >= threshold) continue;
                lists[std::size_t(cell)].push_back(i);
                threshold = std::min(threshold, corner);
            }
        }
    }
    const int W = bmp.width(), H = bmp.height();
    std::vector<std::int32_t> out(std::size_t(W) * std::size_t(H));
    // One spare column on either side and one spare row at the bottom take the errors that fall
    // outside the picture, so the writes below need no bounds checks.
    std::vector<std::vector<int>> error(std::size_t(H) + 1, std::vector<int>(std::size_t(W + 2) * 3, 0));
    for (int y = 0; y < H; ++y) {
        const int step = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < W; ++i) {
            const int x = step > 0 ? i : W - 1 - i;
            const Rgb8 p = pixel(bmp, x, y);
            const int value[3] = {p.R, p.G, p.B};
            int w[3];
            for (int k = 0; k < 3; ++k) {
                // Errors are kept in sixteenths, and the 8 rounds to the nearest. After 60 became
                // 100, the next 55 gives 16 * 55 - 280 + 8 = 608, and 608 / 16 = 38.
                const int v = 16 * value[k] + error[std::size_t(y)][std::size_t(x + 1) * 3 + std::size_t(k)] + 8;
                // Sums below 0 become 0 and sums from 4096 (16 * 256) become 255, so the cell
                // computed from w stays within 0 to 999.
                w[k] = v < 0 ? 0 : v >= 4096 ? 255 : v / 16;
            }
            // The strict comparison below keeps the first of equally near entries, which is why
            // later copies of a colour are not chosen.
            std::size_t best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            // The cell is that of the corrected value w, not of the original pixel. Only its list
            // is searched, so the 1875 limit can affect which entry wins.
            for (std::size_t e : lists[std::size_t((w[0] * 10 / 256 * 10 + w[1] * 10 / 256) * 10 + w[2] * 10 / 256)]) {
                const int dr = w[0] - palette[e].source.R, dg = w[1] - palette[e].source.G, db = w[2] - palette[e].source.B;
                if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = e;
            }
            out[std::size_t(y * W + x)] = std::int32_t(best);
            // Entry 0 passes no error on, so its neighbours are matched as if this pixel had
            // fitted exactly.
            if (best == 0) continue;
            const int colour[3] = {palette[best].source.R, palette[best].source.G, palette[best].source.B};
            for (int k = 0; k < 3; ++k) {
                // Limiting the error to 128 either way keeps one badly matched pixel from swamping
                // its neighbours.
                const int e = std::clamp(w[k] - colour[k], -128, 128);
                const auto at = [&](int row, int column) -> int& { return error[std::size_t(row)][std::size_t(column + 1) * 3 + std::size_t(k)]; };
                // Ahead and behind follow the scan direction, so the weights are mirrored on odd
                // rows. 7 + 3 + 5 + 1 = 16 passes on the whole limited error.
                at(y, x + step) += 7 * e;
                at(y + 1, x - step) += 3 * e;
                at(y + 1, x) += 5 * e;
                at(y + 1, x + step) += e;
            }
        }
    }
    return out;
}

TEST(PreviewImage, IndexMapIsThatOfThePlainWalk) {
    ColourEngine engine;
    const auto path = quendra::test::sharedPhoto("coffee.png");
    if (!path) GTEST_SKIP() << "the shared photographs are not beside the checkout";
    const Bitmap photo = quendra::platform::loadBitmap(*path);
    // The photo is shrunk first, because setPreviewImage takes the bitmap at the size it has and
    // the plain walk must see the same pixels.
    const PreviewSize size = fittedPreviewSize(photo.width(), photo.height());
    const Bitmap preview = resampleBox(photo, size.width, size.height);
    for (int colours : {30, 1000}) {
        setPreviewImage(engine, preview, colours);
        EXPECT_EQ(engine.preview.indexMap, plainIndexMap(engine.preview.palette, preview)) << colours;
    }
    // Few colours, many duplicates of black, and noise that spreads errors far.
    for (unsigned seed = 0; seed < 6; ++seed) {
        Bitmap b = randomBitmap(41, 29, seed);
        // Odd seeds reduce each channel to 0, 85, 170 or 255 (200 / 64 = 3, times 85 is 255),
        // which leaves at most 64 colours with wide gaps between them.
        if (seed % 2)
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width() * 3; ++x) b.scanLine(y)[x] = std::uint8_t(b.scanLine(y)[x] / 64 * 85);
        setPreviewImage(engine, b, int(seed * 7 + 3));
        EXPECT_EQ(engine.preview.indexMap, plainIndexMap(engine.preview.palette, b)) << seed;
    }
}

TEST(PreviewImage, AnEmptyPaletteIsAnAssertionFailure) {
    std::vector<PaletteEntry> none;
    try {
        buildIndexMap(none, bitmapOf({{{1, 2, 3}}}));
        FAIL() << "no error";
    } catch (const AssertionError& e) {
        // The whole message is compared, number included, so any change to the assertion's text
        // breaks this test.
        EXPECT_STREQ(e.what(), "Assertion failure (Drivers/Gamut/IMAGE_PREVIEW, line 651)");
    }
    ColourEngine engine;
    // The palette has two entries more than the colours asked for, so -2 leaves none. The call
    // must throw without leaving a preview behind.
    EXPECT_THROW(setPreviewImage(engine, bitmapOf({{{1, 2, 3}}}), -2), AssertionError);
    EXPECT_FALSE(engine.preview.exists());
    // The two fixed entries are enough for any picture.
    setPreviewImage(engine, randomBitmap(7, 5, 1), -1);
    // -1 leaves a single entry, and every pixel can still be given index 0.
    EXPECT_EQ(engine.preview.palette.size(), 1u);
    setPreviewImage(engine, randomBitmap(7, 5, 1), 0);
    // 0 is not taken literally: it gives 500 colours and the two extra entries.
    EXPECT_EQ(engine.preview.palette.size(), 502u);
}

TEST(PreviewImage, OneAndNoPixel) {
    ColourEngine engine;
    setPreviewImage(engine, bitmapOf({{{12, 34, 56}}}), 4);
    ASSERT_EQ(engine.preview.indexMap.size(), 1u);
    const auto one = renderPreview(engine, 0, 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width(), 1);
    EXPECT_EQ(pixel(*one, 0, 0), (Rgb8{12, 34, 56}));
    EXPECT_TRUE(renderLabPreview(engine, engine.gma.active));

    // An empty bitmap still counts as a preview: the palette of 4 + 2 entries is built, but the
    // index map is empty and the renderers return nothing.
    setPreviewImage(engine, Bitmap{}, 4);
    EXPECT_TRUE(engine.preview.exists());
    EXPECT_EQ(engine.preview.palette.size(), 6u);
    EXPECT_TRUE(engine.preview.indexMap.empty());
    EXPECT_FALSE(renderPreview(engine, 0, 0));
    EXPECT_FALSE(renderPreview(engine, 10, 10));
    EXPECT_FALSE(renderLabPreview(engine, engine.gma.active));
    setPreviewFromBitmap(engine, Bitmap{});
    EXPECT_TRUE(engine.preview.indexMap.empty());
}

TEST(PreviewImage, FitsInto320By320) {
    struct Case {
        int w, h, wantW, wantH;
    };
    // Smaller pictures are not enlarged. The shorter side is cut to a whole number, so 321 x 320
    // gives 320 * 320 / 321 = 319, but it stays at least 1: 100000 x 1 would otherwise lose its
    // height. An empty side empties both.
    const Case cases[] = {
        {200, 100, 200, 100}, {320, 320, 320, 320}, {640, 480, 320, 240}, {480, 640, 240, 320},
        {321, 320, 320, 319}, {1000, 10, 320, 3},   {100000, 1, 320, 1},  {0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        const PreviewSize s = fittedPreviewSize(c.w, c.h);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(PreviewImage, BoxResamplingStartsEveryPixelWithWhite) {
    // At the same size the white start weight of 1 against 65536 changes nothing.
    const Bitmap image = randomBitmap(200, 100, 7);
    // For a byte c the result is (255 + 65536 * c) / 65537 = c + (255 - c) / 65537, and the
    // fraction is cut off, leaving c.
    const Bitmap same = resampleBox(image, 200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(pixel(same, x, y), pixel(image, x, y)) << x << "," << y;

    // 2 x 2 into one pixel: a quarter of the area each, plus the white start.
    const Bitmap square = bitmapOf({{{0, 0, 0}, {100, 10, 1}}, {{200, 20, 2}, {255, 30, 3}}});
    // Each source pixel weighs 65536 / 4 = 16384. Red sums to 0 + 100 + 200 + 255 = 555, giving
    // 9093375 / 65537 = 138 after truncation.
    const Rgb8 mean = pixel(resampleBox(square, 1, 1), 0, 0);
    EXPECT_EQ(mean, (Rgb8{(255 + 16384 * 555) / 65537, (255 + 16384 * 60) / 65537, (255 + 16384 * 6) / 65537}));

    // 3 columns into 2: the middle one is shared half and half.
    const Bitmap row = bitmapOf({{{90, 0, 0}, {30, 0, 0}, {0, 0, 0}}});
    const Bitmap two = resampleBox(row, 2, 1);
    // In 1/256ths of a target column: 170 | 86 + 85 | 171.
    EXPECT_EQ(pixel(two, 0, 0).R, (255 + 256 * (170 * 90 + 86 * 30)) / 65537);
    // The right column takes 85 parts of the 30 and 171 parts of the 0, which add nothing: (255 +
    // 652800) / 65537 = 9.
    EXPECT_EQ(pixel(two, 1, 0).R, (255 + 256 * (85 * 30)) / 65537);

    ColourEngine engine;
    setPreviewFromBitmap(engine, image);
    EXPECT_EQ(engine.preview.width, 200);
    EXPECT_EQ(engine.preview.height, 100);
    EXPECT_EQ(engine.preview.palette.size(), std::size_t(kStartPaletteLevel + 2));
    // A picture over the limit is resampled before the palette and the index map are built, so the
    // preview takes the fitted size.
    setPreviewFromBitmap(engine, randomBitmap(640, 480, 3));
    EXPECT_EQ(engine.preview.width, 320);
    EXPECT_EQ(engine.preview.height, 240);
}

TEST(PreviewImage, RenderPreviewSamplesTheIndexMap) {
    ColourEngine engine;
    EXPECT_FALSE(renderPreview(engine, 0, 0));  // no preview image
    // Four clearly different colours make a swap of rows and columns or a shift by one pixel
    // visible.
    const Rgb8 a{250, 250, 250}, b{0, 0, 250}, c{250, 0, 0}, d{0, 250, 0};
    setPreviewImage(engine, bitmapOf({{a, b}, {c, d}}), 8);
    const PreviewImage& p = engine.preview;
    // The index map is stored row by row, so with a width of 2 the pixel (1, 1) is found at index
    // 3.
    const auto display = [&](int x, int y) { return p.palette[std::size_t(p.indexMap[std::size_t(y * 2 + x)])].display; };

    const auto top = renderPreview(engine, 1, 1);
    ASSERT_TRUE(top);
    EXPECT_EQ(pixel(*top, 0, 0), display(0, 0));
    // Twice the size: both halves, both ends.
    const auto big = renderPreview(engine, 4, 4);
    ASSERT_TRUE(big);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(*big, x, y), display(x / 2, y / 2)) << x << "," << y;
    const auto same = renderPreview(engine, 0, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width(), 2);
    EXPECT_EQ(same->height(), 2);
    EXPECT_EQ(pixel(*same, 1, 1), display(1, 1));
    // A size of 0 stands for the preview's own size, but a negative one is refused.
    EXPECT_FALSE(renderPreview(engine, -1, 4));

    releasePreview(engine);
    EXPECT_FALSE(renderPreview(engine, 0, 0));
    // Releasing also clears the re-map hook, so a later change of record has no preview palette to
    // work on.
    EXPECT_FALSE(engine.gma.remapPreviewPalette);
}

TEST(PreviewImage, MapPaletteHonoursDisabledAndMethod2) {
    ColourEngine engine;
    mapPalette(engine);  // no palette: nothing happens
    setPreviewImage(engine, randomBitmap(16, 16, 11), 20);
    // Works out afresh what each entry should hold: the gamut-mapped source colour, or the source
    // itself when mapping is off. The display colour must follow from mappedJab in both cases.
    const auto expectMapped = [&](bool throughGamutMap, const std::string& what) {
        for (const PaletteEntry& e : engine.preview.palette) {
            const Jab want = throughGamutMap ? gamutMap(engine, e.sourceJab) : e.sourceJab;
            ASSERT_DOUBLE_EQ(e.mappedJab.J, want.J) << what;
            ASSERT_DOUBLE_EQ(e.mappedJab.a, want.a) << what;
            ASSERT_DOUBLE_EQ(e.mappedJab.b, want.b) << what;
            ASSERT_EQ(e.display, jabToCalibratedRgb(engine.conversions, e.mappedJab)) << what;
        }
    };
    mapPalette(engine);
    expectMapped(true, "default record");
    // The start-up printer boundary sits at the centre: mapping moves colours.
    EXPECT_NE(engine.preview.palette[0].mappedJab.a, engine.preview.palette[0].sourceJab.a);

    // Each step below changes a copy and hands it over through setActiveGmaRecord, without calling
    // mapPalette. The palette follows because the hook re-maps it.
    GmaRecord rec = engine.gma.active;
    rec.method = 2;
    setActiveGmaRecord(engine, rec);  // re-maps through the preview's hook
    expectMapped(false, "method 2");
    rec.method = 1;
    setActiveGmaRecord(engine, rec);
    expectMapped(true, "K Clip");
    rec.disabled = 1;
    setActiveGmaRecord(engine, rec);
    expectMapped(false, "disabled");

    // The record is enabled again and assigned directly, which bypasses the hook. It would map
    // colours if it were used, so unmapped values can come only from showPaletteUnmapped.
    rec.disabled = 0;
    engine.gma.active = rec;
    showPaletteUnmapped(engine);
    expectMapped(false, "unmapped");
}

// Checks the order of work: the palette is sized by the level in force, then the callback runs,
// then the colours are mapped with the settings it left. A new level therefore takes effect with
// the next bitmap.
TEST(PreviewImage, FromHostBitmapAppliesTheMonitorSettingsBeforeMapping) {
    ColourEngine engine;
    int applied = 0;
    engine.preview.applyMonitorSettings = [&](ColourEngine& e) {
        ++applied;
        e.preview.paletteLevel = 600;
        e.conversions.calibrated.inverseMatrix = {};  // every display colour becomes black
    };
    const Bitmap host = randomBitmap(50, 40, 5);
    setPreviewFromHostBitmap(engine, &host);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(engine.preview.palette.size(), std::size_t(kStartPaletteLevel + 2));  // the level before applying
    for (const PaletteEntry& e : engine.preview.palette) ASSERT_EQ(e.display, (Rgb8{0, 0, 0}));
    setPreviewFromHostBitmap(engine, &host);
    // The second call finds the level of 600 that the first callback set: 600 + 2 entries.
    EXPECT_EQ(engine.preview.palette.size(), 602u);

    setPreviewFromHostBitmap(engine, nullptr);
    EXPECT_FALSE(engine.preview.exists());
    // A null bitmap releases the preview without running the callback, so the count stays at 2.
    EXPECT_EQ(applied, 2);
}

TEST(PreviewImage, LabPreviewRestoresTheLabWhiteAlsoWhenItFails) {
    ColourEngine engine;
    // An unusual white makes it plain whether the engine's own value comes back after the
    // rendering has used another.
    const Xyz marker{0.9, 1.0, 0.7};
    engine.conversions.labWhite = marker;
    setPreviewImage(engine, bitmapOf({{{255, 255, 255}, {0, 0, 0}}}), 4);
    GmaRecord rec = engine.gma.active;
    // A disabled record leaves the colours unmapped, so white and black reach the Lab conversion
    // as they are.
    rec.disabled = 1;
    rec.description.assign("LAB");
    const auto lab = renderLabPreview(engine, rec);
    ASSERT_TRUE(lab);
    EXPECT_EQ(engine.gma.active.description.view(), "LAB");
    EXPECT_EQ(lab->width(), 2);
    const std::uint8_t* white = lab->scanLine(0);
    // The bytes of a pixel are L, a, b, with L 100 stored as 255 and a and b offset by 128, so a
    // neutral colour gives about 128 in both.
    EXPECT_EQ(white[0], 255);  // L 100 against the print white
    EXPECT_NEAR(white[1], 128, 1);
    EXPECT_NEAR(white[2], 128, 1);
    EXPECT_LT(lab->scanLine(0)[3], 40);  // the monitor black, lifted by the flare
    EXPECT_EQ(engine.conversions.labWhite.X, marker.X);
    EXPECT_EQ(engine.conversions.labWhite.Z, marker.Z);

    // The palette has 4 + 2 entries, so index 99 is out of range. The exception leaves in the
    // middle of the rendering, and the Lab white must be put back on that path too.
    engine.preview.indexMap[1] = 99;  // names no entry: the rendering fails
    EXPECT_THROW(renderLabPreview(engine, rec), std::logic_error);
    EXPECT_EQ(engine.conversions.labWhite.X, marker.X);
    EXPECT_EQ(engine.conversions.labWhite.Z, marker.Z);
}

TEST(PreviewImage, ConvertBitmapToLabAgainstTheMonitorWhite) {
    ColourEngine engine;
    const Xyz before = engine.conversions.labWhite;
    const Bitmap lab = convertBitmapToLab(engine, bitmapOf({{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}}, 32));
    ASSERT_EQ(lab.bitsPerPixel(), 24);
    const std::uint8_t* p = lab.scanLine(0);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 128);
    // Black gives L 0 here, without the lift it gets in the soft proof.
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[4], 128);
    EXPECT_EQ(p[5], 128);
    // Red: positive a and b.
    EXPECT_GT(p[7], 128 + 40);
    EXPECT_GT(p[8], 128 + 20);
    EXPECT_EQ(engine.conversions.labWhite.X, before.X);
    EXPECT_TRUE(convertBitmapToLab(engine, Bitmap{}).empty());
}

TEST(GamutDiagram, FillsBecomeTheColoursTheyStandFor) {
    ColourEngine engine;
    // A printer gamut of half the monitor's chroma.
    for (std::size_t n = 0; n < engine.gamut.printer.points.size(); ++n) {
        // The printer point takes the whole monitor point, lightness included, and then halves a
        // and b. The monitor table must hold at least as many points as the printer's.
        SegmentPoint& p = engine.gamut.printer.points[n];
        p = engine.gamut.monitor.points[n];
        p.a *= 0.5f;
        p.b *= 0.5f;
    }
    const int w = 160, h = 120;
    const auto diagram = renderGamutDiagram(engine, w, h);
    ASSERT_TRUE(diagram);
    ASSERT_EQ(diagram->width(), w);
    ASSERT_EQ(diagram->height(), h);

    int inPrinter = 0, monitorOnly = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb8 c = pixel(*diagram, x, y);
            // The picture spans 350 units each way with 0 at the centre: at w = 160 one pixel is
            // 2.1875 units, and x = 0 is a = -175. Rows count downwards, so b is turned round.
            const double a = double(x - w / 2) * 350 / w, b = double(h / 2 - y) * 350 / h;
            const Rgb8 p65 = labToRgb(engine.conversions, {65, a, b});
            Rgb8 m60 = labToRgb(engine.conversions, {60, a, b});
            // Colours within the monitor gamut but outside the printer's are lightened by a third
            // towards white: a channel of 120 becomes (240 + 255) / 3 = 165.
            m60 = {std::uint8_t((2 * m60.R + 255) / 3), std::uint8_t((2 * m60.G + 255) / 3),
                   std::uint8_t((2 * m60.B + 255) / 3)};
            // The printer fill is tested first, so a pixel where both colours agree counts as
            // printer. What matches neither has to be background, outline or axis.
            if (c == p65) ++inPrinter;
            else if (c == m60) ++monitorOnly;
            else
                ASSERT_TRUE(c == (Rgb8{255, 255, 255}) || c == (Rgb8{160, 160, 160}) || c == (Rgb8{0, 0, 0}) ||
                            c == (Rgb8{0, 0, 128}))
                    << x << "," << y << ": " << int(c.R) << " " << int(c.G) << " " << int(c.B);
        }
    EXPECT_GT(inPrinter, 500);
    // Half the chroma means a quarter of the area, so the ring around the printer gamut covers
    // about three times as much as the printer gamut itself.
    EXPECT_GT(monitorOnly, inPrinter);  // four times the area, less the outlines
    // The axes cross in the centre; near the centre lies the printer gamut.
    EXPECT_EQ(pixel(*diagram, w / 2, 5), (Rgb8{0, 0, 0}));
    EXPECT_EQ(pixel(*diagram, 5, h / 2), (Rgb8{0, 0, 0}));
    // Three pixels right and down give a = 3 * 350 / 160 = 6.5625 and b = -3 * 350 / 120 = -8.75.
    // The negative sign confirms that b falls towards the bottom.
    EXPECT_EQ(pixel(*diagram, w / 2 + 3, h / 2 + 3), labToRgb(engine.conversions, {65, 3.0 * 350 / w, -3.0 * 350 / h}));
    // Far corners lie outside both gamuts.
    EXPECT_EQ(pixel(*diagram, 1, 1), (Rgb8{255, 255, 255}));

    // The diagram has no size of its own to fall back on, so a 0 is refused here, unlike in
    // renderPreview.
    EXPECT_FALSE(renderGamutDiagram(engine, 0, 10));
    // At 1 x 1 the centre w / 2 is 0, and the smallest picture must still be drawn.
    const auto tiny = renderGamutDiagram(engine, 1, 1);
    ASSERT_TRUE(tiny);
}

}  // namespace
