// The cell-by-cell copy of the separation tables: the table walk gives the same channel
// rows with it as without it, and the copy is what the tables were when it was made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/job_rows.h"
#include "separation/separation_tables.h"

namespace quendra::separation {
namespace {

// Fills every table with repeatable pseudo-random bytes, so that a read from the wrong cell or
// channel is likely to show. The top byte of the seed is used because the low bits of such a
// generator repeat after a short cycle.
void fill(SeparationTables& t, std::uint32_t seed) {
    for (std::uint8_t& b : t.bytes()) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
}

// Runs one row of pixels through the table walker and returns the channel rows. The length comes
// from r0, so r1 and r2 must be at least as long.
std::vector<std::vector<std::uint8_t>> walk(const SeparationTables& t, bool interleaved, int colourMode, int channels,
                                            const std::vector<std::uint8_t>& r0, const std::vector<std::uint8_t>& r1,
                                            const std::vector<std::uint8_t>& r2) {
    const int n = static_cast<int>(r0.size());
    plugin::ChannelRows rows;
    rows.allocate(channels, n);
    plugin::TableWalker(t, interleaved).walk(colourMode, r0.data(), r1.data(), r2.data(), n, rows);
    std::vector<std::vector<std::uint8_t>> out;
    // The bytes are copied out because rows, which owns them, is destroyed on return.
    for (int k = 0; k < channels; ++k) out.emplace_back(rows.row(k), rows.row(k) + n);
    return out;
}

TEST(InterleavedTables, TheWalkReadsTheSameCells) {
    std::vector<std::uint8_t> r0, r1, r2;
    for (int x = 0; x < 3000; ++x) {
        r0.push_back(static_cast<std::uint8_t>(x * 7 % 256));
        r1.push_back(static_cast<std::uint8_t>((x * x) % 256));
        // The first 40 pixels hold 255, which the remainder of 251 can't reach.
        r2.push_back(static_cast<std::uint8_t>(x < 40 ? 255 : x * 13 % 251));
    }
    struct Case {
        // Fewer row channels than tables, as in {4, 3} and {8, 6}, checks that the walk copes when
        // some tables have no output row.
        int tableChannels, rowChannels;
    } cases[] = {{4, 4}, {4, 3}, {6, 6}, {8, 8}, {8, 6}, {1, 1}};
    for (const auto& c : cases)
        for (int colourMode : {0, 2}) {
            SCOPED_TRACE(std::to_string(c.tableChannels) + " tables, " + std::to_string(c.rowChannels) +
                         " channels, colour mode " + std::to_string(colourMode));
            SeparationTables t;
            t.allocate(c.tableChannels);
            fill(t, static_cast<std::uint32_t>(c.tableChannels));
            const auto plain = walk(t, false, colourMode, c.rowChannels, r0, r1, r2);
            EXPECT_EQ(walk(t, true, colourMode, c.rowChannels, r0, r1, r2), plain);
            // A direct look at the copy: the cell at the grid's white corner.
            const InterleavedTables copy(t);
            EXPECT_TRUE(copy.cells4() || copy.cells8());
            const std::size_t white = cellIndex(64, 64, 64);
            for (int k = 0; k < c.tableChannels; ++k) {
                // Widening to 64 bits keeps the shift below valid for channel 7, which sits at bit
                // 56.
                const std::uint64_t v = copy.cells4() ? copy.cells4()[white] : copy.cells8()[white];
                EXPECT_EQ(static_cast<std::uint8_t>(v >> (8 * k)), std::as_const(t).table(k)[white]);
            }
        }
}

TEST(InterleavedTables, TheCopyIsOfTheTablesAsTheyWere) {
    SeparationTables t;
    // Tables that were never allocated give a copy with neither cell array, so callers must check
    // for null.
    EXPECT_EQ(InterleavedTables(t).cells4(), nullptr);
    EXPECT_EQ(InterleavedTables(t).cells8(), nullptr);
    t.allocate(4);
    const InterleavedTables before(t);
    t.table(2)[cellIndex(1, 2, 3)] = 7;   // a cell set after the copy (a spot colour)
    EXPECT_EQ(before.cells4()[cellIndex(1, 2, 3)], 0u);
    // Table 2 occupies bits 16 ... 23 of the packed cell. Only a new copy sees the 7, so a copy
    // must be rebuilt after its tables change.
    EXPECT_EQ(InterleavedTables(t).cells4()[cellIndex(1, 2, 3)], 7u << 16);
    t.allocate(8);
    const InterleavedTables eight(t);
    // Four tables use cells4 and eight use cells8; the array not in use stays null.
    EXPECT_NE(eight.cells8(), nullptr);
    EXPECT_EQ(eight.cells4(), nullptr);
}

}  // namespace
}  // namespace quendra::separation
