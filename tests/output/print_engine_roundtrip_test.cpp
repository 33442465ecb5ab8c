// Rows screened, packed and written by the engine come back from the decoder with
// the same dots, for every ink set and dot mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "engine_fixture.h"
#include "output/print_file_decoder.h"
#include "platform/bitmap.h"
#include "model/ink_tables.h"
#include "support/test_support.h"

namespace quendra::output {
namespace {

using test::EngineFixture;
using test::EngineJob;

using Levels = std::vector<std::vector<std::vector<std::uint8_t>>>;   // [row][plane][x]

// The generic engine screens exactly as the Multi engine does but leaves the level
// numbers in its buffers: run both from identical states on identical rows.
struct RoundTrip {
    // Each engine has its own screening state. Sharing one would let the first engine's row change
    // the state that the second one starts from.
    EngineFixture reference, printer;
    Levels levels;
    std::string bytes;
    std::array<std::int32_t, 8> order{};

    // Prints the same job on both engines and keeps the reference's levels, the printer's bytes
    // and its plane order. The calls that touch screening go to both engines in the same sequence;
    // a call given to one alone would let their states drift apart.
    explicit RoundTrip(EngineJob job) {
        // Both engines are forced to the depth of the dot mode, since the generic one would not
        // take it over by itself.
        job.bits = plugin::bitsPerPixel(job.dotMode);
        TPrintEngine& a = reference.prepare(job, TPrintEngine_Generic::Class);
        TPrintEngine& b = printer.prepare(job);
        EXPECT_EQ(a.BitsPerPixel, b.BitsPerPixel);
        // Just the printing engine gets a document; the reference is read from its buffers and
        // never opened.
        EXPECT_TRUE(b.Open(0, "Round trip", ""));
        b.StartDoc();
        for (TPrintEngine* e : {&a, &b}) {
            e->SetScreenAngles(job.angles);   // the page start
            e->StartPage();
        }
        const int channels = test::channelsOf(job.inkSet);
        for (int y = 0; y < job.height; ++y) {
            EngineFixture::fillRow(a, y, channels);
            EngineFixture::fillRow(b, y, channels);
            EngineFixture::nextRow(a, y);
            EngineFixture::nextRow(b, y);
            levels.emplace_back();
            for (int p = 0; p < a.Row->PlaneCount; ++p) {
                // Read after PrintRow, when the buffer holds levels instead of ink values, and
                // before the next fillRow clears it. Copying job.width bytes leaves the padding
                // out.
                const std::uint8_t* buf = a.Row->PlaneBuffer[static_cast<std::size_t>(p)];
                levels.back().emplace_back(buf, buf + job.width);
            }
        }
        b.EndPage();
        b.EndDoc();
        b.Close();
        // Says which plane was sent at each position of a row, which is needed to match decoded
        // rows with the levels stored by plane.
        order = b.Row->Order;
        // Taken after Close, so that the trailer is included.
        bytes = printer.spooler.lastBytes();
    }
};

// Runs all 36 combinations. The dither type follows from the sum of both indices, so each of the
// four types meets several ink sets and dot modes without multiplying the number of runs.
TEST(PrintEngineRoundTrip, EveryInkSetAndDotModeDecodesToTheSameDots) {
    for (int inkSet = 0; inkSet <= 5; ++inkSet)
        for (int dotMode = 0; dotMode <= 5; ++dotMode) {
            SCOPED_TRACE("ink set " + std::to_string(inkSet) + ", dot mode " + std::to_string(dotMode));
            const int ditherType = (inkSet + dotMode) % 4;   // error diffusion and three matrices
            RoundTrip t({.inkSet = inkSet, .dotMode = dotMode, .ditherType = ditherType, .width = 301, .height = 12});
            // Header and trailer do not depend on the ink set or the dot mode.
            const RasterGeometry raster{301, 12, 300, 300};
            // Built from the same geometry, direction flag and 4 passes that the fixture sets up;
            // both ends are compared before the rows between them are decoded.
            const std::string header = headerCommands(raster, false, 4), trailer = trailerCommands(raster);
            ASSERT_EQ(t.bytes.substr(0, header.size()), header);
            ASSERT_EQ(t.bytes.substr(t.bytes.size() - trailer.size()), trailer);
            const std::vector<std::uint8_t> file(t.bytes.begin(), t.bytes.end());
            const PrintFileLayout layout = parsePrintFile(file);
            // These counts end the test when wrong, because the loops below use them to index the
            // plane order and the stored levels.
            ASSERT_EQ(layout.planeCount, plugin::printerPlanes(inkSet));
            ASSERT_EQ(layout.rowCount, 12);
            ASSERT_EQ(layout.bitsPerPixel, plugin::bitsPerPixel(dotMode));
            EXPECT_EQ(layout.raster.width, 301);
            EXPECT_EQ(layout.passes, 4);

            PrintFileRows rows(layout, file);
            std::size_t dots = 0;
            for (int y = 0; y < layout.rowCount; ++y)
                for (int position = 0; position < layout.planeCount; ++position) {
                    // The file stores planes by position while the levels are stored by plane, so
                    // the index is translated first.
                    const auto plane = static_cast<std::size_t>(t.order[static_cast<std::size_t>(position)]);
                    auto lv = rows.levels(y, position);
                    const auto& expected = t.levels[static_cast<std::size_t>(y)][plane];
                    ASSERT_EQ(std::vector<std::uint8_t>(lv.begin(), lv.end()), expected)
                        << "row " << y << ", position " << position << " (plane " << plane << ")";
                    // Counts the dots so that a job of blank rows, which would match trivially,
                    // fails the check after the loop.
                    for (auto v : expected) dots += v != 0;
                }
            EXPECT_GT(dots, 0u);
        }
}

struct CliRun {
    int status;
    std::string output;
};

// Runs the command line program through the shell and collects its output, with error messages
// merged in by 2>&1. Status -1 means that it could not be started or did not exit normally, so a
// crash is not mistaken for an error status of its own.
CliRun runCli(const std::string& args) {
    const std::string command = std::string(QUENDRA_CLI_PATH) + " " + args + " 2>&1";
    CliRun r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
    // Called after the output has been read to its end; it waits for the program and delivers its
    // status.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program opens it. Binary mode keeps the raster bytes unchanged.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(QuendraDecode, WritesPicturesAndSummaryOfAnEngineFile) {
    quendra::test::TempDir dir;
    // Eight planes at 2 bits per pixel, so the plane pictures have four grey levels to show.
    RoundTrip t({.inkSet = 4, .dotMode = 3, .ditherType = 1, .width = 301, .height = 12});
    writeFile(dir / "job.prn", t.bytes);

    const CliRun r = runCli("decode " + (dir / "job.prn").string() + " -o " + (dir / "out").string() + " --json --ink-set 4");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* field : {"\"Width\": 301", "\"Height\": 12", "\"Planes\": 8", "\"Rows\": 12", "\"BitsPerPixel\": 2",
                              "\"Passes\": 4", "\"Direction\": \"bidirectional\"", "\"Ink\": \"Mm\""})
        EXPECT_NE(r.output.find(field), std::string::npos) << field << "\n" << r.output;

