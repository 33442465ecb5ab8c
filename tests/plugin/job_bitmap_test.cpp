// The driver's own bitmap jobs: a 32-bit bitmap of row bytes (PrintBitmapJob,
// Plugin_Rip_BMP) and a pair of 24-bit ink bitmaps (PrintTwoBitmapJob), with the
// Abort/Retry question after a failing step.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "job_fixture.h"
#include "platform/bitmap.h"

namespace quendra::test {
namespace {

using platform::ModalResult;

constexpr std::string_view kJobProblem = "There was a problem with the current print job.\rDo you wish to continue?";

std::vector<int> range(int from, int to) {
    std::vector<int> v(static_cast<std::size_t>(std::max(0, to - from)));
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Colour mode 5 pixels: black of full amount on the left `blackColumns` columns.
platform::Bitmap blackLeft(int width, int height, int blackColumns, int bitsPerPixel = 32) {
    platform::Bitmap b(width, height, bitsPerPixel);
    const int bpp = bitsPerPixel / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x * bpp);
            p[0] = x < blackColumns ? 255 : 0;
            p[1] = p[2] = 0;
            if (bpp == 4) p[3] = 1;   // the tag: black only
        }
    return b;
}

// The job's plane order, read while it runs (the engine is gone afterwards).
struct OrderProbe {
    std::array<std::int32_t, 8> order{};
    explicit OrderProbe(JobWorld& w) {
        w.spooler->beforeWrite = [&w, this](const platform::MemorySpooler::Document&) {
            if (w.driver.printJob.engine && w.driver.printJob.engine->Row) order = w.driver.printJob.engine->Row->Order;
        };
    }
};

TEST(BitmapJob, PrintsTheBitmapAtThePrinterResolution) {
    JobWorld w;
    OrderProbe probe(w);
    // 100 x 50 pixels at 100 dpi on a 300 dpi printer: 300 x 150 printer pixels.
    const platform::Bitmap bmp = blackLeft(100, 50, 50);
    EXPECT_FALSE(plugin::printBitmapJob(w.driver, bmp, {100, 100}, 5, 0.0f, "Chart", "Chart page"));
    ASSERT_EQ(w.spooler->documents.size(), 1u);
    EXPECT_EQ(w.spooler->documents[0].name, "Chart");
    EXPECT_TRUE(w.spooler->documents[0].ended);
    const DecodedDots decoded(w.spooler->lastBytes(), probe.order);
    EXPECT_EQ(decoded.layout.raster.width, 300);
    ASSERT_EQ(decoded.layout.rowCount, 150);
    // Output pixel x shows source pixel 99 x div 299: the left 50 reach x = 151.
    for (int r : {0, 75, 149}) EXPECT_EQ(decoded.dots[0][static_cast<std::size_t>(r)], range(0, 152)) << "row " << r;
    EXPECT_EQ(decoded.count(1) + decoded.count(2) + decoded.count(3), 0u);
    EXPECT_TRUE(w.ui->messages.empty());
    EXPECT_EQ(w.driver.printJob.engine, nullptr) << "the job is finalised";
}

TEST(BitmapJob, AResolutionOfZeroPrintsNothing) {
    for (Quendra_Point res : {Quendra_Point{0, 100}, Quendra_Point{100, 0}}) {
        JobWorld w;
        w.driver.job.Status = 1;
        EXPECT_FALSE(plugin::printBitmapJob(w.driver, blackLeft(10, 10, 5), res, 5, 0.0f, "t", "d"));
        EXPECT_TRUE(w.spooler->documents.empty());
        EXPECT_EQ(w.driver.job.Status, 0) << "the job record was initialised";
    }
}

TEST(BitmapJob, AnAbortInTheStatusWindowEndsTheDocumentEarly) {
    JobWorld w;
    w.ui->statusRequests = {platform::StatusRequest::Abort};
    w.ui->replies = {ModalResult::Yes};
    OrderProbe probe(w);
    EXPECT_FALSE(plugin::printBitmapJob(w.driver, blackLeft(20, 20, 10), {300, 300}, 5, 0.0f, "t", "d"))
        << "an abort is no error";
    const DecodedDots decoded(w.spooler->lastBytes(), probe.order);
    EXPECT_EQ(decoded.layout.rowCount, 1);
    EXPECT_TRUE(w.spooler->documents[0].ended);
    EXPECT_EQ(w.ui->statusHidden, 1);
}

TEST(BitmapJob, FailingStepsAskToAbortOrRetry) {
    {
        // The printer opening is repeated while the user says Retry.
        JobWorld w;
        w.spooler->failOpen = 13;
        w.ui->replies = {ModalResult::OK, ModalResult::Retry, ModalResult::OK, ModalResult::Abort};
        EXPECT_TRUE(plugin::printBitmapJob(w.driver, blackLeft(8, 8, 4), {300, 300}, 5, 0.0f, "t", "d"));
        ASSERT_EQ(w.ui->messages.size(), 4u);
        EXPECT_EQ(w.ui->messages[0].text.rfind("Cant Open Printer!\r\r", 0), 0u);
        EXPECT_EQ(w.ui->messages[1].text, kJobProblem);
        EXPECT_EQ(w.ui->messages[1].type, platform::MsgType::Confirmation);
        EXPECT_EQ(w.ui->messages[1].buttons, platform::mbAbort | platform::mbRetry);
        EXPECT_EQ(w.ui->messages[2].text, w.ui->messages[0].text);
        EXPECT_EQ(w.ui->messages[3].text, kJobProblem);
        EXPECT_TRUE(w.spooler->documents.empty());
        EXPECT_EQ(w.driver.printJob.engine, nullptr);
    }
    {
        // A preparation that fails: Abort reports the failure and prints nothing.
        JobWorld w;
        EXPECT_TRUE(plugin::printBitmapJob(w.driver, blackLeft(1, 8, 1), {1000, 300}, 5, 0.0f, "t", "d"));
        ASSERT_EQ(w.ui->messages.size(), 1u);
        EXPECT_EQ(w.ui->messages[0].text, kJobProblem);
        EXPECT_EQ(w.ui->messages[0].answer, ModalResult::Abort) << "the safe answer";
        EXPECT_TRUE(w.spooler->documents.empty());
    }
    {
        // A write failure: Retry goes on with the rows (each of them reports the error),
        // Abort ends the document.
        JobWorld w;
        w.spooler->failWriteAfter = 400;
        w.ui->replies = {ModalResult::Retry, ModalResult::Retry, ModalResult::Retry};
        EXPECT_TRUE(plugin::printBitmapJob(w.driver, blackLeft(200, 30, 100), {300, 300}, 5, 0.0f, "t", "d"));
        ASSERT_EQ(w.ui->messages.size(), 4u);
        for (const auto& m : w.ui->messages) EXPECT_EQ(m.text, kJobProblem);
        EXPECT_EQ(w.ui->messages[3].answer, ModalResult::Abort);
        EXPECT_TRUE(w.spooler->documents[0].ended);
        EXPECT_EQ(w.spooler->openConnections, 0);
    }
}

TEST(TwoBitmapJob, PrintsInkAmountsOfBothBitmaps) {
    JobWorld w;
    OrderProbe probe(w);
    // Black in a on the left half, yellow in b on the right half.
    platform::Bitmap a(40, 10, 24), b(40, 10, 24);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            a.scanLine(y)[3 * x] = x < 20 ? 255 : 0;
            b.scanLine(y)[3 * x] = x >= 20 ? 255 : 0;
        }
    EXPECT_FALSE(plugin::printTwoBitmapJob(w.driver, a, b, {300, 300}, "Swatches", "Swatch page"));
    const DecodedDots decoded(w.spooler->lastBytes(), probe.order);
    ASSERT_EQ(decoded.layout.rowCount, 10);
    EXPECT_EQ(decoded.dots[0][5], range(0, 20));
    EXPECT_EQ(decoded.dots[3][5], range(20, 40));
    EXPECT_EQ(decoded.count(1) + decoded.count(2), 0u);
}

