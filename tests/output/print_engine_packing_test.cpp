/*
 * Tests the two steps that turn a screened plane into transfer data: packRow squeezes level
 * numbers into 1 or 2 bits per pixel and trims blank pixels at the end, then packBits run-length
 * encodes the bytes. Both take and return the index of the last element, not a length, and the
 * helpers convert this to whole vectors. Fixed examples show the chosen output; random rows are
 * compared with slow, plain versions of the same rules. Random seeds are fixed, so a failing trial
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "output/print_engine_packing.h"

namespace quendra::output {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plane buffer as the row record holds it: width + 8 bytes.
Bytes planeRow(int width, std::initializer_list<std::uint8_t> pixels = {}) {
    Bytes b(static_cast<std::size_t>(width) + 8, 0);
    std::size_t i = 0;
    for (auto p : pixels) b[i++] = p;
    return b;
}

// Takes the buffer by value because packRow overwrites it in place, which leaves the caller's row
// intact. The result is an index, hence the + 1.
Bytes packed(Bytes buffer, int width, int bits) {
    const int last = packRow(buffer.data(), width - 1, bits);
    return Bytes(buffer.begin(), buffer.begin() + last + 1);
}

Bytes compress(const Bytes& in) {
    // Prefilled with 0xEE so that a byte packBits counts but never writes stands out in a
    // comparison.
    Bytes out(packBitsBound(in.size()) + 16, 0xEE);
    const int last = packBits(in.data(), static_cast<int>(in.size()) - 1, out.data());
    out.resize(static_cast<std::size_t>(last) + 1);
    return out;
}

// Trimming stops at pixel 8. Nine pixels need 9 bits, so 2 bytes, or 18 bits at 2 bits per pixel,
// so 3 bytes. Such short rows of zeros stay literal when compressed: a count byte of length - 1,
// then the zeros.
TEST(PackRow, BlankRowsKeepTheFirstNinePixels) {
    for (int width : {9, 10, 100, 12000}) {
        EXPECT_EQ(packed(planeRow(width), width, 1), (Bytes{0, 0})) << width;
        EXPECT_EQ(packed(planeRow(width), width, 2), (Bytes{0, 0, 0})) << width;
        EXPECT_EQ(compress(packed(planeRow(width), width, 1)), (Bytes{0x01, 0, 0}));
        EXPECT_EQ(compress(packed(planeRow(width), width, 2)), (Bytes{0x02, 0, 0, 0}));
    }
}

TEST(PackRow, PacksFirstPixelIntoTheHighBits) {
    // Levels 1, 1, 0, 3 are the bit pairs 01 01 00 11, which is 0x53.
    EXPECT_EQ(packed(planeRow(4, {1, 1, 0, 3}), 4, 2), (Bytes{0x53}));
    // Pixels 0 and 7 give 0x81. Pixel 9 is the second of the next byte, 0x40, and the six blank
    // pixels after it are trimmed.
    EXPECT_EQ(packed(planeRow(16, {1, 0, 0, 0, 0, 0, 0, 1, 0, 1}), 16, 1), (Bytes{0x81, 0x40}));
}

TEST(PackRow, TrimsToTheLastDotAndClearsBitsBeyondIt) {
    // Width 20 with a dot at pixel 17 only: three bytes, the last holding pixel 17.
    auto row = planeRow(20);
    row[17] = 1;
    EXPECT_EQ(packed(row, 20, 1), (Bytes{0, 0, 0x40}));
    // Every byte set, padding included: pixels past the last one do not leak into the row.
    Bytes ones(10 + 8, 1), threes(10 + 8, 3);
    EXPECT_EQ(packed(ones, 10, 1), (Bytes{0xFF, 0xC0}));
    // Ten pixels at 2 bits take 20 bits: two full bytes and the upper half of a third.
    EXPECT_EQ(packed(threes, 10, 2), (Bytes{0xFF, 0xFF, 0xF0}));
    // A row of width 0 still gives one (empty) byte.
    EXPECT_EQ(packed(Bytes(8, 1), 0, 1), (Bytes{0}));
}

// The word-at-a-time packing against the plain per-pixel sum, for level numbers in and
// out of range (a plane that was never screened still holds 255s).
TEST(PackRow, MatchesThePlainSumForAnyContent) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 400; ++trial) {
        const int bits = 1 + trial % 2;
        const int width = 1 + static_cast<int>(rng() % 300);
        // Every fifth trial uses values up to 255, far beyond what 1 or 2 bits can hold.
        const unsigned maxLevel = trial % 5 == 0 ? 255 : (bits == 2 ? 3 : 1);
        Bytes row(static_cast<std::size_t>(width) + 8);
        const int blankFrom = static_cast<int>(rng() % static_cast<unsigned>(width + 1));
        // Blank pixels run from blankFrom up to the width, but the 8 padding bytes are random, so
        // a read past the last pixel that leaks into the result is caught.
        for (int x = 0; x < width + 8; ++x)
            row[static_cast<std::size_t>(x)] = x >= blankFrom && x < width ? 0 : static_cast<std::uint8_t>(rng() % (maxLevel + 1));

        int last = width - 1;
        while (last > 8 && row[static_cast<std::size_t>(last)] == 0) --last;
        const int perByte = bits == 2 ? 4 : 8;
        const int lastIndex = last / perByte;
        Bytes expected;
        for (int k = 0; k <= lastIndex; ++k) {
            unsigned s = 0;
            // Added, not combined with OR: a level that is too large carries into its left
            // neighbour. At 1 bit, value 2 in pixel 6 lands on the bit of pixel 5, and what
            // overflows the byte is dropped.
            for (int i = 0; i < perByte; ++i)
                s += static_cast<unsigned>(row[static_cast<std::size_t>(perByte * k + i)]) << (bits * (perByte - 1 - i));
            expected.push_back(static_cast<std::uint8_t>(s));
        }
        // Number of bits used in the last byte. For last = 17 at 1 bit that is 17 % 8 + 1 = 2, so
        // the mask keeps 0xC0.
        const int keep = bits * (last % perByte + 1);
        expected.back() = static_cast<std::uint8_t>(expected.back() & (keep ? (0xFF << (8 - keep)) : 0));
        ASSERT_EQ(packed(row, width, bits), expected) << "width " << width << " bits " << bits;
    }
}

// A count byte n up to 127 precedes n + 1 literal bytes; 129 to 255 means the next byte is
// repeated 257 - n times. So 0xFD stands for 4 copies and 0xFE for 3.
TEST(PackBits, FixedChoices) {
    const std::uint8_t a = 0xAA, b = 0xBB, c = 0xCC;
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{a}, {0x00, a}},
        {{a, a}, {0x01, a, a}},
        {{a, a, a}, {0x02, a, a, a}},                  // the third byte is the last: stays literal
        {{a, a, a, a}, {0xFD, a}},
        {{a, b, b, b, c}, {0x00, a, 0xFE, b, 0x00, c}},
        {{a, b, b, c}, {0x03, a, b, b, c}},            // two equal bytes stay literal
        {{b, b, b, a, a}, {0xFE, b, 0x01, a, a}},
    };
    for (const auto& t : cases) EXPECT_EQ(compress(t.in), t.out);

    Bytes run130(130, a);
    // A run ends at 128 copies (0x81). The two bytes left over are too few for a new run and
    // become literals.
    EXPECT_EQ(compress(run130), (Bytes{0x81, a, 0x01, a, a}));
    Bytes run128(128, a);
    EXPECT_EQ(compress(run128), (Bytes{0x81, a}));
}

TEST(PackBits, LiteralRunsHoldAtMost128Bytes) {
    Bytes in(129);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i);
    Bytes out = compress(in);
    // 129 different bytes need two count bytes: one for the first 128 literals and one for the
    // single byte that remains.
    ASSERT_EQ(out.size(), 131u);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[129], 0x00);
    EXPECT_EQ(out[130], 128);
}

TEST(PackBits, RoundTripsWithinTheBound) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 500; ++trial) {
        Bytes in(1 + rng() % 2000);
        // Mixtures of runs and noise, the worst case for the run switching.
        for (std::size_t i = 0; i < in.size();) {
            // Every third trial uses stretches of 1 to 3 bytes, which switch between literals and
            // runs most often.
            const std::size_t len = 1 + rng() % (trial % 3 == 0 ? 3 : 200);
            const auto v = static_cast<std::uint8_t>(rng() % 3);
            const bool noise = rng() % 2;
            for (std::size_t k = 0; k < len && i < in.size(); ++k, ++i)
                in[i] = noise ? static_cast<std::uint8_t>(rng()) : v;
        }
        Bytes out = compress(in);
        // The worst case is one extra count byte for each started group of 128 literals.
        ASSERT_LE(out.size(), in.size() + (in.size() + 127) / 128);
        // A row of 8 pixels per input byte at 1 bit packs to just in.size() bytes, so this checks
        // the size that would be reserved for such a row.
        ASSERT_LE(out.size(), packedBufferSize(static_cast<int>(in.size()) * 8, 1));
        Bytes back(in.size());
        ASSERT_EQ(unpackBits(out.data(), out.size(), back.data(), back.size()), static_cast<std::ptrdiff_t>(in.size()));
        ASSERT_EQ(back, in);
    }
}

// The scheme byte by byte, as the printer format defines it; the engine's version scans
// sixteen bytes at a time and must choose the same runs.
Bytes referencePackBits(const Bytes& s) {
    Bytes d(s.size() * 2 + 2);
    int control = 0, count = 0, last = 1;
    std::uint8_t previous = s[0];
    d[0] = 0;
    d[1] = previous;
    const int lastIndex = static_cast<int>(s.size()) - 1;
    for (int k = 1; k <= lastIndex; ++k) {
        const std::uint8_t c = s[static_cast<std::size_t>(k)];
        if (count >= 0) {
            // A run starts only when three equal bytes are in sight and the third is not the last
            // of the input; otherwise the bytes stay literal.
            if (c == previous && k < lastIndex - 1 && s[static_cast<std::size_t>(k) + 1] == previous) {
                if (count == 0) {
                    // The open literal holds nothing but this byte, so its count byte simply
                    // becomes 255, two copies.
                    d[static_cast<std::size_t>(control)] = 255;
                } else {
                    // The previous byte has already been stored as a literal and must move into
                    // the run: the literal shrinks by one and the byte's slot becomes the new
                    // count byte. For a, b, b, b, c the output 01 a b turns into 00 a FF b.
                    d[static_cast<std::size_t>(control)] = static_cast<std::uint8_t>(count - 1);
                    control = last;
                    d[static_cast<std::size_t>(control)] = 255;
                    d[static_cast<std::size_t>(++last)] = previous;
                }
                count = -1;
            } else {
                // A literal group is full at 128 bytes, so the byte opens a new one.
                if (count == 127) {
                    control = last + 1;
                    d[static_cast<std::size_t>(control)] = 0;
                    last = control + 1;
                    d[static_cast<std::size_t>(last)] = c;
                    count = 0;
                } else {
                    d[static_cast<std::size_t>(control)] = static_cast<std::uint8_t>(++count);
                    d[static_cast<std::size_t>(++last)] = c;
                }
                previous = c;
            }
        } else if (c == previous && count >= -126) {
            d[static_cast<std::size_t>(control)] = static_cast<std::uint8_t>(--count);
        } else {
            control = last + 1;
            d[static_cast<std::size_t>(control)] = 0;
            last = control + 1;
            d[static_cast<std::size_t>(last)] = c;
            count = 0;
            previous = c;
        }
    }
    d.resize(static_cast<std::size_t>(last) + 1);
    return d;
}

TEST(PackBits, ChoosesTheRunsOfTheByteByByteScheme) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 3000; ++trial) {
        // Mostly up to 70 bytes, so that the ends of the input fall at many places around the
        // 16-byte scans; every tenth input may reach 3000.
        Bytes in(1 + rng() % (trial % 10 == 0 ? 3000 : 70));
        const unsigned maxRun = 1 + rng() % 300;   // short ones around the 16-byte scans, long ones past 128
        for (std::size_t i = 0; i < in.size();) {
            const std::size_t len = 1 + rng() % maxRun;
            const auto v = static_cast<std::uint8_t>(rng() % 4);
            // About one byte in eight is drawn again from the same four values, which breaks long
            // runs and creates chance pairs and triples, where the choice of runs is delicate.
            for (std::size_t k = 0; k < len && i < in.size(); ++k, ++i) in[i] = rng() % 8 ? v : static_cast<std::uint8_t>(rng() % 4);
        }
        ASSERT_EQ(compress(in), referencePackBits(in)) << "trial " << trial << ", " << in.size() << " bytes";
    }
}

TEST(PackBits, BufferSizeCoversTheRowOfWidthZero) {
    // 1500 * 128 / 127 + 1 is 1512 in whole numbers, exactly 1500 bytes plus one count byte for
    // each of the 12 started groups of 128.
    EXPECT_EQ(packedBufferSize(12000, 1), 1500u * 128 / 127 + 1);
    EXPECT_EQ(packedBufferSize(12000, 2), 3000u * 128 / 127 + 1);
    // One byte in, two out: B = 0 would give a buffer of one byte.
    EXPECT_GE(packedBufferSize(0, 1), 2u);
}

}  // namespace
}  // namespace quendra::output
