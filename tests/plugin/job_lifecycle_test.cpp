// A print job from Prepare_PrintJob to Finalize_PrintJob: what reaches the printer,
// the two grid walks of a row, and the calls a host gets wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "job_fixture.h"
#include "platform/short_string.h"
#include "plugin/activation.h"
#include "separation/separation_tables.h"

namespace quendra::test {
namespace {

using plugin::printRow;

std::string stage(const plugin::Driver& d) { return platform::readShortString(d.job.StageText); }

// The half-open range from ... to - 1, empty when to is not above from; the max keeps a negative
// difference from becoming a huge unsigned size.
std::vector<int> range(int from, int to) {
    std::vector<int> v(static_cast<std::size_t>(std::max(0, to - from)));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// The source holds only full ink or none, so both dither types must give exactly the same dots and
// every row can be compared pixel by pixel.
TEST(PrintJob, AWholeJobReachesThePrinterAtItsOutputSize) {
    for (int ditherType : {0, 1}) {
        SCOPED_TRACE("dither type " + std::to_string(ditherType));
        JobWorld w;
        w.driver.settings.DitherType = ditherType;
        // 40 x 10 source pixels printed three times as large; full black on the left 20 pixels
        // of the even rows, no ink anywhere else.
        const JobRun run = w.run({40, 10, 120, 28}, [](int s) {
            std::vector<std::uint8_t> k(40, 0);
            if (s % 2 == 0) std::fill(k.begin(), k.begin() + 20, 255);
            return blackRow(k);
        });
        ASSERT_FALSE(run.prepareFailed);
        // printRow returns true for an error, so 28 times false means that each output row
        // printed.
        EXPECT_EQ(run.rowResults, std::vector<bool>(28, false));

        ASSERT_EQ(w.spooler->documents.size(), 1u);
        const auto& doc = w.spooler->documents[0];
        EXPECT_EQ(doc.name, "Test job") << "the spooler document is opened with the job's title";
        EXPECT_TRUE(doc.ended);
        EXPECT_EQ(w.spooler->openConnections, 0);

        const DecodedDots decoded(run.bytes, run.order);
        EXPECT_EQ(decoded.layout.raster.width, 120);
        EXPECT_EQ(decoded.layout.raster.height, 28);
        ASSERT_EQ(decoded.layout.rowCount, 28);
        for (int r = 0; r < 28; ++r) {
            // Output row r shows source row 9 * r div 27; output pixel x source pixel 39 * x div 119.
            const int s = 9 * r / 27;
            // Pixel 61 takes source pixel 39 * 61 div 119 = 2379 div 119 = 19, still black; pixel
            // 62 takes 2418 div 119 = 20, the first white one. The black part is therefore 62
            // pixels wide, not three times 20. In the same way rows 0 to 2 show source row 0, row
            // 3 shows row 1 and row 27 shows row 9.
            const std::vector<int> expected = s % 2 == 0 ? range(0, 62) : std::vector<int>{};
            EXPECT_EQ(decoded.dots[0][static_cast<std::size_t>(r)], expected) << "row " << r;
        }
        for (int plane = 1; plane < 4; ++plane) EXPECT_EQ(decoded.count(plane), 0u) << "plane " << plane;

        EXPECT_EQ(w.driver.job.Status, 1);
        EXPECT_EQ(stage(w.driver), "Finalizing Printjob...");
        // Rows count from 0, so the last of the 28 is 27.
        EXPECT_EQ(w.driver.job.CurrentRow, 27);
        // Everything but the trailer was counted with the last row.
        EXPECT_GT(w.driver.job.BytesSent, static_cast<std::int32_t>(decoded.layout.dataBytes));
        EXPECT_LT(w.driver.job.BytesSent, static_cast<std::int32_t>(run.bytes.size()));
        // Finalising releases the engine and the separation tables, which is why run() copies the
        // plane order out before it finalises.
        EXPECT_EQ(w.driver.printJob.engine, nullptr);
        EXPECT_FALSE(w.driver.separation.tables.exist());
        EXPECT_EQ(w.ui->statusShown, 1);
        EXPECT_EQ(w.ui->statusHidden, 1);
    }
}

TEST(PrintJob, OutputPixelsTakeTheSourcePixelsOfTheGridWalk) {
    struct Case {
        int sourceWidth, outputWidth;
        std::vector<int> source;   // the source pixel of every output pixel
    };
    // Output pixel x takes source pixel (source width - 1) * x div (output width - 1), so the
    // first and last pixels of both rows meet: for 6 to 3 that is 5 * x div 2, which gives 0, 2,
    // 5. A single output pixel would make the divisor 0 and takes source pixel 0.
    const std::vector<Case> cases = {
        {2, 4, {0, 0, 0, 1}},
        {4, 7, {0, 0, 1, 1, 2, 2, 3}},
        {3, 3, {0, 1, 2}},
        {5, 1, {0}},
        {6, 3, {0, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceWidth) + " -> " + std::to_string(c.outputWidth));
        JobWorld w;
        // Source row s has black only at pixel s, so output row s shows where pixel s went.
        const JobRun run = w.run({c.sourceWidth, c.sourceWidth, c.outputWidth, c.sourceWidth}, [&](int s) {
            std::vector<std::uint8_t> k(static_cast<std::size_t>(c.sourceWidth), 0);
            k[static_cast<std::size_t>(s)] = 255;
            return blackRow(k);
        });
        const DecodedDots decoded(run.bytes, run.order);
        ASSERT_EQ(decoded.layout.rowCount, c.sourceWidth);
        for (int s = 0; s < c.sourceWidth; ++s) {
            // The table of the case is turned round: all output pixels that take source pixel s. A
            // source pixel that is skipped, such as 1, 3 and 4 in the case 6 to 3, must leave its
            // row empty.
            std::vector<int> expected;
            for (int x = 0; x < c.outputWidth; ++x)
                if (c.source[static_cast<std::size_t>(x)] == s) expected.push_back(x);
            EXPECT_EQ(decoded.dots[0][static_cast<std::size_t>(s)], expected) << "source pixel " << s;
        }
    }
}

// Tables whose channels 0, 1 and 2 name the grid indices of the cell.
void indexTables(separation::SeparationTables& tables) {
    // Each axis has 65 nodes, 0 to 64, so an index fits the byte of a table entry and can be read
    // back from a separated row.
    for (int i = 0; i < 65; ++i)
        for (int j = 0; j < 65; ++j)
            for (int k = 0; k < 65; ++k) {
                const std::size_t cell = separation::cellIndex(i, j, k);
                tables.table(0)[cell] = static_cast<std::uint8_t>(i);
                tables.table(1)[cell] = static_cast<std::uint8_t>(j);
                tables.table(2)[cell] = static_cast<std::uint8_t>(k);
                // Channel 3 gets the same value in every cell, as a mark that shows whether the
                // row came from these tables.
                tables.table(3)[cell] = 200;
            }
}

// With the index tables in place, the separated channels show which cell each pixel was looked up
// in, so axis order and carry can be read straight from the channel rows. No printer is opened,
// because data rows are separated without printing.
TEST(PrintJob, DataRowsWalkTheTableGridWithACarryOutsideColourMode2) {
    struct Case {
        int colourMode;
        std::vector<std::uint8_t> r0, r1, r2;
        std::vector<std::uint8_t> a, b, c;   // grid indices of the first, second and third axis
    };
    // In the first case red runs 252, 253, 253, 255: 252 gives 63 and carries 0, 253 gives 63 and
    // carries 1, 253 + 1 = 254 gives 63 and carries 2, and 255 + 2 = 257 gives 64. Green 2, 2, 2,
    // 2 alternates between sums 2 and 4, hence 0, 1, 0, 1. Without carry, as in colour mode 2, 253
    // and 254 both give 63 whatever came before them.
    const std::vector<Case> cases = {
        // Blue, green, red rows: red is the first axis, and each component carries its remainder.
        {1, {255, 255, 255, 255}, {2, 2, 2, 2}, {252, 253, 253, 255}, {63, 63, 63, 64}, {0, 1, 0, 1}, {64, 64, 64, 64}},
        {1, {0, 1, 3, 3}, {3, 3, 3, 3}, {251, 254, 254, 254}, {62, 64, 63, 64}, {0, 1, 1, 1}, {0, 0, 1, 0}},
        // L*, a*, b* rows in row order, without carry.
        {2, {2, 2, 2, 2}, {253, 254, 255, 4}, {0, 3, 4, 7}, {0, 0, 0, 0}, {63, 63, 64, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour mode " + std::to_string(c.colourMode));
        JobWorld w;
        w.driver.settings.Gma.method = 2;   // the plain tables, without asking
        ASSERT_FALSE(plugin::preparePrintJob(w.driver, 4, 2, 4, 2, c.colourMode, "walk"));
        ASSERT_TRUE(w.driver.separation.tables.exist());
        // This has to follow the preparation, which creates the tables that are overwritten here.
        indexTables(w.driver.separation.tables);
        const std::uint8_t tag[4] = {};
        // Row index -1 marks a data row: it is separated into channelRows and nothing is printed.
        ASSERT_FALSE(printRow(w.driver, c.r0.data(), c.r1.data(), c.r2.data(), tag, 4, -1));
        const auto& rows = w.driver.printJob.channelRows;
        EXPECT_EQ(std::vector<std::uint8_t>(rows.row(0), rows.row(0) + 4), c.a);
        EXPECT_EQ(std::vector<std::uint8_t>(rows.row(1), rows.row(1) + 4), c.b);
        EXPECT_EQ(std::vector<std::uint8_t>(rows.row(2), rows.row(2) + 4), c.c);
        EXPECT_EQ(std::vector<std::uint8_t>(rows.row(3), rows.row(3) + 4), std::vector<std::uint8_t>(4, 200));
        plugin::finalizePrintJob(w.driver);
    }
}

// A spot colour inserted after the first data rows: the rows after it print it.
TEST(PrintJob, ASpotColourBetweenRowsReachesTheNextRows) {
    JobWorld w;
    w.driver.settings.Gma.method = 2;
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 4, 2, 4, 2, 1, "spot"));
    indexTables(w.driver.separation.tables);
    // Blue, green, red 120, 80, 40: cell (10, 20, 30).
    const std::vector<std::uint8_t> blue(4, 120), green(4, 80), red(4, 40);
    const std::uint8_t tag[4] = {};
    const auto& rows = w.driver.printJob.channelRows;
    ASSERT_FALSE(printRow(w.driver, blue.data(), green.data(), red.data(), tag, 4, -1));
    EXPECT_EQ(rows.row(0)[0], 10);
    EXPECT_EQ(rows.row(3)[0], 200);

    // The colour is given in the order of the table axes, 40, 80, 120, while the data rows come
    // with blue first; both name the same cell.
    plugin::insertSpotColor(w.driver, {40, 80, 120, 0, 0, 0, 0});
    const auto& tables = std::as_const(w.driver.separation.tables);
    const std::size_t cell = separation::cellIndex(10, 20, 30);
    // If the entry were still 200, the comparison below would also pass with rows separated before
    // the insertion, so the test stops here.
    ASSERT_NE(tables.table(3)[cell], 200) << "the spot colour is in the tables";
    // The data are the same as in the first call; a result kept from that call would still show
    // the old channel values.
    ASSERT_FALSE(printRow(w.driver, blue.data(), green.data(), red.data(), tag, 4, -1));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rows.row(k)[3], tables.table(k)[cell]) << "channel " << k;
    plugin::finalizePrintJob(w.driver);
}

// Width 60 is printed as 60, so the thirds of the source stay 20 pixels wide on paper and the dots
// can be sorted by x / 20. Planes 0 to 3 are black, cyan, magenta and yellow.
TEST(PrintJob, AColourJobWithTheSampleProfilePrintsPaperBlackAndRed) {
    const std::filesystem::path profile =
        std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    // The profile is looked for in a folder beside the command line program; without it the colour
    // checks below would say nothing.
    ASSERT_TRUE(std::filesystem::is_regular_file(profile)) << profile;
    JobWorld w;
    w.driver.settings.ProfileName.assign(profile.string());
    // Blue, green, red rows: white, black and red thirds of 60 pixels.
    const JobRun run = w.run({60, 4, 60, 12, 1}, [](int) {
        DataRow row(60);
        for (int x = 0; x < 60; ++x) {
            const std::uint8_t v = x < 20 ? 255 : 0;
            row.r0[static_cast<std::size_t>(x)] = row.r1[static_cast<std::size_t>(x)] = v;
            // Red is 255 in the first and last thirds, blue and green only in the first: this
            // makes white, black, red from left to right.
            row.r2[static_cast<std::size_t>(x)] = x < 20 || x >= 40 ? 255 : 0;
        }
        return row;
    });
    ASSERT_FALSE(run.prepareFailed);
    EXPECT_TRUE(w.ui->messages.empty()) << w.ui->messages.front().text;
    const DecodedDots decoded(run.bytes, run.order);
    ASSERT_EQ(decoded.layout.rowCount, 12);
    // Dots per plane in each third, over all rows.
    std::array<std::array<int, 3>, 4> dots{};
    for (int plane = 0; plane < 4; ++plane)
        for (const auto& row : decoded.dots[static_cast<std::size_t>(plane)])
            for (int x : row) ++dots[static_cast<std::size_t>(plane)][static_cast<std::size_t>(x / 20)];
    // Each third has 20 * 12 = 240 pixels, so black needs more than 216 dots, magenta and yellow
    // more than 120, and the inks that red should hardly use stay below 60. Only the paper is held
    // to an exact count.
    const int pixels = 20 * 12;
    for (int plane = 0; plane < 4; ++plane)
        EXPECT_EQ(dots[static_cast<std::size_t>(plane)][0], 0) << "paper, plane " << plane;
    EXPECT_GT(dots[0][1], pixels * 9 / 10) << "black takes black ink";
    EXPECT_LT(dots[0][2], pixels / 4) << "red little of it";
    EXPECT_GT(dots[2][2], pixels / 2) << "red takes magenta";
    EXPECT_GT(dots[3][2], pixels / 2) << "and yellow";
    EXPECT_LT(dots[1][2], pixels / 4) << "and little cyan";
}

TEST(PrintJob, GridIndicesFollowTheCarryRule) {
    // s := byte + carry; index := s div 4 up to 251, 63 for 252 ... 254, 64 from 255;
    // carry := s mod 4 up to 254, else 0.
    const auto reference = [](const std::vector<std::uint8_t>& row, bool withCarry) {
        std::vector<std::uint8_t> out;
        int carry = 0;
        for (std::uint8_t b : row) {
            // The sum is an int because it can pass the byte range: 254 with a carry of 3 is 257
            // and must give 64, not wrap round to a small index.
            const int s = b + carry;
            out.push_back(static_cast<std::uint8_t>(s <= 251 ? s / 4 : s <= 254 ? 63 : 64));
            carry = withCarry ? (s <= 254 ? s % 4 : 0) : 0;
        }
        return out;
    };
    std::vector<std::uint8_t> row(4096);
    // A fixed seed makes the row the same on every run. The shift is done before the OR, so these
    // 4096 bytes lie in 240 ... 255, where the limits 251, 254 and 255 of the rule are crossed
    // again and again.
    std::uint32_t seed = 7;
    for (auto& b : row) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24 | 0xF0);   // mostly the top of the range
    }
    // Each byte value once, so that the plain division by 4 in the lower range is compared too.
    for (int v = 0; v < 256; ++v) row.push_back(static_cast<std::uint8_t>(v));
    for (bool withCarry : {false, true}) {
        std::vector<std::uint8_t> got(row.size());
        plugin::gridIndices(row.data(), static_cast<int>(row.size()), withCarry, got.data());
        EXPECT_EQ(got, reference(row, withCarry)) << "carry " << withCarry;
    }
    std::vector<std::uint8_t> got(4);
    // Twos sum to 2, 4, 2, 4 with the carry, which gives 0, 1, 0, 1; without it every index would
    // be 0.
    plugin::gridIndices(std::vector<std::uint8_t>(4, 2).data(), 4, true, got.data());
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    plugin::gridIndices(std::vector<std::uint8_t>(4, 255).data(), 4, true, got.data());
    EXPECT_EQ(got, (std::vector<std::uint8_t>(4, 64)));
}

