/*
 * Checks how ColorQuantizer reduces weighted colours to a palette of limited size. Colours go in
 * one by one, as packed RGB samples or as a whole Bitmap; palette() then gives the entries and
 * indexOf() maps a colour to one of them. Colours may still be added after a palette was taken,
 * and the next call takes them into account. The last test needs a shared photograph and is
 * skipped without it.
 */
#include "platform/color_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/image_io.h"
#include "support/test_support.h"

namespace quendra::platform {
namespace {

// A smooth picture with many colours: a hue sweep across, light to dark down.
std::vector<std::uint8_t> sweep(int w, int h) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The divisors make the first column or row 0 and the last one 255. Both w and h must
            // be at least 2, as a size of 1 would divide by zero.
            rgb.push_back(static_cast<std::uint8_t>(x * 255 / (w - 1)));
            rgb.push_back(static_cast<std::uint8_t>(y * 255 / (h - 1)));
            rgb.push_back(static_cast<std::uint8_t>((x + y) * 255 / (w + h - 2)));
        }
    return rgb;
}

TEST(ColorQuantizer, FewColoursAreKeptExactly) {
    const std::vector<Rgb> colours = {{255, 0, 0}, {0, 0, 0}, {12, 200, 99}, {255, 255, 255}, {128, 128, 128},
                                      {0, 0, 255}, {64, 32, 16}};
    ColorQuantizer q(256);
    // Each colour gets a different weight, from 1 to 7, because below the limit the counts must
    // not shift any entry.
    for (std::size_t i = 0; i < colours.size(); ++i) q.addColour(colours[i], i + 1);
    const std::vector<Rgb> palette = q.palette();
    ASSERT_EQ(palette.size(), colours.size());
    for (const Rgb& c : colours) {
        const int i = q.indexOf(c);
        ASSERT_GE(i, 0);
        EXPECT_EQ(palette[i], c);
    }
    // Tree order: the darkest colour first, white last.
    EXPECT_EQ(palette.front(), (Rgb{0, 0, 0}));
    EXPECT_EQ(palette.back(), (Rgb{255, 255, 255}));
}

TEST(ColorQuantizer, ColoursOfOneCellBecomeTheirMean) {
    ColorQuantizer q(16);
    // A cell of six bits a channel spans four values, here 0 to 3, so a 4 would already fall into
    // the next one.
    q.addColour({0, 0, 0}, 3);
    q.addColour({3, 3, 3}, 1);  // the same 6-bit cell
    ASSERT_EQ(q.palette().size(), 1u);
    EXPECT_EQ(q.palette()[0], (Rgb{1, 1, 1}));  // (0·3 + 3) / 4 = 0.75, rounded
}

TEST(ColorQuantizer, PaletteSizeStaysWithinTheLimit) {
    const std::vector<std::uint8_t> rgb = sweep(200, 150);
    for (int k : {1, 2, 7, 64, 500, 2000}) {
        SCOPED_TRACE(k);
        ColorQuantizer q(k);
        q.addSamples(rgb);
        const std::vector<Rgb>& palette = q.palette();
        // The upper limit is strict. The lower one below uses integer division: 500 asks for at
        // least 437 entries, 7 for 6, and 1 for 0.
        EXPECT_LE(palette.size(), static_cast<std::size_t>(k));
        // Merging takes whole nodes, so a few leaves may go at once; never many more than needed.
        EXPECT_GE(palette.size(), static_cast<std::size_t>(k) * 7 / 8);
        // Every pixel maps to an entry not far from it.
        int worst = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            const int e = q.indexOf({rgb[i], rgb[i + 1], rgb[i + 2]});
            ASSERT_GE(e, 0);
            ASSERT_LT(e, static_cast<int>(palette.size()));
            // Keeps the largest error found in a single channel. The bytes are promoted to int
            // before the subtraction, so negative differences survive until abs.
            worst = std::max({worst, std::abs(rgb[i] - palette[e].r), std::abs(rgb[i + 1] - palette[e].g),
                              std::abs(rgb[i + 2] - palette[e].b)});
        }
        // A small palette cannot avoid large errors, so closeness is demanded only from 500
        // entries up.
        if (k >= 500) {
            EXPECT_LE(worst, 32);
        }
    }
    ColorQuantizer one(1);
    one.addSamples(rgb);
    ASSERT_EQ(one.palette().size(), 1u);
    EXPECT_NEAR(one.palette()[0].r, 127.5, 1);  // the mean of the whole picture
}

