// What the status window of a job shows: the figures and their texts, the thumbnail
// and the preview drawn from it, the separation view and the ink coverage; and what
// Pause and Abort in the window do to the job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/ink_curves.h"
#include "job_fixture.h"
#include "output/status.h"
#include "platform/short_string.h"

namespace quendra::test {
namespace {

using output::statusFigures;

// Turns the bitmap's byte order, blue first and red last, into an Rgb. The offset uses the
// bitmap's own bytes per pixel, so the helper serves any format that begins with those three
// bytes. Nothing checks x or y, so callers must stay inside the bitmap.
platform::Rgb pixel(const platform::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * static_cast<std::size_t>(b.bytesPerPixel());
    return {p[2], p[1], p[0]};
}

// A page of 3000 x 1000 dots at 300 dpi, that is 10 x 3.33 inches, whose clock starts at tick
// 1000. The braces give the remaining fields their initial values, so each test sets just what it
// is about.
RenderSettings jobRecord() {
    RenderSettings job{};
    job.XResolution = job.YResolution = 300;
    job.OutputWidth = 3000;
    job.OutputHeight = 1000;
    job.PageNumber = 1;
    job.PageCounter = 1;
    job.PageTotal = 1;
    job.PageStartTicks = 1000;
    return job;
}

// The tick passed in lies 65432 ms after the page start. The figures work with whole seconds, 65,
// which is why the elapsed time reads 1:05 and the speeds below divide by 65.
TEST(StatusFigures, TimesSizesAndSpeedsOfARunningJob) {
    RenderSettings job = jobRecord();
    job.CurrentRow = 250;
    job.BytesSent = 500000;
    const auto f = statusFigures(job, 1000 + 65432);
    EXPECT_DOUBLE_EQ(f.fraction, 0.25);
    EXPECT_EQ(f.percent, 25);
    EXPECT_EQ(f.elapsed, "1:05");
    // 65 s / 0.251 = 259 s in all, shown in tens of seconds; 194 s left, shown 5 s later.
    EXPECT_EQ(f.totalTime, "4:10");
    // 194 s cut down to a step of five is 190, and the 5 s added make 195, which is 3:15.
    EXPECT_EQ(f.remaining, "3:15");
    // Kb means 1024 bytes: 500000 / 1024 = 488.28.
    EXPECT_EQ(f.sent, "488.28 Kb");
    EXPECT_EQ(f.totalSize, "1.90 Mb");
    EXPECT_EQ(f.scanline, "250 / 1000");
    // 250 rows at 300 dpi are 0.833 in; over 65 s that is 0.0128 in/sec, and times 3600 x 0.0254
    // it gives 1.17 m/hr. With the unrounded 65.432 s it would come out as 1.16.
    EXPECT_EQ(f.throughput, "0.01 in/sec. 1.17 m/hr.");
    // The same feed times the page width of 10 in: 0.128 sq.in/sec, or 0.298 sq.m/hr before
    // rounding.
    EXPECT_EQ(f.speed, "0.13 sq.in/sec. 0.30 sq.m/hr.");
    EXPECT_EQ(f.statusBar, "Status:  Page 1   Time: 1:05   Remaining: 3:15   File Size: 1.90 Mb");
}

TEST(StatusFigures, EdgesOfTheFormulas) {
    RenderSettings job = jobRecord();
    // A closed or aborted job is done, whatever its row.
    job.Status = 1;
    // Row 10 of 1000 would be 1 percent by itself, so the 100 below can come only from the status.
    job.CurrentRow = 10;
    auto f = statusFigures(job, 1000 + 30000);
    EXPECT_EQ(f.percent, 100);
    // The 5 s added to the remaining time stay even when nothing is left, so a finished job shows
    // 0:05 and not 0:00.
    EXPECT_EQ(f.remaining, "0:05");

    // The second page counts the first one's rows.
    job = jobRecord();
    // One full page of 1000 rows plus 500 rows of the second, out of 2 x 1000, makes 75 percent.
    job.PageCounter = 2;
    job.PageTotal = 2;
    job.CurrentRow = 500;
    EXPECT_EQ(statusFigures(job, 2000).percent, 75);

    // No rows planned: nothing done; a job without a resolution shows no speeds.
    job = jobRecord();
    // Both zeros would be divisors: the height for the fraction done, the resolution for the
    // inches printed. The speed texts then stay empty instead of showing a zero.
    job.OutputHeight = 0;
    job.YResolution = 0;
    job.CurrentRow = 3;
    f = statusFigures(job, 1000);
    EXPECT_EQ(f.percent, 0);
    EXPECT_EQ(f.throughput, "");
    EXPECT_EQ(f.speed, "");
    EXPECT_EQ(f.elapsed, "0:00");

    // The tick count wrapped since the page started.
    job = jobRecord();
    // Unsigned subtraction carries over the wrap: 0x1000 - 0xFFFFF000 is 0x2000, or 8192 ms, shown
    // as 8 whole seconds. A signed or wider difference would break this.
    job.PageStartTicks = 0xFFFFF000u;
    EXPECT_EQ(statusFigures(job, 0x00001000u).elapsed, "0:08");

    // The switch to Mb comes strictly above 1048576 bytes, so exactly that size still reads as
    // 1024.00 Kb and one byte more as 1.00 Mb.
    EXPECT_EQ(output::byteSizeText(1048576), "1024.00 Kb");
    EXPECT_EQ(output::byteSizeText(1048577), "1.00 Mb");
    EXPECT_EQ(output::byteSizeText(0), "0.00 Kb");
}

TEST(Thumbnail, FitsTwoHundredTenByTwoHundredAndKeepsTheAspect) {
    struct Case {
        int w, h;
        output::ThumbnailSize size;
    };
    // The side that hits its limit first sets the scale and the other is cut to a whole number:
    // 400 x 100 becomes 210 wide and 100 x 210 / 400 = 52 high. Very narrow or flat sources may
    // end with a side of 0, which is a valid result here and not an error.
    for (const Case& c : std::vector<Case>{{400, 100, {210, 52}},
                                           {100, 400, {50, 200}},
                                           {210, 200, {210, 200}},
                                           {1, 300, {0, 200}},
                                           {100000, 7, {210, 0}}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(output::thumbnailSize(c.w, c.h), c.size);
    }
    // A source without height has no aspect to keep, so the call throws instead of dividing by
    // zero.
    EXPECT_THROW(output::thumbnailSize(10, 0), std::domain_error);
}

TEST(Thumbnail, RowsAreTakenBackThroughTheInkCurves) {
    colour::InkCurves curves;
    curves.loaded = true;
    for (auto& t : curves.curve) t = colour::identityTable();
    // Halving makes the black curve impossible to invert exactly: 20 and 21 both give 10, and
    // nothing gives more than 127. The checks below cover both cases, while the other curves stay
    // identities.
    for (int v = 0; v < 256; ++v) curves.curve[colour::kBlackCurve][static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v / 2);
    const auto inverse = output::inverseInkCurves(curves);
    EXPECT_EQ(inverse[0][10], 21) << "the last value reaching a result wins";
    EXPECT_EQ(inverse[0][127], 255);
    EXPECT_EQ(inverse[0][200], 200) << "results no value reaches keep the identity";
    EXPECT_EQ(inverse[1][77], 77);

    // Thumbnail pixel x takes source pixel x * (width - 1) div (thumbnail width - 1).
    output::Thumbnail thumb;
    // Three pixels from a source of five: x * 4 div 2 picks source pixels 0, 2 and 4. Their black
    // values 20, 40 and 60 go through the inverse curve and become 41, 81 and 121.
    thumb.allocate(4, {3, 2});
    std::vector<std::uint8_t> k = {20, 30, 40, 50, 60}, other(5, 255);
    const std::uint8_t* rows[4] = {k.data(), other.data(), other.data(), other.data()};
    EXPECT_TRUE(output::fillThumbnailRow(thumb, 1, rows, 5, inverse));
    // Each channel is stored row after row without gaps, so row 1 of a thumbnail 3 pixels wide
    // begins at offset 3.
    EXPECT_EQ(std::vector<std::uint8_t>(thumb.channel(0) + 3, thumb.channel(0) + 6),
              (std::vector<std::uint8_t>{41, 81, 121}));
    EXPECT_EQ(thumb.lastRow, 1);
    // The false result tells the caller that no new row was filled. In both refused cases lastRow
    // must stay as it is, since the coverage sums are bounded by it.
    EXPECT_FALSE(output::fillThumbnailRow(thumb, 1, rows, 5, inverse)) << "the row is the last one already";
    EXPECT_FALSE(output::fillThumbnailRow(thumb, 2, rows, 5, inverse)) << "beyond the thumbnail";
    EXPECT_EQ(thumb.lastRow, 1);
}

TEST(StatusWindow, PreviewColoursMixBlackIntoCyanMagentaYellow) {
    struct Case {
        int k, c, m, y;
        platform::Rgb rgb;
    };
    // Values count paper, not ink: 255 is no ink and 0 is full ink. Cyan, magenta and yellow
    // become red, green and blue, each scaled by black / 255, so in the last case yellow 100 with
    // black 128 gives 100 x 128 / 255 = 50.
    for (const Case& c : std::vector<Case>{{255, 0, 255, 255, {0, 255, 255}},
                                           {0, 255, 255, 255, {0, 0, 0}},
                                           {255, 255, 255, 255, {255, 255, 255}},
                                           {128, 255, 0, 100, {128, 0, 50}}}) {
        const platform::Rgb got = output::previewColour(c.k, c.c, c.m, c.y);
        EXPECT_EQ(got, c.rgb) << c.k << " " << c.c << " " << c.m << " " << c.y;
    }
}

// Plays the part of the data rows by hand on a thumbnail of 4 x 3 pixels: fill a channel row, set
// lastRow, then call previewRowFilled. The order matters, because the window takes its sums up to
// lastRow.
TEST(StatusWindow, SeparationViewAndCoverageGrowWithTheThumbnail) {
    RenderSettings job = jobRecord();
    job.InkSet = 0;
    output::Thumbnail thumb;
    thumb.allocate(4, {4, 3});
    output::StatusWindow win;
    win.create(job, thumb);
    // The auto makes a copy, so the texts and gauges in s keep their old values until state() is
    // read again after each step.
    auto s = win.state();
    EXPECT_EQ(s.inkButtons, (std::array<bool, 8>{true, true, true, true, false, false, false, false}));
    EXPECT_EQ(s.jobSize, "10.00 x 3.33 in.");
    EXPECT_EQ(s.resolution, "300 x 300 dpi.");
    ASSERT_NE(s.separation, nullptr);
    // Before the first data row every row is unprinted and nothing is covered.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(pixel(*s.separation, 0, y), output::kUnprintedRow);
    EXPECT_EQ(s.separationPercent, "0 %");
    EXPECT_EQ(win.coverage().sum[0], 0);

    // Row 0 full black: the sums reach pixel width x last row = 0, inclusive.
    std::fill(thumb.channel(0), thumb.channel(0) + 4, 0);
    thumb.lastRow = 0;
    win.previewRowFilled(thumb, 0);
    s = win.state();
    EXPECT_EQ(win.coverage().sum[0], 255);
    EXPECT_EQ(s.inkGauges[0], 99);   // 255 x 100 div (1 + 255)
    EXPECT_EQ(s.inkPercent[0], "99 %");
    EXPECT_EQ(s.separationPercent, "99 %");
    EXPECT_EQ(pixel(*s.separation, 0, 0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(*s.separation, 0, 1), output::kUnprintedRow);
    EXPECT_EQ(pixel(*s.preview, 3, 0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(*s.preview, 3, 1), output::kPreviewBackground);

    // Row 1 full cyan.
    std::fill(thumb.channel(1) + 4, thumb.channel(1) + 8, 0);
    thumb.lastRow = 1;
    win.previewRowFilled(thumb, 1);
    s = win.state();
    // The sum as it stood after row 0 is kept next to the new one.
    EXPECT_EQ(win.coverage().previous[0], 255);
    // The sums now reach pixel 4 x 1 = 4, inclusive: the four black pixels of row 0 give 4 x 255 =
    // 1020, and the first pixel of row 1 gives cyan its 255.
    EXPECT_EQ(win.coverage().sum[0], 1020);
    EXPECT_EQ(win.coverage().sum[1], 255);
    // Without paper a gauge is the ink's share of all ink: 102000 div 1276 = 79 for black and
    // 25500 div 1276 = 19 for cyan.
    EXPECT_EQ(s.inkGauges[0], 79);    // of 1 + 1020 + 255
    EXPECT_EQ(s.inkGauges[1], 19);
    // The percentage is measured against the area instead: 25500 div (1 + 4 x 255) = 24. The added
    // 1 keeps it just below the 25 that the gauge shows once paper is included.
    EXPECT_EQ(s.inkPercent[1], "24 %");
    EXPECT_EQ(pixel(*s.preview, 0, 1), (platform::Rgb{0, 255, 255}));
    // "Include Paper" changes the gauges, not the percentages.
    win.setIncludePaper(thumb, true);
    s = win.state();
    EXPECT_EQ(s.inkGauges[0], 100);   // of 4 pixels x 255
    EXPECT_EQ(s.inkGauges[1], 25);
    EXPECT_EQ(s.inkPercent[1], "24 %");

    // Cyan shown in cyan; "Grayscale" in grey; a channel the job lacks shows black.
    win.selectSeparation(thumb, 1);
    EXPECT_EQ(pixel(*win.state().separation, 0, 1), (platform::Rgb{0, 255, 255}));
    // Row 0 holds black but no cyan, so it is white in the cyan view.
    EXPECT_EQ(pixel(*win.state().separation, 0, 0), (platform::Rgb{255, 255, 255}));
    // The view counts whole rows: 4 full cyan pixels out of the 8 in rows 0 and 1, where the ink
    // sums above stopped at the first pixel of row 1.
    EXPECT_EQ(win.state().separationPercent, "49 %");   // 1020 x 100 div (1 + 8 x 255)
    win.setGrayscale(thumb, true);
    EXPECT_EQ(pixel(*win.state().separation, 0, 1), (platform::Rgb{0, 0, 0}));
    win.setGrayscale(thumb, false);
    win.selectSeparation(thumb, 5);
    EXPECT_EQ(win.state().separationChannel, 0);
    EXPECT_EQ(pixel(*win.state().separation, 0, 0), (platform::Rgb{0, 0, 0}));
}

TEST(StatusWindow, SeparationColoursOfEveryInk) {
    struct Case {
        int channel;
        platform::Rgb full, half;   // J = 0 and J = 128
    };
    // As J rises from full ink to none, the ink's colour fades to white. Channel 4 is the case
    // with partial components: at J = 128 its green has gone from 128 to 192 and its blue from 64
    // to 160, each about halfway to 255.
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0}, {128, 128, 128}},
                                           {1, {0, 255, 255}, {128, 255, 255}},
                                           {2, {255, 0, 255}, {255, 128, 255}},
                                           {3, {255, 255, 0}, {255, 255, 128}},
                                           {4, {255, 128, 64}, {255, 192, 160}},
                                           {5, {0, 255, 0}, {128, 255, 128}},
                                           {6, {255, 0, 0}, {255, 128, 128}},
                                           {7, {0, 0, 255}, {128, 128, 255}}}) {
        SCOPED_TRACE(c.channel);
        const auto rule = output::separationColourRule(c.channel, false);
        EXPECT_EQ(output::separationColour(rule, 0), c.full);
        EXPECT_EQ(output::separationColour(rule, 128), c.half);
        EXPECT_EQ(output::separationColour(rule, 255), (platform::Rgb{255, 255, 255})) << "no ink is white";
    }
}

TEST(StatusWindow, InkButtonsFollowTheInkSet) {
    struct Case {
        int inkSet;
        std::array<bool, 4> ogrb;
    };
    for (const Case& c : std::vector<Case>{{0, {false, false, false, false}},
                                           {1, {true, true, false, false}},
                                           {2, {false, false, false, false}},
                                           {3, {true, true, false, false}},
                                           {4, {false, false, false, false}},
                                           {5, {true, true, true, true}}}) {
        RenderSettings job = jobRecord();
        job.InkSet = c.inkSet;
        output::Thumbnail thumb;
        // The thumbnail has four channels for every ink set, so the four extra buttons can follow
        // only from InkSet.
        thumb.allocate(4, {4, 4});
        output::StatusWindow win;
        win.create(job, thumb);
        const auto& b = win.state().inkButtons;
        EXPECT_EQ((std::array<bool, 4>{b[4], b[5], b[6], b[7]}), c.ogrb) << "ink set " << c.inkSet;
    }
}

TEST(StatusWindow, QueueNamePlacementAndProgressCubes) {
    // The name ends at the first " on ", so a second one further along does not matter.
    EXPECT_EQ(output::printerQueueName("Plotter on server on floor 2"), "Plotter");
    EXPECT_EQ(output::printerQueueName("Quendra_Pro"), "Quendra_Pro") << "an entry without \" on \" is taken whole";
    EXPECT_EQ(output::printerQueueName(""), "");

    struct Case {
        int step, a, b, c;
        platform::Rgb colour;
    };
    // The step is written in base 4 with the lowest digit first: 6 = 2 + 1 x 4 + 0 x 16. Each
    // digit is worth 85 in its colour component, and steps beyond 63 are held at 63.
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, {0, 0, 0}},
                                           {6, 2, 1, 0, {170, 85, 0}},
                                           {63, 3, 3, 3, {255, 255, 255}},
                                           {500, 3, 3, 3, {255, 255, 255}}}) {
        const auto cube = output::progressCube(c.step);
        EXPECT_EQ((std::array<int, 3>{cube.a, cube.b, cube.c}), (std::array<int, 3>{c.a, c.b, c.c})) << c.step;
        EXPECT_EQ(cube.colour, c.colour) << c.step;
    }
    // The window sits at the right edge, 1920 - 500 = 1420, and 8 pixels above the bottom: 1050 -
    // 530 - 8 = 512, or 1050 - 131 - 8 = 911 for the small one.
    const auto tall = output::statusWindowPlacement(true, 500, 1920, 1050);
    EXPECT_EQ((std::array<int, 3>{tall.left, tall.top, tall.height}), (std::array<int, 3>{1420, 512, 530}));
    const auto small = output::statusWindowPlacement(false, 500, 1920, 1050);
    EXPECT_EQ((std::array<int, 3>{small.left, small.top, small.height}), (std::array<int, 3>{1420, 911, 131}));

    const auto cube = output::progressCube(6);
    // The shaded faces come from the cube's colour: half of it, 85 div 2 = 42, and the middle
    // between it and white, (170 + 255) div 2 = 212.
    EXPECT_EQ(cube.half, (platform::Rgb{85, 42, 0}));
    EXPECT_EQ(cube.light, (platform::Rgb{212, 170, 127}));
}

