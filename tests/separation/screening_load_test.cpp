// Built-in threshold matrices, matrix files and loading the matrices of a screening method.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "separation/dither_matrices.h"
#include "separation/dmx_file.h"
#include "separation/screening.h"
#include "support/test_support.h"

namespace quendra::separation {
namespace {

namespace fs = std::filesystem;

// Cells always lie 256 to a row, whatever the matrix size, so row r starts at r * 256. Values that
// don't occur get no entry: size() of the result is the number of distinct thresholds, and at()
// throws for a missing one.
std::map<int, int> histogram(const std::uint8_t* cells, int size1, int size2) {
    std::map<int, int> counts;
    for (int r = 0; r < size1; ++r)
        for (int c = 0; c < size2; ++c) ++counts[cells[r * 256 + c]];
    return counts;
}

// Scans the full 256 by 256 array, not just the used corner, so a stray value to the right of the
// matrix or below it is found too.
bool outsideIsZero(const std::uint8_t* cells, int size1, int size2) {
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c)
            if ((r >= size1 || c >= size2) && cells[r * 256 + c] != 0) return false;
    return true;
}

TEST(BuiltInMatrices, FineDitherIsDispersedWithItsDistribution) {
    auto m = std::make_unique<MatrixFileBuffer>();
    ASSERT_TRUE(readBuiltInMatrix("FINEDITHER", *m));
    EXPECT_EQ(m->name(), "Custom Screen");
    ASSERT_EQ(m->size1(), 128);
    ASSERT_EQ(m->size2(), 128);
    const auto counts = histogram(m->cells(), 128, 128);
    EXPECT_EQ(counts.size(), 255u);
    // The counts account for every cell: 254 values with 64 cells each make 16256, and the 128
    // cells of 255 bring that to 16384, which is 128 * 128.
    for (int v = 1; v <= 254; ++v) EXPECT_EQ(counts.at(v), 64) << v;
    EXPECT_EQ(counts.at(255), 128);
    EXPECT_TRUE(outsideIsZero(m->cells(), 128, 128));
    // Dispersed: the 256 first dots (thresholds 254 and 255) never touch, even across the edges.
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c) {
            // The cut at 254 keeps the 64 cells of 254 and the 128 cells of 255.
            if (m->cells()[r * 256 + c] < 254) continue;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if ((dr || dc) && m->cells()[((r + dr + 128) % 128) * 256 + (c + dc + 128) % 128] >= 254)
                        ADD_FAILURE() << "neighbouring first dots at " << r << ", " << c;
        }
}

TEST(BuiltInMatrices, FineDither1IsClusteredWithItsDistribution) {
    auto m = std::make_unique<MatrixFileBuffer>();
    ASSERT_TRUE(readBuiltInMatrix("FINEDITHER1", *m));
    EXPECT_EQ(m->name(), "Clustered Stoch. Dot");
    ASSERT_EQ(m->size1(), 120);
    ASSERT_EQ(m->size2(), 120);
    const auto counts = histogram(m->cells(), 120, 120);
    ASSERT_EQ(counts.size(), 100u);
    // The integer division yields 100 distinct levels from 0 to 252, for example k = 1 gives 2 and
    // k = 99 gives 25245 / 100 = 252. With 144 cells each they fill all 14400 cells of 120 by 120.
    for (int k = 0; k < 100; ++k) EXPECT_EQ(counts.at(k * 255 / 100), 144) << k;
    EXPECT_EQ(counts.begin()->first, 0);
    EXPECT_EQ(counts.rbegin()->first, 252);
    EXPECT_TRUE(outsideIsZero(m->cells(), 120, 120));
    // Clustered: at a quarter coverage most dots have a dot beside them.
    int dots = 0, joined = 0;
    // 191 is the level of k = 75, so levels 75 to 99 count as on: 25 * 144 = 3600 cells, a quarter
    // of the matrix. Indexes wrap at 120, so a cluster cut by an edge still counts as joined.
    auto on = [&](int r, int c) { return m->cells()[((r + 120) % 120) * 256 + (c + 120) % 120] >= 191; };
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 120; ++c)
            if (on(r, c)) {
                ++dots;
                // The || chain adds at most 1 for each dot, however many neighbours it has. Only
                // the four direct neighbours count, not diagonals.
                joined += on(r - 1, c) || on(r + 1, c) || on(r, c - 1) || on(r, c + 1);
            }
    // With 3600 dots the bound is 3240, so at least 3241 must have a neighbour.
    EXPECT_GT(joined, dots * 9 / 10);
}