// A host may ignore the failed preparation and make the rest of its calls. They have to report the
// error or do nothing, and no document may reach the spooler.
TEST(PrintJob, ImpossibleSizesFailThePreparationAndTheRowsThatFollow) {
    struct Case {
        int sw, sh, ow, oh;
    };
    // Zero and negative sizes on either side, and widths of 2097152, which are refused as too
    // large.
    for (const Case& c : std::vector<Case>{{0, 10, 10, 10},
                                           {10, 0, 10, 10},
                                           {0, 0, 0, 0},
                                           {-5, 10, 10, 10},
                                           {10, -5, 10, 10},
                                           {10, 10, 0, 10},
                                           {10, 10, -3, 10},
                                           {10, 10, 10, -1},
                                           {1 << 21, 10, 10, 10},
                                           {10, 10, 1 << 21, 10}}) {
        SCOPED_TRACE(std::to_string(c.sw) + " x " + std::to_string(c.sh) + " -> " + std::to_string(c.ow) + " x " +
                     std::to_string(c.oh));
        JobWorld w;
        // A good job first: a failed preparation must not leave its rows behind to be printed into.
        ASSERT_FALSE(plugin::preparePrintJob(w.driver, 64, 64, 64, 64, 5, "good"));
        EXPECT_TRUE(plugin::preparePrintJob(w.driver, c.sw, c.sh, c.ow, c.oh, 5, "bad"));
        // The arguments are recorded even though the preparation fails.
        EXPECT_EQ(w.driver.job.SourceWidth, c.sw) << "the job record holds the arguments";
        // No channels means that the rows of the good job are gone.
        EXPECT_EQ(w.driver.printJob.channelRows.channels(), 0);

        // The host carries on regardless.
        EXPECT_EQ(plugin::openPrinter(w.driver), 1);
        EXPECT_TRUE(plugin::startDoc(w.driver, "bad"));
        plugin::startPage(w.driver, 1);
        // As wide as the good job before, so this row would fit any buffers left over from it, and
        // printing into them would show as a result of false.
        const DataRow row(64, 255, 0, 0, 1);
        EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 64, -1));
        EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 64, 0));
        // These calls return nothing that is checked here; what counts is that they run through
        // without an engine to write to.
        plugin::startCut(w.driver);
        plugin::endCut(w.driver);
        plugin::printVector(w.driver, 1, 2.0, 3.0);
        plugin::endPage(w.driver);
        plugin::endDoc(w.driver);
        plugin::closePrinter(w.driver);
        plugin::finalizePrintJob(w.driver);
        EXPECT_TRUE(w.spooler->documents.empty());
    }
}

