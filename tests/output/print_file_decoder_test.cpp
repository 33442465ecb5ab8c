/*
 * Checks the print file decoder and the report built on it, with files made from known levels so
 * that each result has an independent answer. Good files must give back their levels, header
 * fields and command counts; damaged ones must end in a DecodeError that names a byte offset. The
 * report tests go on to coverage, ink set detection, pictures and the text and JSON summaries.
 * Parsing yields a layout that records where the transfers lie, and PrintFileRows needs that
 * layout together with the same file bytes to unpack levels.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "output/print_file_decoder_report.h"
#include "print_file_builder.h"

namespace quendra::output {
namespace {

using test::bytesOf;
using test::printFile;
using test::randomRaster;

// Compares by send position, the order in which the raster holds its planes. The ASSERT lines
// leave this helper but not the calling test, which carries on with its next step.
void expectSameLevels(const test::Raster& r, const std::string& file, const PrintFileLayout& layout) {
    auto bytes = bytesOf(file);
    PrintFileRows rows(layout, bytes);
    ASSERT_EQ(layout.rowCount, static_cast<int>(r.rows.size()));
    for (int y = 0; y < layout.rowCount; ++y)
        for (int p = 0; p < layout.planeCount; ++p) {
            auto lv = rows.levels(y, p);
            ASSERT_EQ(std::vector<std::uint8_t>(lv.begin(), lv.end()), r.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(p)])
                << "row " << y << " plane " << p;
        }
}

TEST(PrintFileDecoder, ReadsBackEveryDotAtBothDepths) {
    for (int bits : {1, 2})
        for (int planes : {4, 6, 8}) {
            // 203 pixels end inside a byte at both depths: 25 bytes and 3 bits at 1 bit per pixel,
            // 50 bytes and 6 bits at 2. The seed differs per combination but is fixed, so a
            // failure can be repeated.
            auto r = randomRaster(203, 9, planes, bits, static_cast<unsigned>(bits * 10 + planes));
            const std::string file = printFile(r);
            const auto layout = parsePrintFile(bytesOf(file));
            EXPECT_EQ(layout.raster.width, 203);
            EXPECT_EQ(layout.raster.height, 9);
            EXPECT_EQ(layout.planeCount, planes);
            EXPECT_EQ(layout.bitsPerPixel, bits);
            EXPECT_TRUE(layout.bitsDetected);
            EXPECT_EQ(layout.fileBytes, file.size());
            expectSameLevels(r, file, layout);
        }
}

TEST(PrintFileDecoder, HeaderFields) {
    auto r = randomRaster(3000, 3, 4, 1, 1);
    // The rows were made first and are kept; the new geometry has the same width and height, so
    // header and body still agree.
    r.geometry = {3000, 3, 300, 600};
    r.unidirectional = true;
    r.passes = 8;
    const auto layout = parsePrintFile(bytesOf(printFile(r)));
    EXPECT_EQ(layout.raster.xResolution, 300);
    EXPECT_EQ(layout.raster.yResolution, 600);
    EXPECT_TRUE(layout.unidirectional);
    EXPECT_EQ(layout.passCode, 5);
    EXPECT_EQ(layout.passes, 8);
    // Plot units are 1016 to the inch, so 3000 pixels at 300 dpi give 3000 * 1016 / 300 = 10160.
    // The length is cut to a whole number: 3 * 1016 / 600 = 5.
    EXPECT_EQ(layout.plotWidth, 10160);
    EXPECT_EQ(layout.plotLength, 3 * 1016 / 600);

    // Seven passes have no code of their own; the header then carries 0, and the decoder reports 0
    // passes instead of guessing a number.
    r.passes = 7;
    r.geometry.yResolution = 300;
    const auto other = parsePrintFile(bytesOf(printFile(r)));
    EXPECT_EQ(other.passCode, 0);
    EXPECT_EQ(other.passes, 0);
    EXPECT_EQ(other.raster.yResolution, 300);
}

TEST(PrintFileDecoder, CutAndVectorCommandsBetweenRows) {
    auto r = randomRaster(50, 2, 4, 1, 3);
    std::string body;
    for (std::size_t y = 0; y < r.rows.size(); ++y) {
        test::Raster one = r;
        // Written one row at a time so that a cut sequence can go between rows 0 and 1, while the
        // header still announces both rows.
        one.rows = {r.rows[y]};
        body += test::rowsOf(one);
        if (y == 0) body += std::string(kStartCutCommand) + "PU;PA100,400;PD-3,0;" + std::string(kEndCutCommand);
    }
    const std::string file = headerCommands(r.geometry, false, 4) + body + trailerCommands(r.geometry);
    const auto layout = parsePrintFile(bytesOf(file));
    // Start and end of the cut count as two commands. The pen-up move PU;PA counts as one vector,
    // as does PD, whose negative coordinate must be accepted.
    EXPECT_EQ(layout.cutCommands, 2);
    EXPECT_EQ(layout.vectorCommands, 2);
    expectSameLevels(r, file, layout);
}

// Where each malformed file fails and what it names.
TEST(PrintFileDecoder, MalformedFilesNameTheOffsetAndWhatWasExpected) {
    auto r = randomRaster(40, 3, 4, 1, 5);
    const std::string good = printFile(r);
    // The file is also kept in its three parts, so that the expected offsets follow from their
    // sizes and stay right when a command string changes length.
    const std::string header = headerCommands(r.geometry, false, 4);
    const std::string trailer = trailerCommands(r.geometry);
    const std::string rows = test::rowsOf(r);
    test::Raster oneRow = r;
    oneRow.rows.resize(1);
    // The offset points at the value that is wrong, not at the start of its command. For the plot
    // width, 40 * 1016 / 300 = 135 is expected and the error lies just after the comma. In the
    // truncated file the first plane is blank: its command takes 5 bytes and announces 3, of which
    // one is left, so the error names header size + 5, where the data begins.
    struct Case {
        std::string name, file;
        std::size_t offset;
        std::string expected;
    } cases[] = {
        {"empty", "", 0, "not a print file"},
        {"foreign", "%PDF-1.4\n", 0, "not a print file"},
        {"plot width", [&] { auto s = good; s.replace(s.find("PS10,135;"), 9, "PS10,999;"); return s; }(),
         header.find(",") + 1, "135 (the plot width of 40 pixels at 300 dpi)"},
        {"wrong trailer size", header + rows + [&] { auto t = trailer; t.replace(t.find("SC0,40"), 6, "SC0,41"); return t; }(),
         header.size() + rows.size() + trailer.find("SC0,") + 4, "40 (the raster width of the header)"},
        {"garbage after the trailer", good + "x", good.size(), "the end of the file"},
        {"truncated data", good.substr(0, header.size() + 6), header.size() + 5, "truncated"},
        {"no trailer", header + rows, header.size() + rows.size(), "the file ends here"},
        {"row ends early", header + test::rowsOf(oneRow) + "\x1b*b3W" + std::string("\x01\x00\x00", 3) + trailer,
         header.size() + test::rowsOf(oneRow).size() + 4, "\"V\": row 1 has 4 planes and this is plane 0"},
        {"two equal bytes as a repeat run", header + "\x1b*b2W" + std::string("\xff\x00", 2) + trailer, header.size() + 5,
         "PackBits runs as the driver writes them"},
        {"run past the end", header + "\x1b*b2W" + std::string("\x05\x00", 2) + trailer, header.size() + 5, "PackBits data"},
        {"unknown command", header + "\x1b*b2V" + std::string("\x01\x00", 2) + "junk", header.size() + 7,
         "transfer ESC \"*b\" of plane 1"},
        {"leading zero", [&] { auto s = good; s.replace(s.find("\x1b*r40S"), 6, "\x1b*r040S"); return s; }(),
         header.find("\x1b*r40S") + 3, "without leading zeros"},
    };
    for (const auto& c : cases) {
        try {
            parsePrintFile(bytesOf(c.file));
            // Reached when parsing succeeds, which is a failure for every case in the table.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.offset(), c.offset) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("at byte " + std::to_string(c.offset)), std::string::npos);
        }
    }
}

TEST(PrintFileDecoder, EveryTruncationAndByteFlipIsADecodeError) {
    auto r = randomRaster(30, 4, 6, 2, 9);
    const auto good = bytesOf(printFile(r));
    // Starts with the empty file and stops one byte short of the whole, so even a missing last
    // byte of the trailer has to be noticed.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_THROW(parsePrintFile(cut), DecodeError) << n;
    }
    std::mt19937 rng(2);
    // A changed byte can still leave a readable file, such as one with a different dot, so a
    // report and a DecodeError are both accepted. Any other exception type escapes the loop and
    // fails the test. The fixed seed makes the 2000 trials repeatable.
    for (int trial = 0; trial < 2000; ++trial) {
        auto bad = good;
        bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
        try {
            auto rep = inspectPrintFile(bad);
            EXPECT_EQ(rep.coverage.size(), static_cast<std::size_t>(rep.layout.planeCount));
        } catch (const DecodeError&) {
        }
    }
}

TEST(PrintFileDecoder, AmbiguousDepthIsAssumedOrGiven) {
    // Four-pixel rows never show their depth.
    test::Raster r;
    r.geometry = {4, 1, 300, 300};
    // Four pixels fit into one byte at 1 bit and at 2 bits, so the length of the data does not
    // tell the depths apart.
    r.rows = {{{1, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}}};
    const auto file = bytesOf(printFile(r));
    const auto assumed = parsePrintFile(file);
    // Without evidence the decoder falls back to 1 bit and says so through bitsDetected; a caller
    // who knows better passes the depth, as below.
    EXPECT_EQ(assumed.bitsPerPixel, 1);
    EXPECT_FALSE(assumed.bitsDetected);
    const auto given = parsePrintFile(file, {2});
    EXPECT_EQ(given.bitsPerPixel, 2);
    PrintFileRows rows(given, file);
    auto lv = rows.levels(0, 0);   // 1011 0000 read as 2-bit pixels: 2, 3, 0, 0
    EXPECT_EQ(std::vector<std::uint8_t>(lv.begin(), lv.end()), (std::vector<std::uint8_t>{2, 3, 0, 0}));
}

TEST(PrintFileReport, CoverageInksAndPictures) {
    // Ink set 2 (light inks split from cyan and magenta): cyan and light cyan never share a pixel.
    test::Raster r;
    r.geometry = {4500, 4, 300, 300};
    r.bits = 2;
    const std::size_t w = 4500;
    for (int y = 0; y < 4; ++y) {
        std::vector<std::vector<std::uint8_t>> row(6, std::vector<std::uint8_t>(w, 0));
        for (std::size_t x = 0; x < w; ++x) {
            row[0][x] = x < w / 2 ? 3 : 0;            // black: left half full
            row[1][x] = x % 2 ? 3 : 0;                // cyan on odd pixels
            row[4][x] = x % 2 ? 0 : 1;                // light cyan on even ones
        }
        r.rows.push_back(row);
    }
    // Coverage weighs levels, not just dots: cyan has level 3 of 3 on half the pixels, 50 %, while
    // light cyan has level 1 of 3 on the other half, 50 / 3 = 16.67 %.
    const auto file = bytesOf(printFile(r));
    const auto rep = inspectPrintFile(file);
    EXPECT_EQ(rep.inkSet, 2);
    EXPECT_TRUE(rep.inkSetDetected);
    ASSERT_EQ(rep.inks.size(), 6u);
    EXPECT_EQ(rep.inks[4].name, "Lc");
    EXPECT_NEAR(rep.coverage[0], 50.0, 1e-9);
    EXPECT_NEAR(rep.coverage[1], 50.0, 1e-9);
    EXPECT_NEAR(rep.coverage[4], 100.0 / 6, 1e-9);
    EXPECT_EQ(rep.coverage[2], 0.0);

    // A picture pixel stands for 3 x 3 raster pixels, so 4500 columns become 1500. The 4 rows
    // become 2, rounded up, and the second has a single raster row behind it.
    EXPECT_EQ(rep.scale, 3);
    EXPECT_EQ(rep.composite.width(), 1500);
    EXPECT_EQ(rep.composite.height(), 2);
    ASSERT_EQ(rep.planes.size(), 6u);
    // Right of the black half only cyan and light cyan: much less red than green and blue.
    const std::uint8_t* right = rep.composite.scanLine(0) + 3 * 1400;
    // Pixels are stored blue, green, red, so index 2 is the red that cyan ink takes away. Column
    // 1400 stands for raster column 4200, well past the black half that ends at 2250.
    EXPECT_LT(right[2] + 60, right[1]);
    EXPECT_LT(right[2] + 60, right[0]);
    const std::uint8_t* left = rep.composite.scanLine(0) + 3 * 10;
    EXPECT_LT(left[0] + left[1] + left[2], 3 * 40);
    EXPECT_EQ(rep.planes[2].scanLine(1)[0], 255);    // magenta: paper white
    // Fully black although picture row 1 is incomplete: the missing raster rows must not count as
    // white paper.
    EXPECT_EQ(rep.planes[0].scanLine(1)[0], 0);      // black: full

    // The quote in the file name has to come out escaped, or the JSON would be broken.
    const std::string json = summaryJson(rep, "a\"b.prn");
    EXPECT_NE(json.find("\"file\": \"a\\\"b.prn\""), std::string::npos);
    EXPECT_NE(json.find("\"bitsPerPixel\": 2"), std::string::npos);
    EXPECT_NE(json.find("{\"position\": 4, \"plane\": 4, \"ink\": \"Lc\", \"percent\": 16.67}"), std::string::npos);
    const std::string text = summaryText(rep, "x.prn");
    EXPECT_NE(text.find("Raster:      4500 x 4 pixels"), std::string::npos);
    EXPECT_NE(text.find("Direction:   bidirectional"), std::string::npos);
    EXPECT_NE(text.find("Lc 16.67 %"), std::string::npos);
}

// Two faults are planted far apart, so with several threads the later one may well be found first.
// The error must still be the one with the lower offset, as a single thread would report it.
TEST(PrintFileDecoder, TheFirstFaultOfTheFileIsReportedOnAnyNumberOfThreads) {
    // Many rows, checked in parts side by side: a blank plane row (a literal of two zero
    // bytes) made a repeat run that leaves a control byte without data, in an early and in
    // a late part.
    auto r = randomRaster(64, 400, 4, 1, 11);
    auto file = bytesOf(printFile(r));
    const auto layout = parsePrintFile(file);
    auto blankFrom = [&](std::size_t from) {
        for (std::size_t i = from; i < layout.transfers.size(); ++i) {
            const PlaneTransfer& t = layout.transfers[i];
            if (t.size == 3 && file[t.offset] == 1 && file[t.offset + 1] == 0 && file[t.offset + 2] == 0)
                return t.offset;
        }
        throw std::logic_error("no blank row");
    };
    // 400 rows of 4 planes make 1600 transfers. In each row one plane is blank, the one where (row
    // + plane) % 4 is 0: searching from 300 (row 75, plane 0) stops at 301, from 1400 at 1402.
    const std::size_t early = blankFrom(300), late = blankFrom(1400);
    // As a control byte, 0xFE repeats the next byte 257 - 254 = 3 times and uses up two of the
    // three bytes. The last zero then announces one literal with nothing behind it. The file keeps
    // its length, so the offsets in the layout still hold.
    file[late] = 0xFE;
    file[early] = 0xFE;
    for (int threads : {1, 3, 8}) {
        try {
            parsePrintFile(file, {0, threads});
            ADD_FAILURE() << threads << " threads: no error";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.offset(), early) << threads << " threads";
        }
    }
}

TEST(PrintFileReport, CoverageAndInkSetAgreeWithTheLevelsOnAnyNumberOfThreads) {
    // Widths that end inside a byte, rows that end early, many parts of rows.
    for (const int bits : {1, 2})
        for (const int width : {37, 1003}) {
            auto r = randomRaster(width, 150, 6, bits, 7u + static_cast<unsigned>(width));
            const auto file = bytesOf(printFile(r));
            std::vector<double> expected(6, 0.0);
            for (const auto& row : r.rows)
                for (std::size_t p = 0; p < 6; ++p)
                    for (std::uint8_t level : row[p]) expected[p] += level;
            // The sum of levels divided by the largest possible sum, which is 3 or 1 times width
            // times 150 rows, in percent. Computed from the raster, it does not depend on the
            // decoder's own counting.
            for (double& e : expected) e *= 100.0 / ((bits == 2 ? 3.0 : 1.0) * width * 150);
            for (const int threads : {1, 8}) {
                InspectOptions options;
                options.decode = {bits, threads};
                // The depth is given here, so the comparison tests the counting and not the depth
                // detection.
                options.pictures = false;
                const auto rep = inspectPrintFile(file, options);
                SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width) + ", " +
                             std::to_string(threads) + " threads");
                ASSERT_EQ(rep.coverage.size(), 6u);
                for (std::size_t p = 0; p < 6; ++p) EXPECT_NEAR(rep.coverage[p], expected[p], 1e-9) << p;
                EXPECT_EQ(rep.inkSet, 1);   // random dots: light and dark inks share pixels
            }
        }
    // Light inks on the pixels their dark inks leave free: ink set 2, at both depths.
    for (const int bits : {1, 2}) {
        test::Raster r;
        r.geometry = {203, 2, 300, 300};
        r.bits = bits;
        for (int y = 0; y < 2; ++y) {
            std::vector<std::vector<std::uint8_t>> row(6, std::vector<std::uint8_t>(203, 0));
            for (std::size_t x = 0; x < 203; ++x) {
                row[1][x] = x % 2 ? 1 : 0;
                row[4][x] = x % 2 ? 0 : 1;
                // Magenta takes every third pixel and light magenta the two others, so this pair
                // is disjoint just as cyan and light cyan are. Disjoint light and dark planes are
                // what marks ink set 2; shared pixels gave 1 above.
                row[2][x] = x % 3 ? 0 : 1;
                row[5][x] = x % 3 ? 1 : 0;
            }
            r.rows.push_back(row);
        }
        EXPECT_EQ(inspectPrintFile(bytesOf(printFile(r)), {{bits}, -1, false}).inkSet, 2) << bits << " bits";
    }
}

TEST(PrintFileReport, EightPlaneInkSetsNameTheirTransfers) {
    // Transfers of ink sets 3 and 4 come in the order 0, 1, 2, 3, 6, 7, 4, 5.
    auto names = [](int set) {
        // Joins ink name and plane number in send order, so Lc6 as the fifth entry of sets 3 and 4
        // says that plane 6 is sent at position 4.
        std::string s;
        for (auto& ink : planeInks(set, 8)) s += ink.name + std::to_string(ink.plane) + " ";
        return s;
    };
    EXPECT_EQ(names(3), "K0 C1 M2 Y3 Lc6 Lm7 O4 G5 ");
    EXPECT_EQ(names(4), "K0 C1 M2 Y3 Lc6 Lm7 Mc4 Mm5 ");
    EXPECT_EQ(names(5), "K0 C1 M2 Y3 O4 G5 R6 B7 ");
    // Ink set 2 has six planes; a count that does not fit the set yields an empty list, not a
    // partial one.
    EXPECT_TRUE(planeInks(2, 8).empty());
}

}  // namespace
}  // namespace quendra::output