TEST(BuiltInMatrices, FineDither2AsTabledAndUnknownNames) {
    auto m = std::make_unique<MatrixFileBuffer>();
    ASSERT_TRUE(readBuiltInMatrix("FINEDITHER2", *m));
    EXPECT_EQ(m->name(), "Clustered Dot");
    EXPECT_EQ(m->size1(), 8);
    EXPECT_EQ(m->size2(), 8);
    const std::uint8_t* c = m->cells();
    EXPECT_EQ(c[0], 252);
    EXPECT_EQ(c[7], 240);
    EXPECT_EQ(c[3 * 256 + 3], 0);
    EXPECT_EQ(c[4 * 256 + 4], 8);
    EXPECT_EQ(c[7 * 256 + 0], 248);
    EXPECT_EQ(c[7 * 256 + 7], 244);
    // 64 distinct values in 64 cells: no threshold is repeated.
    EXPECT_EQ(histogram(c, 8, 8).size(), 64u);
    // A known pattern over the whole buffer shows whether a failed lookup writes to it. The second
    // name differs from a valid one only in case, so lookup is case-sensitive.
    m->bytes.fill(7);
    EXPECT_FALSE(readBuiltInMatrix("FINEDITHER3", *m));
    EXPECT_FALSE(readBuiltInMatrix("finedither", *m));
    EXPECT_EQ(m->bytes[100], 7);
}

// ---- matrix files ----------------------------------------------------------------------

std::vector<std::uint8_t> matrixFile(std::int32_t size1, std::int32_t size2, std::uint8_t fill, std::size_t length = kMatrixFileSize) {
    auto m = std::make_unique<MatrixFileBuffer>();
    m->setName("test");
    m->setSizes(size1, size2);
    std::memset(m->cells(), fill, kMatrixCells);
    return std::vector<std::uint8_t>(m->bytes.begin(), m->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, kMatrixFileSize)));
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The default open mode truncates, so a test can write the same name again without old bytes
    // remaining. Binary mode keeps byte values such as 10 from being translated on Windows. The
    // stream is flushed and closed on return, before the caller reads the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(MatrixFile, ReadsSizesAndCells) {
    test::TempDir dir;
    auto bytes = matrixFile(5, 200, 9);
    // Skips the 60 header bytes, then goes to row 4, column 199, the last cell inside a 5 by 200
    // matrix. Mixing up rows and columns would miss it.
    bytes[60 + 4 * 256 + 199] = 77;
    bytes.resize(kMatrixFileSize + 100, 1);  // anything past the matrix is ignored
    write(dir / "a.dmx", bytes);
    auto m = std::make_unique<MatrixFileBuffer>();
    ASSERT_TRUE(readMatrixFile(dir / "a.dmx", *m));
    EXPECT_EQ(m->name(), "test");
    EXPECT_EQ(m->size1(), 5);
    EXPECT_EQ(m->size2(), 200);
    EXPECT_EQ(m->cells()[4 * 256 + 199], 77);
    // The last cell of the array holds the file's 9, not one of the appended 1s, and shows that
    // cells outside the stated sizes are loaded as well.
    EXPECT_EQ(m->cells()[65535], 9);
}

TEST(MatrixFile, BadInputIsUnreadable) {
    test::TempDir dir;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"cut inside the sizes", matrixFile(8, 8, 1, 55)},
                 {"rows 0", matrixFile(0, 8, 1)},
                 {"columns 0", matrixFile(8, 0, 1)},
                 {"rows 257", matrixFile(257, 8, 1)},
                 {"columns 1000000", matrixFile(8, 1000000, 1)},
                 {"negative rows", matrixFile(-1, 8, 1)},
                 {"negative columns", matrixFile(8, INT32_MIN, 1)}};
    for (const Case& c : cases) {
        write(dir / "bad.dmx", c.bytes);
        // Each case needs a fresh buffer. Reading short data leaves the old sizes in place, so
        // sizes from an earlier read could make a cut file pass as readable.
        auto m = std::make_unique<MatrixFileBuffer>();
        EXPECT_FALSE(readMatrixFile(dir / "bad.dmx", *m)) << c.what;
    }
    auto m = std::make_unique<MatrixFileBuffer>();
    EXPECT_FALSE(readMatrixFile(dir / "missing.dmx", *m));
    fs::create_directory(dir / "folder.dmx");
    EXPECT_FALSE(readMatrixFile(dir / "folder.dmx", *m));
}