// ---- Through a job --------------------------------------------------------------

TEST(JobStatus, ThePreviewGrowsFromTheDataRows) {
    JobWorld w;
    // 20 x 100 source: a 40 x 200 thumbnail; the data row before output row r fills
    // thumbnail row 200 x max(r, 1) div 100.
    w.run({20, 100, 20, 100},
          [](int s) { return blackRow(std::vector<std::uint8_t>(20, s < 50 ? 255 : 0)); },
          [&] {
              const auto& thumb = w.driver.printJob.thumbnail;
              ASSERT_EQ(thumb.width(), 40);
              ASSERT_EQ(thumb.height(), 200);
              // The last output row, 99, fills 200 x 99 div 100 = 198, so thumbnail row 199 stays
              // empty in this job. With two thumbnail rows to each source row, the odd ones are
              // skipped as well.
              EXPECT_EQ(thumb.lastRow, 198);
              EXPECT_EQ(thumb.channel(0)[20 * 40 + 5], 0);
              EXPECT_EQ(thumb.channel(0)[120 * 40 + 5], 255);
              EXPECT_EQ(thumb.channel(0)[21 * 40 + 5], 255) << "a row no data row reached";
              const auto& win = w.driver.printJob.status;
              EXPECT_EQ(pixel(win.preview(), 5, 20), (platform::Rgb{0, 0, 0}));
              EXPECT_EQ(pixel(win.preview(), 5, 120), (platform::Rgb{255, 255, 255}));
              // An unfilled row keeps the background in the preview although its thumbnail values
              // are 255, the same as for bare paper.
              EXPECT_EQ(pixel(win.preview(), 5, 21), output::kPreviewBackground);
              EXPECT_EQ(pixel(win.preview(), 5, 199), output::kPreviewBackground);
              // Thumbnail rows 2, 4, ... 98 are black: 49 rows of 40 pixels.
              EXPECT_EQ(win.coverage().sum[0], 49 * 40 * 255);
              EXPECT_EQ(w.driver.printJob.status.state().separationPercent, "24 %");
          });
}

