/*
 * Exercises the print engine against a fixture that supplies a recording spooler, screening
 * tables, settings and a message list. The early tests check the state left by construction and by
 * ink set, row and plane setup; the later ones open a document, pass rows or commands through the
 * engine and compare the bytes and write sizes the spooler recorded. Setup has an order: DotMode
 * is read when SetInkSet runs, SetInkSet settles the planes and depth handed to SetupRow, and
 * SetupPlanes needs the record that SetupRow makes. One test parses the written file to see which
 * plane went where.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "output/print_file_decoder.h"

namespace quendra::output {
namespace {

using test::EngineFixture;
using test::EngineJob;

// A std::string rather than a literal, so that expected output can be joined with + from its left
// end.
const std::string E = "\x1b";

TEST(PrintEngine, ConstructionValues) {
    EngineFixture f;
    // Both classes must start from the same values; the resolution further down is the one
    // expectation that depends on the class.
    for (const PrintEngineClass* cls : {&TPrintEngine_Generic::Class, &TPrintEngine_Multi::Class}) {
        TPrintEngine& e = f.make(*cls);
        EXPECT_EQ(&e.ClassType(), cls);
        EXPECT_FALSE(e.Error);
        EXPECT_EQ(e.BytesWritten, 0);
        EXPECT_EQ(e.ScreenRoutine, &separation::matrixKernel);
        EXPECT_EQ(e.DitherType, 1);
        EXPECT_EQ(e.IsOpen, 0);
        EXPECT_EQ(e.Row, nullptr);
        EXPECT_EQ(e.InkSetType, 0);
        EXPECT_EQ(e.Planes, 4);
        EXPECT_EQ(e.DotMode, 0);
        EXPECT_EQ(e.Reserved2, 4);
        EXPECT_EQ(e.BitsPerPixel, 1);
        EXPECT_EQ(e.OutputWidth, 0);
        const int dpi = cls == &TPrintEngine_Multi::Class ? 300 : 720;
        EXPECT_EQ(e.XResolution, dpi);
        EXPECT_EQ(e.YResolution, dpi);
    }
    EXPECT_EQ(TPrintEngine_Multi::Class.name, "TPrintEngine_Multi");
}

// The plane count comes from the ink set number, the depth from DotMode. Both are settled inside
// SetInkSet, so a DotMode assigned later has no effect on BitsPerPixel until SetInkSet runs again.
TEST(PrintEngine, InkSetGivesPlanesAndDotModeGivesDepth) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    const int planes[] = {4, 6, 6, 8, 8, 8};
    for (int set = 0; set < 6; ++set) {
        e.SetInkSet(set);
        EXPECT_EQ(e.Planes, planes[set]) << set;
        EXPECT_EQ(e.InkSetType, set);
    }
    e.SetInkSet(7);     // no plane layout: the count stays
    EXPECT_EQ(e.Planes, 8);
    EXPECT_EQ(e.InkSetType, 7);
    // Modes 3, 4 and 5 give 2 bits; the neighbours 2 and 6, and even -1, fall back to 1 bit
    // instead of being refused.
    for (int dot : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        e.DotMode = dot;
        e.SetInkSet(0);
        EXPECT_EQ(e.BitsPerPixel, dot >= 3 && dot <= 5 ? 2 : 1) << dot;
    }
}

TEST(PrintEngine, SetupRowAllocatesZeroedBuffers) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    e.SetupRow(6, 2, 100, true);
    ASSERT_NE(e.Row, nullptr);
    const RowRecord& r = *e.Row;
    EXPECT_EQ(r.Width, 100);
    EXPECT_EQ(r.PlaneCount, 6);
    EXPECT_EQ(r.Direction, 1);
    // 100 pixels at 2 bits are 25 bytes. PackBits adds one control byte per 128 literals at worst,
    // so the size is 25 * 128 / 127 + 1 = 25 + 1 = 26 in integer arithmetic.
    EXPECT_EQ(r.PackedSize, 25u * 128 / 127 + 1);
    for (std::size_t i = 0; i < 8; ++i) {
        if (i < 6) {
            EXPECT_EQ(r.Order[i], static_cast<int>(i));
            // 65536 is 1.0 in 16.16 fixed point, the cosine of 0 degrees: until angles are set, a
            // screen runs straight along the row.
            EXPECT_EQ(r.Screen[i].cosStep, 65536);
            ASSERT_NE(r.PlaneBuffer[i], nullptr);
            ASSERT_NE(r.ErrorRow[i], nullptr);
            // The buffers hold eight entries more than the 100 pixels, and this padding must be
            // zero as well.
            for (int x = 0; x < 108; ++x) {
                EXPECT_EQ(r.PlaneBuffer[i][x], 0);
                EXPECT_EQ(r.ErrorRow[i][x], 0);
            }
        } else {
            EXPECT_EQ(r.PlaneBuffer[i], nullptr);
        }
    }
    // A second setup may replace the record, so the checks from here on go through e.Row and no
    // longer through r. Without the last argument there are no error rows, and 12000 pixels at 1
    // bit give 1500 bytes, hence 1511 + 1 = 1512.
    e.SetupRow(4, 1, 12000, false);
    EXPECT_EQ(e.Row->ErrorRow[0], nullptr);
    EXPECT_EQ(e.Row->PackedSize, 1500u * 128 / 127 + 1);
    // The record has room for eight planes, so nine are refused, as is a negative width.
    EXPECT_THROW(e.SetupRow(9, 1, 10, false), std::invalid_argument);
    EXPECT_THROW(e.SetupRow(4, 1, -1, false), std::invalid_argument);
    e.FreeRow();
    EXPECT_EQ(e.Row, nullptr);
    // SetupPlanes writes its flags and order into the row record, so calling it after FreeRow is a
    // logic error.
    EXPECT_THROW(e.SetupPlanes(), std::logic_error);
}

// A plane's flag word is its role (8, 16 or 32) combined with the bits per pixel: plane 1 of ink
// set 2 at 2 bits gets 16 | 2 = 18. A plane without a role stays 0 and does not even get the
// depth. Order maps a send position to a plane, so in ink sets 3 and 4 position 4 holds plane 6.
TEST(PrintEngine, SetupPlanesFlagsAndOrderPerInkSet) {
    struct Case {
        int inkSet;
        std::array<int, 8> flags;   // without the bits per pixel
        std::array<int, 8> order;
    } cases[] = {
        {0, {8, 8, 8, 8, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1, {8, 8, 8, 8, 8, 8, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, {8, 16, 16, 8, 32, 32, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {3, {8, 16, 16, 8, 8, 8, 32, 32}, {0, 1, 2, 3, 6, 7, 4, 5}},
        {4, {8, 16, 16, 8, 32, 32, 32, 32}, {0, 1, 2, 3, 6, 7, 4, 5}},
        {5, {8, 8, 8, 8, 8, 8, 8, 8}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {7, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (int bits : {1, 2})
        for (const auto& c : cases) {
            EngineFixture f;
            TPrintEngine& e = f.make();
            e.DotMode = bits == 2 ? 4 : 0;
            e.SetInkSet(c.inkSet);
            // Eight planes are set up whatever the ink set uses, so that the planes beyond its own
            // count are seen to keep a flag of 0.
            e.SetupRow(8, e.BitsPerPixel, 16, false);
            e.SetupPlanes();
            for (std::size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(e.Row->Flags[i], c.flags[i] ? c.flags[i] | bits : 0) << c.inkSet << " plane " << i;
                EXPECT_EQ(e.Row->Order[i], c.order[i]) << c.inkSet << " position " << i;
            }
        }
}

TEST(PrintEngine, LevelTablesFollowDitherTypeAndSplitMultiplier) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    e.DotMode = 3;
    e.SetInkSet(4);   // 2 bits, three-way split: 3 main levels, 9 split levels
    e.SetDitherType(0);
    EXPECT_EQ(e.ScreenRoutine, &separation::errorDiffusionKernel);
    // SetDitherType's provisional split table has 2 x 3 levels; SetupPlanes makes it 3 x 3.
    EXPECT_EQ(f.screening.tables().splitLevels[0].level, 6);
    // The split tables depend on the ink set's multiplier, which SetupPlanes applies; it therefore
    // has to run after SetDitherType for the final 3 x 3 = 9 levels.
    e.SetupRow(8, 2, 16, true);
    e.SetupPlanes();
    EXPECT_EQ(f.screening.tables().mainLevels[0].level, 3);
    EXPECT_EQ(f.screening.tables().splitLevels[0].level, 9);
    // Plane bytes are inverted before screening: value 0 maps to the highest level and 255 to
    // level 0, no ink.
    EXPECT_EQ(f.screening.tables().mainLevels[255].level, 0);
    e.SetDitherType(2);
    EXPECT_EQ(e.ScreenRoutine, &separation::matrixKernel);
    EXPECT_EQ(e.DitherType, 2);
}

// Angles are held as cosine and sine steps in 16.16 fixed point. 45 degrees gives 0.70711 * 65536
// = 46341 for both; 30 degrees gives 56756 and 32768. Values below 0 count as 0, values above 90
// as 90, and NaN as 0.
TEST(PrintEngine, ScreenAnglesAreClampedAndRestartThePositions) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    e.SetScreenAngles(std::array<double, 8>{});   // no row record yet: nothing to set
    e.SetupRow(4, 1, 16, false);
    // A position left over from earlier rows; setting the angles must bring it back to 0, or the
    // new screen would start in the middle of the old one.
    e.Row->Screen[1].posA = 1234;
    e.SetScreenAngles(std::array<double, 8>{-10, 45, 120, 0, 90, 95, 30, std::nan("")});
    const std::pair<int, int> steps[] = {{65536, 0}, {46341, 46341}, {0, 65536}, {65536, 0},
                                         {0, 65536}, {0, 65536}, {56756, 32768}, {65536, 0}};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(e.Row->Screen[i].cosStep, steps[i].first) << i;
        EXPECT_EQ(e.Row->Screen[i].sinStep, steps[i].second) << i;
        EXPECT_EQ(e.Row->Screen[i].posA, 0u);
        EXPECT_EQ(e.Row->Screen[i].posB, 0u);
    }
}

// 255 means no ink in an unscreened plane. The row has ten pixels, so index 9 is the last one
// filled and index 10 is the first padding byte, which must keep its zero.
TEST(PrintEngine, ClearPlanesFillsTheRowButNotThePadding) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    e.SetupRow(4, 1, 10, false);
    e.ClearPlanes();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e.Row->PlaneBuffer[i][0], 255);
        EXPECT_EQ(e.Row->PlaneBuffer[i][9], 255);
        EXPECT_EQ(e.Row->PlaneBuffer[i][10], 0);
    }
}

// Ink set 7 has no plane layout, so its flags are 0 and the screening step passes over the planes.
// The generic engine screens in place, which is why unchanged bytes in PlaneBuffer prove that
// nothing ran.
TEST(PrintEngine, InkSetWithoutLayoutScreensNothing) {
    EngineFixture f;
    TPrintEngine& e = f.prepare({.inkSet = 7, .width = 20}, TPrintEngine_Generic::Class);
    EngineFixture::fillRow(e, 0, 4);
    // Taken as a copy, because the row is processed in the same buffer.
    const std::vector<std::uint8_t> before(e.Row->PlaneBuffer[0], e.Row->PlaneBuffer[0] + 20);
    EngineFixture::nextRow(e, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(e.Row->PlaneBuffer[0], e.Row->PlaneBuffer[0] + 20), before);
}

TEST(PrintEngine, OpenStartsARawDocumentWithOnePage) {
    EngineFixture f;
    TPrintEngine& e = f.make();
    // The first argument is an index into the printer list; -1, used further down, selects the
    // default printer, here entry 0.
    ASSERT_TRUE(e.Open(1, "Poster", "/tmp/poster.prn"));
    EXPECT_EQ(e.IsOpen, 1);
    EXPECT_FALSE(e.Error);
    EXPECT_EQ(e.PrinterDevice, f.spooler.printerList[1].device);
    ASSERT_EQ(f.spooler.documents.size(), 1u);
    EXPECT_EQ(f.spooler.documents[0].name, "Poster");
    EXPECT_EQ(f.spooler.documents[0].outputFile, "/tmp/poster.prn");
    EXPECT_EQ(f.spooler.documents[0].dataType, "RAW");
    EXPECT_EQ(f.spooler.documents[0].pagesStarted, 1);
    EXPECT_TRUE(e.Write("abc", 3));
    EXPECT_EQ(e.BytesWritten, 3);
    e.Close();
    EXPECT_EQ(e.IsOpen, 0);
    EXPECT_EQ(f.spooler.documents[0].pagesEnded, 1);
    EXPECT_TRUE(f.spooler.documents[0].ended);
    EXPECT_EQ(f.spooler.openConnections, 0);
    EXPECT_EQ(f.spooler.lastBytes(), "abc");

    // The default printer, and a print file without any printer at all.
    EXPECT_TRUE(e.Open(-1, "Default", ""));
    EXPECT_EQ(f.spooler.documents.back().device, f.spooler.printerList[0].device);
    e.Close();
    // With an empty list there is no default to fall back on, yet an output file name is enough
    // for Open to succeed.
    f.spooler.printerList.clear();
    EXPECT_TRUE(e.Open(-1, "File only", "/tmp/x.prn"));
    EXPECT_EQ(f.spooler.documents.back().outputFile, "/tmp/x.prn");
    e.Close();
}

// Whichever step fails, Open returns false and sets Error. A document that does not start is the
// one case here that also shows a message. The steps already taken are undone in turn, so no
// connection stays open, and a started document is ended when its page fails.
TEST(PrintEngine, OpenFailures) {
    {
        EngineFixture f;   // no such printer
        TPrintEngine& e = f.make();
        EXPECT_FALSE(e.Open(5, "Doc", ""));
        EXPECT_TRUE(e.Error);
        EXPECT_EQ(e.IsOpen, 0);
        EXPECT_TRUE(f.ui.messages.empty());
    }
    {
        EngineFixture f;
        f.spooler.failOpen = ENOENT;
        TPrintEngine& e = f.make();
        EXPECT_FALSE(e.Open(0, "Doc", ""));
        EXPECT_TRUE(e.Error);
        EXPECT_TRUE(f.ui.messages.empty());
    }
    {
        EngineFixture f;   // the document does not start: the code is shown with its meaning
        f.spooler.failStartDoc = 1234;
        TPrintEngine& e = f.make();
        EXPECT_FALSE(e.Open(0, "Doc", ""));
        EXPECT_TRUE(e.Error);
        ASSERT_EQ(f.ui.messages.size(), 1u);
        EXPECT_EQ(f.ui.messages[0].text, "1234: " + f.spooler.errorText(1234));
        EXPECT_EQ(f.spooler.openConnections, 0);
    }
    {
        EngineFixture f;   // the page does not start: the document is ended again
        f.spooler.failStartPage = EIO;
        TPrintEngine& e = f.make();
        EXPECT_FALSE(e.Open(0, "Doc", ""));
        EXPECT_TRUE(e.Error);
        EXPECT_TRUE(f.spooler.documents.at(0).ended);
        EXPECT_EQ(f.spooler.openConnections, 0);
        EXPECT_TRUE(f.ui.messages.empty());
    }
}

TEST(PrintEngine, FailedWritesSetErrorAndCountOnlyAcceptedBytes) {
    EngineFixture f;
    // The spooler takes five bytes, then fails a single time. The writes add up as 3, then 2 of 4,
    // then 1, which gives counts of 3, 5 and 6; Error stays set through the successful last write.
    f.spooler.failWriteAfter = 5;
    f.spooler.failWriteTimes = 1;
    TPrintEngine& e = f.make();
    ASSERT_TRUE(e.Open(0, "Doc", ""));
    EXPECT_TRUE(e.Write("abc", 3));
    EXPECT_FALSE(e.Write("defg", 4));   // 2 of 4 accepted
    EXPECT_TRUE(e.Error);
    EXPECT_EQ(e.BytesWritten, 5);
    EXPECT_TRUE(e.Write("h", 1));       // later writes are still attempted
    EXPECT_TRUE(e.Error);
    EXPECT_EQ(e.BytesWritten, 6);
    e.Close();
    EXPECT_FALSE(e.Write("i", 1));      // nothing open
    // A new Open clears the error.
    EXPECT_TRUE(e.Open(0, "Doc", ""));
    EXPECT_FALSE(e.Error);
    EXPECT_EQ(e.BytesWritten, 0);
}

// The write sizes matter as much as the bytes: a command split over two writes, or two commands
// merged into one, would give the same text but a different size list.
TEST(PrintEngineMulti, HeaderTrailerCutAndVectorAreOneWriteEach) {
    EngineFixture f;
    f.settings.Unidirectional = 1;
    f.settings.Passes = 6;
    TPrintEngine& e = f.make();
    e.OutputWidth = 3000;
    e.OutputHeight = 1500;
    e.YResolution = 600;
    ASSERT_TRUE(e.Open(0, "Doc", ""));
    e.StartDoc();
    e.StartPage();
    e.StartCut();
    // Coordinates are multiplied by 40 and swapped: 2.5 becomes the leading 100 and 10.0 the 400
    // after it. Operation 6 lifts the pen and moves, operation 2 draws with the pen down.
    e.Vector(6, 10.0f, 2.5f);
    e.Vector(2, 10.0f, 2.5f);
    e.EndCut();
    e.EndPage();
    e.EndDoc();
    e.Close();
    const RasterGeometry r{3000, 1500, 300, 600};
    const std::string header = headerCommands(r, true, 6);
    const std::string trailer = trailerCommands(r);
    EXPECT_NE(header.find(E + "*t5698r1p1V" + E + "*t5698r3p4V" + E + "*t300R"), std::string::npos);
    EXPECT_EQ(f.spooler.lastBytes(), header + E + "%0B!ST1;SP1;" + "PU;PA100,400;" + "PD100,400;" + E + "PG;" + trailer);
    // Six writes: header, start of cut (13 bytes), the two vectors (13 and 10), end of cut (4) and
    // trailer. StartPage and EndPage add none of their own.
    EXPECT_EQ(f.spooler.documents[0].writes,
              (std::vector<std::size_t>{header.size(), 13, 13, 10, 4, trailer.size()}));
}

// A cleared row screens to level 0 everywhere, and trailing zeros are trimmed before packing. The
// transfer is therefore a few bytes long even though the row is 500 pixels wide.
TEST(PrintEngineMulti, BlankRowSendsOneShortTransferPerPlane) {
    for (int bits : {1, 2}) {
        EngineFixture f;
        TPrintEngine& e = f.prepare({.dotMode = bits == 2 ? 5 : 0, .width = 500});
        ASSERT_TRUE(e.Open(0, "Doc", ""));
        e.ClearPlanes();
        EngineFixture::nextRow(e, 0);
        // A PackBits literal: control byte n announces n + 1 data bytes, so 01 precedes two zeros
        // and 02 three. The explicit lengths keep the zero bytes, which would otherwise end the
        // string.
        const std::string blank = bits == 2 ? std::string("\x02\0\0\0", 4) : std::string("\x01\0\0", 3);
        const std::string n = std::to_string(blank.size());
        EXPECT_EQ(f.spooler.lastBytes(), E + "*b" + n + "V" + blank + E + "*b" + n + "V" + blank + E + "*b" + n + "V" +
                                             blank + E + "*b" + n + "W" + blank);
        // Command and data go out as separate writes, two for each of the four planes.
        EXPECT_EQ(f.spooler.documents[0].writes.size(), 8u);
    }
}

// Ink sets 3 and 4 send their planes in the order 0, 1, 2, 3, 6, 7, 4, 5: plane p gets a
// single dot at pixel 8 × (p + 2), and the decoded file shows where each plane went.
TEST(PrintEngineMulti, EightPlaneSetsSendLightInksBeforeTheirPartners) {
    for (int set : {3, 4, 5}) {
        EngineFixture f;
        TPrintEngine& e = f.prepare({.inkSet = set, .width = 80, .height = 1});
        ASSERT_TRUE(e.Open(0, "Doc", ""));
        e.StartDoc();
        // Level numbers put in directly: nothing screened, nothing split (the order stays).
        e.Row->Flags.fill(0);
        e.InkSetType = 7;
        // The dots fall on pixels 16, 24 and so on up to 72, all inside the 80-pixel row and each
        // in a packed byte of its own.
        for (std::size_t p = 0; p < 8; ++p) e.Row->PlaneBuffer[p][8 * (p + 2)] = 1;
        EngineFixture::nextRow(e, 0);
        e.EndDoc();
        e.Close();
        const std::string bytes = f.spooler.lastBytes();
        const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
        const auto layout = parsePrintFile(file);
        ASSERT_EQ(layout.planeCount, 8);
        PrintFileRows rows(layout, file);
        std::vector<int> sent;
        for (int position = 0; position < 8; ++position) {
            auto lv = rows.levels(0, position);
            // Undoes the placement: a dot found at pixel 64 gives 64 / 8 - 2 = plane 6.
            sent.push_back(static_cast<int>(std::find(lv.begin(), lv.end(), 1) - lv.begin()) / 8 - 2);
        }
        const std::vector<int> expected = set == 5 ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}
                                                   : std::vector<int>{0, 1, 2, 3, 6, 7, 4, 5};
        EXPECT_EQ(sent, expected) << set;
    }
}

}  // namespace
}  // namespace quendra::output