TEST(MatrixFile, AShortFileKeepsTheRestOfTheBuffer) {
    auto m = std::make_unique<MatrixFileBuffer>();
    ASSERT_TRUE(readMatrixData(matrixFile(16, 16, 200), *m));
    const auto shorter = matrixFile(4, 4, 3, 60 + 256);  // sizes and the first row only
    ASSERT_TRUE(readMatrixData(shorter, *m));
    EXPECT_EQ(m->size1(), 4);
    EXPECT_EQ(m->cells()[255], 3);
    EXPECT_EQ(m->cells()[256], 200);
    // Ten bytes end before the sizes, yet the read succeeds because the buffer still holds the
    // valid 4 by 4 from the previous read.
    EXPECT_TRUE(readMatrixData(std::vector<std::uint8_t>(10, 0), *m));  // name only: the sizes stay
    EXPECT_EQ(m->size1(), 4);
}

TEST(MatrixFile, NameLengthIsClamped) {
    auto m = std::make_unique<MatrixFileBuffer>();
    // The first byte is the name's length. A stored 255 must not make name() run on into the sizes
    // and cells, so 51 is the limit both when reading and when setting.
    m->bytes[0] = 255;
    EXPECT_EQ(m->name().size(), 51u);
    m->setName(std::string(80, 'x'));
    EXPECT_EQ(m->bytes[0], 51);
}

// ---- loading the matrices of a method --------------------------------------------------

struct Loaded {
    std::int32_t size1, size2;
    std::uint8_t corner;
};

// Copies the values out, so the result does not change when the state loads or selects another
// matrix.
Loaded current(const ScreeningState& s) { return {s.size1, s.size2, s.matrix()[0]}; }

TEST(LoadScreens, BuiltInMethods) {
    auto s = std::make_unique<ScreeningState>();
    const std::uint32_t seed = s->random.seed;
    struct Case {
        int type;
        std::int32_t size;
        // Expected first cell, or -1 where it is not checked. Types 6 and -1 expect the same 16 by
        // 16 result as 0 and 1, so unknown types still leave a usable matrix. Type 5, which fills
        // the slots, is covered by MultiScreenSlots.
        int corner;
    } cases[] = {{0, 16, 255}, {1, 16, 255}, {2, 128, -1}, {3, 8, 252}, {4, 120, -1}, {6, 16, 255}, {-1, 16, 255}};
    auto fine = std::make_unique<MatrixFileBuffer>(), fine1 = std::make_unique<MatrixFileBuffer>();
    readBuiltInMatrix("FINEDITHER", *fine);
    readBuiltInMatrix("FINEDITHER1", *fine1);
    for (const Case& c : cases) {
        // One state serves all cases, so each load has to replace what the one before it left.
        loadScreens(*s, c.type);  // no data folder: method 4 falls back
        EXPECT_EQ(s->size1, c.size) << c.type;
        EXPECT_EQ(s->size2, c.size) << c.type;
        EXPECT_EQ(s->currentSlot, -1);
        for (const MatrixSlot& slot : s->tables().slots) {
            EXPECT_TRUE(slot.empty());
            EXPECT_EQ(slot.size1, 255);
            EXPECT_EQ(slot.size2, 255);
        }
        if (c.corner >= 0) {
            EXPECT_EQ(s->matrix()[0], c.corner) << c.type;
        }
    }
    loadScreens(*s, 2);
    // Compares all 65536 cells, so leftovers of an earlier matrix beyond 128 by 128 would show up
    // too.
    EXPECT_EQ(std::memcmp(s->matrix(), fine->cells(), kMatrixCells), 0);
    EXPECT_EQ(s->random.seed, seed);  // loading draws no numbers
}

class LoadScreensFromFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    std::unique_ptr<ScreeningState> s = std::make_unique<ScreeningState>();
    // The two numbers appear in this order in the resolution-specific file names, as in
    // Quendra_Pro360x720.dmx.
    ScreenFiles files() const { return {dir.path(), 360, 720}; }
};

TEST_F(LoadScreensFromFiles, CustomScreenSearchOrder) {
    loadScreens(*s, 4, files());
    EXPECT_EQ(s->size1, 120);  // nothing there: FINEDITHER1
    // Files are added from lowest to highest priority and none is removed, so each load shows that
    // the newest one wins over those already there.
    write(dir / "CustomScreen.dmx", matrixFile(3, 3, 30));
    loadScreens(*s, 4, files());
    EXPECT_EQ(current(*s).size1, 3);
    EXPECT_EQ(current(*s).corner, 30);
    write(dir / "Quendra_Pro.dmx", matrixFile(4, 4, 40));
    loadScreens(*s, 4, files());
    EXPECT_EQ(current(*s).corner, 40);
    write(dir / "Quendra_Pro360x720.dmx", matrixFile(5, 6, 50));
    // A decoy with the numbers swapped, which must not be picked. The unequal sizes 5 and 6 of the
    // right file also show that rows and columns are not exchanged.
    write(dir / "Quendra_Pro720x360.dmx", matrixFile(7, 7, 70));
    loadScreens(*s, 4, files());
    EXPECT_EQ(current(*s).size1, 5);
    EXPECT_EQ(current(*s).size2, 6);
    EXPECT_EQ(current(*s).corner, 50);
    // The chosen file is unreadable: FINEDITHER1, not the next candidate.
    write(dir / "Quendra_Pro360x720.dmx", matrixFile(300, 300, 60));
    loadScreens(*s, 4, files());
    EXPECT_EQ(current(*s).size1, 120);
    auto fine1 = std::make_unique<MatrixFileBuffer>();
    readBuiltInMatrix("FINEDITHER1", *fine1);
    EXPECT_EQ(std::memcmp(s->matrix(), fine1->cells(), kMatrixCells), 0);
}