TEST(JobStatus, TheWindowIsRefreshedAtMostEveryQuarterSecond) {
    JobWorld w;
    ASSERT_FALSE(plugin::preparePrintJob(w.driver, 10, 10, 10, 10, 5, "refresh"));
    ASSERT_EQ(plugin::openPrinter(w.driver), 0);
    ASSERT_EQ(w.ui->statusStates.size(), 1u);
    EXPECT_EQ(w.ui->statusStates[0].printerName, "Talmer Quendra Pro Series Driver V2.0");
    EXPECT_EQ(w.ui->statusStates[0].jobSize, "0.03 x 0.03 in.");
    plugin::startDoc(w.driver, "refresh");
    plugin::startPage(w.driver, 7);
    const DataRow row(10, 128, 0, 0, 1);
    for (int r = 0; r < 10; ++r) {
        // Each turn hands in a data row, marked by -1, and then asks for output row r.
        plugin::printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 10, -1);
        plugin::printRow(w.driver, row.r0.data(), row.r1.data(), row.r2.data(), row.r3.data(), 10, r);
        w.clock->advance(100);
    }
    std::vector<std::string> scanlines;
    // Starts at 1 because state 0 was shown when the printer was opened. With 100 ms per row, 200
    // ms is too early for a refresh and 300 ms is enough, hence every third row.
    for (std::size_t i = 1; i < w.ui->statusStates.size(); ++i) scanlines.push_back(w.ui->statusStates[i].scanline);
    EXPECT_EQ(scanlines, (std::vector<std::string>{"0 / 10", "3 / 10", "6 / 10", "9 / 10"}));
    const auto& s = w.ui->statusStates.back();
    EXPECT_EQ(s.stage, "Printing...");
    EXPECT_EQ(s.jobName, "refresh");
    EXPECT_EQ(s.pageNumber, "7");
    EXPECT_EQ(s.elapsed, "0:00");
    EXPECT_TRUE(s.animating);
    EXPECT_FALSE(s.errorShown);

    plugin::endPage(w.driver);
    plugin::endDoc(w.driver);
    plugin::closePrinter(w.driver);
    // Closing refreshes at once.
    const auto& last = w.ui->statusStates.back();
    EXPECT_EQ(last.stage, "Finalizing Printjob...");
    EXPECT_EQ(last.progress, 100);
    EXPECT_EQ(last.remaining, "0:05");
    EXPECT_FALSE(last.animating);
    // Checked before finalizePrintJob, so it is closing the printer that has to hide the window.
    EXPECT_EQ(w.ui->statusHidden, 1);
    plugin::finalizePrintJob(w.driver);
}