TEST(PrintJob, RowsWithoutAPreparedJobOrWithoutDataFailQuietly) {
    JobWorld w;
    const DataRow row(8, 255, 0, 0, 1);
    // Before any job.
    EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, -1));
    EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, 0));

    // Mode 1 separates through the tables and mode 5 takes ink amounts directly; both paths have
    // to check the row pointers.
    for (int mode : {1, 5}) {
        SCOPED_TRACE("colour mode " + std::to_string(mode));
        w.driver.settings.Gma.method = 2;
        ASSERT_FALSE(plugin::preparePrintJob(w.driver, 8, 4, 16, 4, mode, "rows"));
        ASSERT_EQ(plugin::openPrinter(w.driver), 0);
        plugin::startDoc(w.driver, "rows");
        plugin::startPage(w.driver, 1);
        // Missing rows.
        EXPECT_TRUE(printRow(w.driver, nullptr, nullptr, nullptr, nullptr, 8, -1));
        // One missing row is enough to refuse the data, even when the others are there.
        EXPECT_TRUE(printRow(w.driver, row.r0.data(), nullptr, row.r2.data(), row.r3.data(), 8, -1));
        // The lack of the fourth row, which holds the tags, is tested only in mode 5.
        if (mode == 5) {
            EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), nullptr, 8, -1));
        }
        // More pixels than the source row has: only its width is taken (the rows hold 8 more).
        EXPECT_FALSE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 1 << 30, -1));
        // A negative count is no error either, and must not be used as a length.
        EXPECT_FALSE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), -7, -1));
        // Entries 8 to 15 lie beyond the eight source pixels. The padding of the data rows is 255
        // as well, and in mode 5 full black separates to 0, so a copy that ran on past the source
        // width would have changed them from 255.
        const std::uint8_t* k = w.driver.printJob.channelRows.row(0);
        EXPECT_EQ(std::vector<std::uint8_t>(k + 8, k + 16), std::vector<std::uint8_t>(8, 255));
        // Output rows print, whatever the host passed before.
        EXPECT_FALSE(printRow(w.driver, nullptr, nullptr, nullptr, nullptr, 0, 0));
        plugin::endPage(w.driver);
        plugin::endDoc(w.driver);
        plugin::closePrinter(w.driver);
        plugin::finalizePrintJob(w.driver);
    }
    // And after the job is gone.
    EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, -1));
    EXPECT_TRUE(printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 8, 1));
}