TEST(ColorQuantizer, ResultDependsOnThePixelsOnly) {
    std::vector<std::uint8_t> rgb = sweep(120, 90);
    ColorQuantizer a(300);
    a.addSamples(rgb);
    ColorQuantizer b(300);
    b.addSamples(rgb);
    EXPECT_EQ(a.palette(), b.palette());

    // The same pixels in another order.
    std::vector<std::array<std::uint8_t, 3>> pixels;
    for (std::size_t i = 0; i < rgb.size(); i += 3) pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    // The fixed seed repeats the same order on each run, so a failure can be reproduced.
    std::shuffle(pixels.begin(), pixels.end(), std::mt19937(7));
    ColorQuantizer c(300);
    // This also compares the two ways in: single colours of weight 1 must count the same as one
    // block of samples.
    for (const auto& p : pixels) c.addColour(Rgb{p[0], p[1], p[2]});
    EXPECT_EQ(a.palette(), c.palette());

    // Adding more pixels afterwards reduces again, with every pixel.
    c.addColour(Rgb{255, 0, 255}, 100000);
    EXPECT_NE(std::find(c.palette().begin(), c.palette().end(), (Rgb{255, 0, 255})), c.palette().end());
}

TEST(ColorQuantizer, UnseenColoursMapToTheNearestEntry) {
    ColorQuantizer q(8);
    // Three colours stay below the limit of 8 and are kept exactly, so the lookups below test only
    // the nearest match. For (200, 60, 30) the squared distance is 5400 to the red entry and 39000
    // to the dark one.
    q.addColour({10, 10, 10});
    q.addColour({250, 10, 10});
    q.addColour({10, 10, 250});
    const auto& palette = q.palette();
    EXPECT_EQ(palette[q.indexOf({200, 60, 30})], (Rgb{250, 10, 10}));
    EXPECT_EQ(palette[q.indexOf({40, 40, 200})], (Rgb{10, 10, 250}));
    EXPECT_EQ(palette[q.indexOf({90, 90, 90})], (Rgb{10, 10, 10}));

    ColorQuantizer empty(8);
    EXPECT_TRUE(empty.palette().empty());
    // Without colours there is no entry to name, so a caller must expect -1 before indexing the
    // palette.
    EXPECT_EQ(empty.indexOf({1, 2, 3}), -1);
}

TEST(ColorQuantizer, ReadsBitmapsInDibOrderAndRefusesBadLimits) {
    for (int bits : {24, 32}) {
        Bitmap bmp(3, 2, bits);
        // fill() takes blue first while Rgb starts with red, so mixing up the orders would give
        // (30, 20, 200) instead of (200, 20, 30).
        bmp.fill(30, 20, 200);  // blue, green, red
        ColorQuantizer q(4);
        q.add(bmp);
        ASSERT_EQ(q.palette().size(), 1u);
        EXPECT_EQ(q.palette()[0], (Rgb{200, 20, 30}));
    }
    EXPECT_THROW(ColorQuantizer(0), std::invalid_argument);
    EXPECT_THROW(ColorQuantizer(10, 7), std::invalid_argument);
    EXPECT_THROW(ColorQuantizer(10, 0), std::invalid_argument);
}

TEST(ColorQuantizer, PhotographKeepsItsColours) {
    const auto path = test::sharedPhoto("astronaut.png");
    if (!path) GTEST_SKIP() << "the shared photographs are not beside the checkout";
    const Image photo = readImage(*path);
    ColorQuantizer q(1000);
    q.addSamples(photo.samples);
    const auto& palette = q.palette();
    EXPECT_LE(palette.size(), 1000u);
    EXPECT_GE(palette.size(), 900u);
    double sum = 0;
    for (std::size_t i = 0; i < photo.samples.size(); i += 3) {
        const Rgb& e = palette[q.indexOf({photo.samples[i], photo.samples[i + 1], photo.samples[i + 2]})];
        const int dr = photo.samples[i] - e.r, dg = photo.samples[i + 1] - e.g, db = photo.samples[i + 2] - e.b;
        // The root is taken for each pixel before summing, so the result is a mean of distances.
        // Samples come in threes, hence the division by a third of their number.
        sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
    EXPECT_LT(sum / (photo.samples.size() / 3), 8.0);  // mean RGB distance to the entry
}

}  // namespace
}  // namespace quendra::platform