// The two None replies let the job get going before the request arrives. Whatever the answer, the
// output must decode as a complete document and be ended at the spooler; an abort just makes it
// shorter.
TEST(JobStatus, AConfirmedAbortEndsTheJobWithItsTrailer) {
    struct Case {
        platform::StatusRequest request;
        platform::ModalResult answer;
        bool aborted;
    };
    for (const Case& c : std::vector<Case>{{platform::StatusRequest::Abort, platform::ModalResult::Yes, true},
                                           {platform::StatusRequest::Abort, platform::ModalResult::No, false},
                                           // Closing the window is refused and asks the Abort question.
                                           {platform::StatusRequest::Close, platform::ModalResult::Yes, true}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.request)) + " " + std::to_string(static_cast<int>(c.answer)));
        JobWorld w;
        w.ui->statusRequests = {platform::StatusRequest::None, platform::StatusRequest::None, c.request};
        w.ui->replies = {c.answer};
        // A refresh at every row.
        const JobRun run = w.run({16, 40, 16, 40}, [&](int) {
            // 300 ms is more than the quarter second between refreshes, so the window gets its
            // turn at each row.
            w.clock->advance(300);
            return blackRow(std::vector<std::uint8_t>(16, 200));
        });
        // Exactly one question, also when the window is closed rather than Abort pressed.
        ASSERT_EQ(w.ui->messages.size(), 1u);
        EXPECT_EQ(w.ui->messages[0].text, "Abort Printing?");
        EXPECT_EQ(w.ui->messages[0].buttons, platform::mbYes | platform::mbNo);
        const DecodedDots decoded(run.bytes, run.order);   // header and trailer are whole
        EXPECT_EQ(decoded.layout.rowCount, c.aborted ? 3 : 40);
        EXPECT_EQ(run.rowResults.size(), c.aborted ? 3u : 40u);
        EXPECT_TRUE(w.spooler->documents[0].ended);
    }
}