TEST_F(LoadScreensFromFiles, MultiScreenSlots) {
    write(dir / "Quendra_Pro360x720_0.dmx", matrixFile(10, 10, 100));
    write(dir / "Quendra_Pro_1.dmx", matrixFile(11, 11, 101));
    write(dir / "MultiScreen_2.dmx", matrixFile(12, 12, 102));
    write(dir / "Quendra_Pro_3.dmx", matrixFile(0, 12, 103));          // unreadable
    write(dir / "Quendra_Pro_4.dmx", matrixFile(14, 14, 104, 60 + 5));  // short: the rest is slot 3's FINEDITHER1
    write(dir / "MultiScreen_5.dmx", matrixFile(15, 15, 105));
    write(dir / "Quendra_Pro_5.dmx", matrixFile(16, 16, 106));         // wins over MultiScreen
    loadScreens(*s, 5, files());
    auto fine1 = std::make_unique<MatrixFileBuffer>();
    readBuiltInMatrix("FINEDITHER1", *fine1);
    // Slot 3 gets FINEDITHER1 because its file has 0 rows, slots 6 and 7 because they have no
    // file. Slot 4 takes 14 from its own header although its cells are cut off.
    const int sizes[8] = {10, 11, 12, 120, 14, 16, 120, 120};
    for (int i = 0; i < 8; ++i) {
        const MatrixSlot& slot = s->tables().slots[static_cast<std::size_t>(i)];
        ASSERT_FALSE(slot.empty()) << i;
        EXPECT_EQ(slot.size1, sizes[i]) << i;
        EXPECT_EQ(slot.size2, sizes[i]) << i;
    }
    EXPECT_EQ((*s->tables().slots[0].cells)[0], 100);
    EXPECT_EQ((*s->tables().slots[2].cells)[0], 102);
    EXPECT_EQ((*s->tables().slots[4].cells)[0], 104);
    // Slot 4's file supplies only cells 0 to 4. Cell 6 comes from what slot 3 left behind, so the
    // result depends on the slots being loaded in ascending order through one buffer.
    EXPECT_EQ((*s->tables().slots[4].cells)[6], fine1->cells()[6]);
    EXPECT_EQ((*s->tables().slots[5].cells)[0], 106);
    // Slot 0 is current, copied into the state's own array.
    EXPECT_EQ(s->currentSlot, -1);
    EXPECT_EQ(current(*s).size1, 10);
    EXPECT_EQ(current(*s).corner, 100);
    ASSERT_TRUE(s->selectSlotMatrix(5));
    EXPECT_EQ(current(*s).size1, 16);
    EXPECT_EQ(current(*s).corner, 106);
    // Valid indexes are 0 to 7; anything else is refused with false rather than read outside the
    // table.
    EXPECT_FALSE(s->selectSlotMatrix(8));
    EXPECT_FALSE(s->selectSlotMatrix(-1));
    // The next load frees the slots and leaves no slot matrix current.
    loadScreens(*s, 1, files());
    EXPECT_TRUE(s->tables().slots[5].empty());
    EXPECT_FALSE(s->selectSlotMatrix(5));
    EXPECT_EQ(current(*s).size1, 16);
    // Slot 5 was 16 by 16 as well, so the size alone proves nothing here. The corner tells them
    // apart: 255 from method 1, where slot 5 had 106.
    EXPECT_EQ(current(*s).corner, 255);
}

// A newly built state already holds a 16 by 16 matrix, before any call to loadScreens.
TEST(ScreeningState, LoadTimeState) {
    auto s = std::make_unique<ScreeningState>();
    EXPECT_EQ(s->size1, 16);
    EXPECT_EQ(s->size2, 16);
    EXPECT_EQ(s->matrix()[1], 63);
    EXPECT_FALSE(s->splitLevelsInUse);
    for (const MatrixSlot& slot : s->tables().slots) EXPECT_TRUE(slot.empty());
}

}  // namespace
}  // namespace quendra::separation
