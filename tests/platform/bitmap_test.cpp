/*
 * Checks the memory layout of Bitmap and the PNG files written from it and read back. Pixels are
 * set through scanLine in blue, green, red order, and the raw bytes are compared after converted,
 * or after savePng and loadPng.
 */
#include "platform/bitmap.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace quendra::platform;
using quendra::test::TempDir;

TEST(Bitmap, RowsArePaddedDibRows) {
    // A row is rounded up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get a
    // stride of 16, while 7 pixels of 32 bits fill 28 exactly.
    const struct { int w, bpp; std::size_t stride; } cases[] = {{1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {1, 32, 4}, {7, 32, 28}};
    for (const auto& c : cases) {
        Bitmap bmp(c.w, 3, c.bpp);
        EXPECT_EQ(bmp.stride(), c.stride) << c.w << "x" << c.bpp;
        EXPECT_EQ(bmp.scanLine(2) - bmp.data(), static_cast<std::ptrdiff_t>(2 * c.stride));
    }
    for (auto [w, h, bpp] : {std::tuple{0, 1, 24}, {1, 0, 32}, {-1, 5, 24}, {4, 4, 8}, {4, 4, 16},
                             {1 << 21, 1, 24}, {40000, 40000, 32}})
        EXPECT_THROW(Bitmap(w, h, bpp), std::invalid_argument) << w << "x" << h << "x" << bpp;
    EXPECT_TRUE(Bitmap().empty());
}

TEST(Bitmap, FillAndConvertKeepBlueGreenRed) {
    Bitmap bmp(3, 2, 24);
    bmp.fill(10, 20, 30);
    // Three pixels use bytes 0 to 8 of the 12-byte row, so byte 3 starts pixel 1 and byte 9 is the
    // first one of padding.
    bmp.scanLine(1)[3] = 99;    // blue of pixel (1, 1)
    EXPECT_EQ(bmp.scanLine(0)[9], 0);   // padding stays zero
    const Bitmap b32 = bmp.converted(32);
    EXPECT_EQ(b32.bitsPerPixel(), 32);
    // Four bytes in is pixel 1 again, now at four bytes a pixel, so the 99 written above must turn
    // up here. The added fourth byte is 0.
    const std::uint8_t* p = b32.scanLine(1) + 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{99, 20, 30, 0}));
    const Bitmap back = b32.converted(24);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<std::uint8_t>(back.scanLine(y), back.scanLine(y) + 9),
                  std::vector<std::uint8_t>(bmp.scanLine(y), bmp.scanLine(y) + 9));
}

TEST(Bitmap, PngRoundTrip) {
    TempDir dir;
    // Both depths, small and fast compression: the pixels come back as they were.
    for (int bpp : {32, 24})
        for (PngCompression compression : {PngCompression::small, PngCompression::fast}) {
            Bitmap bmp(5, 3, bpp);
            const int n = bpp / 8;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    std::uint8_t* p = bmp.scanLine(y) + n * x;
                    // Blue follows x, green follows y and red falls with x, so swapped channels,
                    // rows or columns would show. The largest values, 4 · 50 and 2 · 100, still
                    // fit a byte.
                    p[0] = static_cast<std::uint8_t>(x * 50);
                    p[1] = static_cast<std::uint8_t>(y * 100);
                    p[2] = static_cast<std::uint8_t>(255 - x);
                    if (n == 4) p[3] = 0;    // the unused byte is not transparency
                }
            const std::string path = (dir / "out.png").string();
            savePng(bmp, path, compression);
            EXPECT_EQ(quendra::test::readFileText(path).substr(1, 3), "PNG");
            // The result is read at three bytes a pixel whichever depth was saved, so loadPng has
            // to return 24 bits for both.
            const Bitmap back = loadPng(path);
            ASSERT_EQ(back.width(), 5);
            ASSERT_EQ(back.height(), 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(back.scanLine(y)[3 * x + c], bmp.scanLine(y)[n * x + c])
                            << bpp << " bits, " << (compression == PngCompression::fast ? "fast" : "small");
            EXPECT_THROW(savePng(bmp, (dir / "missing/out.png").string(), compression), std::runtime_error);
        }

    const std::string path = (dir / "out.png").string();
    EXPECT_THROW(savePng(Bitmap(), path), std::runtime_error);
    EXPECT_THROW(savePng(Bitmap(), path, PngCompression::fast), std::runtime_error);
    EXPECT_THROW(loadPng((dir / "none.png").string()), std::runtime_error);
    // The path still holds the last good picture, which the refused saves must have left in place.
    // A PNG signature and header chunk take 33 bytes, so the cut at 40 keeps the header and loses
    // the pixels.
    std::filesystem::resize_file(path, 40);
    EXPECT_THROW(loadPng(path), std::runtime_error);
}
