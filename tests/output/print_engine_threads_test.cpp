// Planes screened side by side print the same file as planes screened one after the
// other: every ink set, both pixel depths, error diffusion and the matrix methods,
// noise amounts with and without the diffusion step tables, more planes than threads. The
// one-thread way screens the diffusion planes several to a pass, the threads one to a call.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "engine_fixture.h"
#include "output/plane_workers.h"

namespace quendra::output {
namespace {

using test::EngineFixture;
using test::EngineJob;

struct Printed {
    std::string bytes;
    std::uint32_t seed = 0;   // the generator after the job: the next job starts there
    bool error = false;
    std::int64_t bytesWritten = 0;
};

// `failAfter`: the printer accepts that many bytes of the document, then no more.
Printed print(EngineJob job, int threads, std::optional<std::size_t> failAfter = {}) {
    EngineFixture f;
    f.spooler.failWriteAfter = failAfter;
    TPrintEngine& e = f.prepare(job);
    e.SetScreenThreads(threads);
    e.SetupRow(e.Planes, e.BitsPerPixel, job.width, job.ditherType == 0);
    e.SetupPlanes();
    e.SetScreenAngles(job.angles);
    EXPECT_TRUE(e.Open(0, "Threads", ""));
    e.StartDoc();
    const int channels = test::channelsOf(job.inkSet);
    for (int y = 0; y < job.height; ++y) {
        EngineFixture::fillRow(e, y, channels);
        EngineFixture::nextRow(e, y);
        // Commands between rows come after the rows before them.
        if (y == 3) {
            e.StartCut();
            e.Vector(6, 1.5f, 2.5f);
            e.EndCut();
        }
        if (y == 5) {
            e.EndPage();
            e.StartPage();
        }
    }
    e.EndDoc();
    const bool error = e.Error;
    const std::int64_t written = e.BytesWritten;
    e.Close();
    return {f.spooler.lastBytes(), f.screening.random.seed, error, written};
}

TEST(PrintEngineThreads, PlanesSideBySidePrintTheSameBytes) {
    for (int inkSet = 0; inkSet <= 5; ++inkSet)
        for (int dotMode : {0, 3})
            for (int ditherType : {0, 1, 2, 5})
                for (int noise : {2, 5, 32, 40}) {
                    SCOPED_TRACE("ink set " + std::to_string(inkSet) + ", dot mode " + std::to_string(dotMode) +
                                 ", dither " + std::to_string(ditherType) + ", noise " + std::to_string(noise));
                    EngineJob job;
                    job.inkSet = inkSet;
                    job.dotMode = dotMode;
                    job.ditherType = ditherType;
                    job.noise = noise;
                    job.width = kSideBySideMinWidth + 477;
                    job.height = 9;
                    const Printed one = print(job, 1);
                    ASSERT_GT(one.bytes.size(), 100u);
                    for (int threads : {2, 3, 8}) {
                        const Printed many = print(job, threads);
                        EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
                        EXPECT_EQ(many.seed, one.seed) << threads << " threads";
                    }
                }
}

// More rows in a run than the engine queues: the queue fills, wraps round and ends with a
// part of a hand-off.
TEST(PrintEngineThreads, LongRunsOfRowsPrintTheSameBytes) {
    struct Case {
        int inkSet, dotMode, ditherType;
    } cases[] = {{0, 0, 0}, {0, 3, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 2}, {4, 3, 0}, {5, 0, 0}, {5, 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ink set " + std::to_string(c.inkSet) + ", dot mode " + std::to_string(c.dotMode) + ", dither " +
                     std::to_string(c.ditherType));
        EngineJob job;
        job.inkSet = c.inkSet;
        job.dotMode = c.dotMode;
        job.ditherType = c.ditherType;
        job.width = kSideBySideMinWidth + 91;
        job.height = 5 * kRowsQueued + kRowsPerHandOff + 1;
        const Printed one = print(job, 1);
        for (int threads : {2, 5, 9}) {
            const Printed many = print(job, threads);
            EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
            EXPECT_EQ(many.seed, one.seed) << threads << " threads";
        }
    }
}

// Rows the workers send count their bytes and their failed writes as the calling thread's
// own: a printer that stops accepting among them marks the job, and the count is what it took.
TEST(PrintEngineThreads, AFailedWriteAmongQueuedRowsMarksTheJob) {
    EngineJob job;
    job.ditherType = 0;
    job.width = kSideBySideMinWidth + 91;
    job.height = 3 * kRowsQueued;
    const Printed whole = print(job, 1);
    ASSERT_FALSE(whole.error);
    EXPECT_EQ(whole.bytesWritten, static_cast<std::int64_t>(whole.bytes.size()));
    for (int threads : {1, 3, 9}) {
        const Printed cut = print(job, threads, whole.bytes.size() / 2);
        EXPECT_TRUE(cut.error) << threads << " threads";
        EXPECT_EQ(cut.bytesWritten, static_cast<std::int64_t>(whole.bytes.size() / 2)) << threads << " threads";
        EXPECT_TRUE(cut.bytes == whole.bytes.substr(0, whole.bytes.size() / 2)) << threads << " threads";
    }
}

// The generic engine screens in place: the same levels row by row.
TEST(PrintEngineThreads, GenericEngineScreensTheSameLevels) {
    for (int inkSet : {0, 2, 4, 5})
        for (int ditherType : {0, 5}) {
            SCOPED_TRACE("ink set " + std::to_string(inkSet) + ", dither " + std::to_string(ditherType));
            EngineJob job;
            job.inkSet = inkSet;
            job.ditherType = ditherType;
            job.width = kSideBySideMinWidth + 3;
            EngineFixture a, b;
            for (auto [f, threads] : {std::pair{&a, 1}, std::pair{&b, 4}}) {
                TPrintEngine& e = f->prepare(job, TPrintEngine_Generic::Class);
                e.SetScreenThreads(threads);
                e.SetupRow(e.Planes, e.BitsPerPixel, job.width, job.ditherType == 0);
                e.SetupPlanes();
                e.SetScreenAngles(job.angles);
            }
            for (int y = 0; y < job.height; ++y) {
                for (EngineFixture* f : {&a, &b}) {
                    EngineFixture::fillRow(*f->engine, y, test::channelsOf(inkSet));
                    EngineFixture::nextRow(*f->engine, y);
                }
                for (int p = 0; p < a.engine->Row->PlaneCount; ++p) {
                    const auto i = static_cast<std::size_t>(p);
                    EXPECT_EQ(std::memcmp(a.engine->Row->PlaneBuffer[i], b.engine->Row->PlaneBuffer[i],
                                          static_cast<std::size_t>(job.width)), 0)
                        << "row " << y << ", plane " << p;
                }
            }
        }
}

}  // namespace
}  // namespace quendra::output