TEST(JobStatus, PauseHoldsTheJobUntilReleasedOrAborted) {
    {
        JobWorld w;
        // The window reports Pause for three looks and then lets go. The count at 0 below proves
        // that the job waited through all of them, and the eight rows that it lost none.
        w.ui->statusPausedLooks = 3;
        const JobRun run = w.run({8, 8, 8, 8}, [](int) { return blackRow(std::vector<std::uint8_t>(8, 200)); });
        EXPECT_EQ(run.rowResults.size(), 8u);
        bool pausedShown = false;
        // One state that is paused with its animation stopped is enough, since the others come
        // from before and after the pause.
        for (const auto& s : w.ui->statusStates) pausedShown |= s.paused && !s.animating;
        EXPECT_TRUE(pausedShown);
        EXPECT_FALSE(w.ui->statusStates.back().paused);
        EXPECT_EQ(w.ui->statusPausedLooks, 0);
    }
    {
        // Abort works while paused, and releases Pause.
        JobWorld w;
        // Far more looks than the test could want, so that it is the Abort that ends the waiting.
        w.ui->statusPausedLooks = 1000000;
        w.ui->statusRequests = {platform::StatusRequest::None, platform::StatusRequest::None,
                                platform::StatusRequest::Abort};
        w.ui->replies = {platform::ModalResult::Yes};
        const JobRun run = w.run({8, 8, 8, 8}, [](int) { return blackRow(std::vector<std::uint8_t>(8, 200)); });
        EXPECT_EQ(run.rowResults.size(), 1u);
        EXPECT_GE(w.ui->statusPauseReleased, 1);
        EXPECT_EQ(w.driver.job.Status, 1);
        EXPECT_TRUE(w.spooler->documents[0].ended);
    }
}