TEST(PrintJob, AFailedWriteIsReportedAndTheDocumentStillEnds) {
    JobWorld w;
    w.spooler->failWriteAfter = 600;   // past the header, within the rows
    // Amount 128 is neither full nor empty, and 20 rows of 640 pixels give more data than the 600
    // bytes the spooler accepts.
    const JobRun run = w.run({640, 20, 640, 20}, [](int) { return blackRow(std::vector<std::uint8_t>(640, 128)); });
    ASSERT_FALSE(run.prepareFailed);
    // All 20 rows were handed over: the failure did not set Status to 1, which would have ended
    // the loop of run() early.
    ASSERT_EQ(run.rowResults.size(), 20u);
    // The results must be some times false and then true to the end; a single false after the
    // first true would mean that the error had been forgotten.
    const auto first = std::find(run.rowResults.begin(), run.rowResults.end(), true);
    ASSERT_NE(first, run.rowResults.end());
    EXPECT_NE(first, run.rowResults.begin()) << "the rows before the failure printed";
    EXPECT_TRUE(std::all_of(first, run.rowResults.end(), [](bool b) { return b; }))
        << "the error flag stays set for the rest of the job";
    // The refresh after the failure showed it at once.
    ASSERT_FALSE(w.ui->statusStates.empty());
    bool shown = false;
    // One state with both the flag and the text is enough, since the window is refreshed many
    // times in a job.
    for (const auto& s : w.ui->statusStates) shown |= s.errorShown && s.stage == "Print Error Detected!";
    EXPECT_TRUE(shown);
    ASSERT_EQ(w.spooler->documents.size(), 1u);
    EXPECT_TRUE(w.spooler->documents[0].ended);
    EXPECT_EQ(w.spooler->openConnections, 0);
    // Exactly the bytes the spooler accepted are counted, not those of the write that failed.
    EXPECT_EQ(w.driver.job.BytesSent, 600);
    EXPECT_EQ(w.ui->statusHidden, 1);
}