TEST(TwoBitmapJob, AFailedOpeningWithRetryGoesOnWithTheDocument) {
    JobWorld w;
    w.spooler->failOpen = 13;
    w.ui->replies = {ModalResult::OK, ModalResult::Retry};
    platform::Bitmap a(8, 8, 24), b(8, 8, 24);
    // The document cannot start on a printer that is not open: the second question takes its safe answer.
    EXPECT_TRUE(plugin::printTwoBitmapJob(w.driver, a, b, {300, 300}, "t", "d"));
    ASSERT_EQ(w.ui->messages.size(), 3u);
    EXPECT_EQ(w.ui->messages[1].text, kJobProblem);
    EXPECT_EQ(w.ui->messages[2].text, kJobProblem);
    EXPECT_EQ(w.driver.printJob.engine, nullptr);
}

TEST(RipBmp, PrintsACopyWithGamutMappingForThisJobOnly) {
    for (bool useGamutMapping : {false, true}) {
        JobWorld w;
        w.driver.settings.Gma.disabled = 0;
        std::vector<int> seen;
        w.spooler->beforeWrite = [&](const platform::MemorySpooler::Document&) {
            seen.push_back(w.driver.settings.Gma.disabled);
        };
        // A 24-bit bitmap has no tag byte: its pixels are cyan, magenta, yellow amounts (tag 0).
        platform::Bitmap bmp(30, 6, 24);
        const platform::Bitmap before = bmp;
        EXPECT_FALSE(plugin::ripBmp(w.driver, &bmp, 5, {300, 300}, useGamutMapping, "Rip", "Rip doc"));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), useGamutMapping ? 0 : 1);
        EXPECT_EQ(w.driver.settings.Gma.disabled, 0) << "restored";
        EXPECT_EQ(bmp.bitsPerPixel(), 24) << "the host's bitmap is left alone";
        ASSERT_EQ(w.spooler->documents.size(), 1u);
        const std::string bytes = w.spooler->lastBytes();
        EXPECT_EQ(output::parsePrintFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).rowCount, 6);
    }
    JobWorld w;
    EXPECT_THROW(plugin::ripBmp(w.driver, nullptr, 5, {300, 300}, true, "t", "d"), std::invalid_argument);
}

}  // namespace
}  // namespace quendra::test