TEST(JobStatus, AnAbortAfterAWriteErrorStillEndsTheJob) {
    JobWorld w;
    // Writes fail from output row 3 on.
    w.spooler->beforeWrite = [&](const platform::MemorySpooler::Document& doc) {
        // Sets the limit once, to the bytes already received, so that everything written after
        // that point fails. The guard keeps later writes from replacing it.
        if (w.driver.job.CurrentRow >= 3 && !w.spooler->failWriteAfter) w.spooler->failWriteAfter = doc.bytes.size();
    };
    // Ten quiet looks and then the Abort, which puts it well after the first failed write; the job
    // has to live on with the error until then.
    w.ui->statusRequests.assign(10, platform::StatusRequest::None);
    w.ui->statusRequests.push_back(platform::StatusRequest::Abort);
    w.ui->replies = {platform::ModalResult::Yes};
    const JobRun run = w.run({640, 40, 640, 40}, [&](int) {
        w.clock->advance(300);
        return blackRow(std::vector<std::uint8_t>(640, 128));
    });
    ASSERT_EQ(run.rowResults.size(), 11u) << "the rows stop at the Abort";
    // Index 2 is the third output row, during which CurrentRow is already 3. The error is reported
    // by that row alone, and later rows return true again, so a caller cannot judge the job by its
    // last result.
    EXPECT_FALSE(run.rowResults[2]);
    EXPECT_TRUE(run.rowResults[4]) << "the write failed before";
    EXPECT_EQ(w.driver.job.Status, 1);
    EXPECT_TRUE(w.spooler->documents[0].ended);
}

}  // namespace
}  // namespace quendra::test