TEST(PrintJob, AHeaderThatCannotBeWrittenIsTheResultOfStartDoc) {
    JobWorld w;
    // Not even the first byte can be written, but opening the printer still works, so the error
    // first appears in startDoc.
    w.spooler->failWriteAfter = 0;
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 8, 8, 8, 8, 5, "header"));
    ASSERT_EQ(plugin::openPrinter(w.driver), 0);
    EXPECT_TRUE(plugin::startDoc(w.driver, "header"));
    // The document is not ended here; closing alone has to give the connection back.
    plugin::closePrinter(w.driver);
    plugin::finalizePrintJob(w.driver);
    EXPECT_EQ(w.spooler->openConnections, 0);
}

// Either code makes openPrinter return 1 and keeps the status window from being shown. They differ
// only in the message, which joins a fixed text and the spooler's own text for the code.
TEST(PrintJob, APrinterThatCannotBeOpenedSaysSoUnlessTheErrorIsTheSilentOne) {
    for (std::uint32_t code : {std::uint32_t{13}, plugin::kSilentOpenError}) {
        SCOPED_TRACE(code);
        JobWorld w;
        w.spooler->failOpen = code;
        ASSERT_FALSE(plugin::preparePrintJob(w.driver, 8, 8, 8, 8, 5, "open"));
        EXPECT_EQ(plugin::openPrinter(w.driver), 1);
        EXPECT_EQ(w.ui->statusShown, 0);
        if (code == plugin::kSilentOpenError) {
            EXPECT_TRUE(w.ui->messages.empty());
        } else {
            ASSERT_EQ(w.ui->messages.size(), 1u);
            EXPECT_EQ(w.ui->messages[0].text, "Cant Open Printer!\r\r" + w.spooler->errorText(code));
        }
        // A host closes and finalises after a failed opening too, so both calls are made without
        // an open printer.
        plugin::closePrinter(w.driver);
        plugin::finalizePrintJob(w.driver);
    }
}

