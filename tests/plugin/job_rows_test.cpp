// The table walk that takes 16 pixels at a time against the one that takes one: the
// channel rows are the same byte for byte, for every channel count, both grid walks, with
// and without the tables' cell-by-cell copy, on rows whose widths are not a multiple of
// 16 and whose bytes reach the top of the range where the carry is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/job_rows.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {
namespace {

enum class Content { Uniform, Top, Photo, WhiteRuns };

std::vector<std::uint8_t> makeRow(Content content, int n, std::mt19937& rng) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(n) + 8);
    int v = static_cast<int>(rng() % 256);
    for (std::size_t i = 0; i < row.size(); ++i) {
        switch (content) {
        case Content::Uniform: row[i] = static_cast<std::uint8_t>(rng()); break;
        case Content::Top: row[i] = static_cast<std::uint8_t>(rng() | 0xF8); break;   // 248 ... 255
        case Content::Photo:
            v = std::clamp(v + static_cast<int>(rng() % 9) - 4, 0, 255);
            row[i] = static_cast<std::uint8_t>(v);
            break;
        case Content::WhiteRuns:
            // Paper white in runs that start and end anywhere, between mid and light tones.
            if (rng() % 40 == 0) v = v == 255 ? static_cast<int>(rng() % 256) : 255;
            row[i] = static_cast<std::uint8_t>(v == 255 ? 255 : std::clamp(v + static_cast<int>(rng() % 5) - 2, 0, 254));
            break;
        }
    }
    return row;
}

// Every byte of the channel rows, the unused tail included.
std::vector<std::uint8_t> allBytes(const ChannelRows& rows) {
    std::vector<std::uint8_t> out;
    for (int k = 0; k < rows.channels(); ++k)
        out.insert(out.end(), rows.row(k), rows.row(k) + rows.width() + 8);
    return out;
}

TEST(FastTableWalk, SameRowsAsThePlainWalk) {
    std::mt19937 rng(20261222);
    for (int channels : {1, 3, 4, 5, 6, 8}) {
        for (bool interleaved : {true, false}) {
            separation::SeparationTables tables;
            tables.allocate(channels);
            for (std::uint8_t& b : tables.bytes()) b = static_cast<std::uint8_t>(rng());
            const TableWalker walker(tables, interleaved);
            for (int width : {1, 15, 16, 17, 47, 1000, 12007}) {
                for (Content content : {Content::Uniform, Content::Top, Content::Photo, Content::WhiteRuns}) {
                    const auto r0 = makeRow(content, width, rng);
                    const auto r1 = makeRow(content, width, rng);
                    const auto r2 = makeRow(content, width, rng);
                    for (int colourMode : {1, 2}) {
                        // The whole row, and a count a few pixels short of it.
                        for (int n : {width, width - 3}) {
                            ChannelRows fast, plain;
                            fast.allocate(channels, width);
                            plain.allocate(channels, width);
                            walker.walk(colourMode, r0.data(), r1.data(), r2.data(), n, fast);
                            walker.walkPlain(colourMode, r0.data(), r1.data(), r2.data(), n, plain);
                            ASSERT_EQ(allBytes(fast), allBytes(plain))
                                << channels << " channels, interleaved " << interleaved << ", width " << width
                                << ", content " << static_cast<int>(content) << ", colour mode " << colourMode
                                << ", n " << n;
                        }
                    }
                }
            }
        }
    }
}

TEST(FastTableWalk, RefusesWhatThePlainWalkRefuses) {
    separation::SeparationTables tables;
    ChannelRows rows;
    rows.allocate(4, 32);
    const std::vector<std::uint8_t> row(40, 0);
    for (const TableWalker& none : {TableWalker(), TableWalker(tables)}) {
        EXPECT_THROW(none.walk(1, row.data(), row.data(), row.data(), 32, rows), std::logic_error);
        EXPECT_THROW(none.walkPlain(1, row.data(), row.data(), row.data(), 32, rows), std::logic_error);
    }
    tables.allocate(4);
    const TableWalker walker(tables);
    EXPECT_THROW(walker.walk(1, row.data(), nullptr, row.data(), 32, rows), std::invalid_argument);
    EXPECT_THROW(walker.walkPlain(1, row.data(), nullptr, row.data(), 32, rows), std::invalid_argument);
    EXPECT_NO_THROW(walker.walk(1, row.data(), row.data(), row.data(), 1000, rows));
    EXPECT_NO_THROW(walker.walk(1, row.data(), row.data(), row.data(), -5, rows));
}

}  // namespace
}  // namespace quendra::plugin