    const auto composite = platform::loadPng((dir / "out" / "composite.png").string());
    EXPECT_EQ(composite.width(), 301);
    EXPECT_EQ(composite.height(), 12);
    // Position 6 carries plane 4, the medium cyan: grey levels by drop count.
    const auto plane = platform::loadPng((dir / "out" / "plane6_Mc.png").string());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 301; ++x) {
            const int level = t.levels[static_cast<std::size_t>(y)][4][static_cast<std::size_t>(x)];
            const std::uint8_t* px = plane.scanLine(y) + plane.bytesPerPixel() * x;
            // Levels 0, 1, 2 and 3 become 255, 170, 85 and 0: no drops is white, three drops
            // black. The 0.5 rounds to the nearest value.
            ASSERT_EQ(px[0], static_cast<int>(255.0 * (1 - level / 3.0) + 0.5)) << x << "," << y;
        }

    // Without --json and -o the same file yields the readable summary.
    const CliRun text = runCli("decode " + (dir / "job.prn").string());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.output.find("Raster:      301 x 12 pixels"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Resolution:  300 x 300 dpi"), std::string::npos) << text.output;
}

// Covers a file cut in half, one that breaks off inside a header command, one of another format
// and one that does not exist. They share status 2, and the text tells the cases apart.
TEST(QuendraDecode, BadFilesEndWithStatus2) {
    quendra::test::TempDir dir;
    RoundTrip t({.width = 40, .height = 3});
    writeFile(dir / "cut.prn", t.bytes.substr(0, t.bytes.size() / 2));
    // The literal is split after the escape because the E that follows is a hex digit and would be
    // drawn into it.
    writeFile(dir / "garbage.prn", std::string("\x1b" "E\x1b%0BBP;PS12,x", 14));
    writeFile(dir / "foreign.png", "\x89PNG\r\n\x1a\n");
    for (const char* name : {"cut.prn", "garbage.prn", "foreign.png", "missing.prn"}) {
        const CliRun r = runCli("decode " + (dir / name).string());
        EXPECT_EQ(r.status, 2) << name << ": " << r.output;
        // The prefix shows that the message comes from the decoder itself and not from the shell.
        EXPECT_NE(r.output.find("quendra decode: "), std::string::npos) << r.output;
    }
    EXPECT_NE(runCli("decode " + (dir / "cut.prn").string()).output.find("truncated"), std::string::npos);
    EXPECT_NE(runCli("decode " + (dir / "foreign.png").string()).output.find("not a print file"), std::string::npos);
}

}  // namespace
}  // namespace quendra::output