TEST(PrintJob, DebugPrintModesSkipRowsOrTheirPrinting) {
    // Seen from outside the two modes are alike: every call reports success and the document has
    // no rows.
    for (int mode : {1, 2}) {
        SCOPED_TRACE("debug print mode " + std::to_string(mode));
        JobWorld w;
        w.driver.printJob.debugPrintMode = mode;
        std::vector<std::uint8_t> seen;
        const JobRun run = w.run({10, 100, 10, 100}, [&](int) {
            return blackRow(std::vector<std::uint8_t>(10, 255));
        });
        EXPECT_EQ(run.rowResults, std::vector<bool>(100, false));
        const DecodedDots decoded(run.bytes, run.order);
        EXPECT_EQ(decoded.layout.rowCount, 0) << "header and trailer only";
        // The count stays at 0 although the document has a header and a trailer.
        EXPECT_EQ(w.driver.job.BytesSent, 0);
    }
    // Mode 2 separates the data rows; the engine's row index never moves, so the preview
    // stays on the thumbnail row of the first data row (rows 200 x 1 div 100).
    JobWorld w;
    w.driver.printJob.debugPrintMode = 2;
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 10, 100, 10, 100, 5, "debug"));
    // No document is started, because this part only looks at the separated row and the preview.
    ASSERT_EQ(plugin::openPrinter(w.driver), 0);
    const DataRow row(10, 255, 0, 0, 1);
    for (int r = 0; r < 50; ++r) {
        // Each data row is followed by its output row, as in a real job; the second call is the
        // one that would move the engine on.
        printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 10, -1);
        printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 10, r);
    }
    // In the channel rows 0 stands for full ink, the reverse of the 255 that the host hands over.
    EXPECT_EQ(w.driver.printJob.channelRows.row(0)[0], 0) << "full black separated";
    EXPECT_EQ(w.driver.printJob.thumbnail.lastRow, 2);
    plugin::closePrinter(w.driver);
    plugin::finalizePrintJob(w.driver);
}

// Height 4 is printed as 4, so the callback runs once for each row. For s == 2 it runs after
// output row 1 and before row 2 is handed over, which puts the commands in the middle of the data.
TEST(PrintJob, CutsAndVectorsGoBetweenTheRows) {
    JobWorld w;
    const JobRun run = w.run({8, 4, 8, 4}, [&](int s) {
        if (s == 2) {
            plugin::startCut(w.driver);
            plugin::printVector(w.driver, 0, 1.5, 2.0);
            plugin::printVector(w.driver, 1, 3.0, 4.0);
            plugin::endCut(w.driver);
        }
        return blackRow(std::vector<std::uint8_t>(8, 255));
    });
    const DecodedDots decoded(run.bytes, run.order);
    EXPECT_EQ(decoded.layout.rowCount, 4);
    // Start and end of the cut count as one command each.
    EXPECT_EQ(decoded.layout.cutCommands, 2);
    EXPECT_EQ(decoded.layout.vectorCommands, 2);
}

// Loading works without a prepared job. The two GMA fields are set first, because loadProfile
// takes them over from the settings.
TEST(PrintJob, LoadingAndFreeingTheProfile) {
    JobWorld w;
    w.driver.settings.Gma.disabled = 1;
    w.driver.settings.Gma.method = 7;
    plugin::loadProfile(w.driver);
    EXPECT_TRUE(w.driver.separation.profileActive);
    EXPECT_EQ(w.driver.colour.gma.active.method, 7) << "the settings' GMA record is the active one";
    EXPECT_EQ(w.driver.colour.gma.active.disabled, 1);
    // Freeing clears the active flag again, so the pair can be called outside a job.
    plugin::freeProfile(w.driver);
    EXPECT_FALSE(w.driver.separation.profileActive);
}

// No finalising comes between the two preparations: the second one has to replace engine, preview
// and channel rows by itself.
TEST(PrintJob, ASecondPreparationReplacesTheFirstJob) {
    JobWorld w;
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 400, 100, 800, 200, 5, "first"));
    // The preview keeps the proportions of the page, here 210 wide and 200 * 210 div 800 = 52
    // high. The tall second job is limited by its height instead: 200 high and 100 * 200 div 400 =
    // 50 wide.
    EXPECT_EQ(w.driver.printJob.thumbnail.width(), 210);
    EXPECT_EQ(w.driver.printJob.thumbnail.height(), 52);
    const output::TPrintEngine* first = w.driver.printJob.engine.get();
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 100, 400, 100, 400, 5, "second"));
    EXPECT_NE(w.driver.printJob.engine.get(), nullptr);
    EXPECT_EQ(w.driver.printJob.thumbnail.width(), 50);
    EXPECT_EQ(w.driver.printJob.thumbnail.height(), 200);
    // Rows still sized for the first job would show here as a width other than 100.
    EXPECT_EQ(w.driver.printJob.channelRows.width(), 100);
    EXPECT_EQ(w.driver.printJob.engine->Row->Width, 100);
    (void)first;
    plugin::finalizePrintJob(w.driver);
    plugin::finalizePrintJob(w.driver);   // twice is harmless
    EXPECT_EQ(w.driver.printJob.engine, nullptr);
}

}  // namespace
}  // namespace quendra::test
