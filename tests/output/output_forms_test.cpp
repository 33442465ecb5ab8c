/*
 * Drives the status, spool and progress windows without a display. A ScriptUi plays back scripted
 * clicks, one for each processMessages call, and WindowedUi turns them into requests that the
 * printing side collects by polling. Requests are handed out once and in order, whereas a pause is
 * a state that lasts until it is released. Other tests build a form directly and check its layout,
 * pictures and captions.
 */
#include "output/forms/output_forms.h"
#include "output/forms/windowed_ui.h"

#include <gtest/gtest.h>

#include <thread>

#include "output/status.h"
#include "platform/ui/script.h"

using namespace quendra;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

namespace {

// Six of the eight ink buttons are on, which enables RadioOrange (channel 4) but not RadioRed.
// Channel 0 is the one RadioBlack stands for.
platform::PrintStatusState sixInkState() {
    platform::PrintStatusState s;
    s.inkButtons = {true, true, true, true, true, true, false, false};
    s.separationChannel = 0;
    s.queueEntry = "Quendra on usb";
    s.animating = true;
    return s;
}

}  // namespace

TEST(StatusForm, ButtonsBecomeRequestsAndTheCloseButtonAsksToAbort) {
    auto script = std::make_shared<ScriptUi>(parseActions("click dabort\nclose\nclick dpause"));
    output::WindowedUi ui(script);
    ui.showStatusWindow(sixInkState());
    ASSERT_NE(ui.statusForm(), nullptr);
    // One call for each scripted action; nothing is taken in between, so the requests have to
    // queue up.
    for (int i = 0; i < 3; ++i) ui.processMessages();
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::Abort);
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::Close);
    // The dpause click was played as well but leaves no request behind: it shows up in
    // statusPaused() instead.
    EXPECT_EQ(ui.takeStatusRequest(), platform::StatusRequest::None);
    EXPECT_FALSE(ui.statusForm()->closed());   // the close button leaves the window open
    EXPECT_TRUE(ui.statusPaused());
    ui.releaseStatusPause();
    EXPECT_FALSE(ui.statusPaused());
    EXPECT_EQ(script->statusShown, 1);         // the terminal line beside the window
    ui.hideStatusWindow();
    EXPECT_EQ(ui.statusForm(), nullptr);
}

TEST(StatusForm, SeparationButtonsFollowTheInkSetAndReportTheChoice) {
    auto script = std::make_shared<ScriptUi>(parseActions("click RadioOrange\nclick CGRAYSCALE\nclick CheckBox1"));
    output::WindowedUi ui(script);
    ui.showStatusWindow(sixInkState());
    auto& f = *ui.statusForm();
    EXPECT_TRUE(f["RadioOrange"].enabled);
    EXPECT_FALSE(f["RadioRed"].enabled);
    EXPECT_TRUE(f["RadioBlack"].checked);
    // Plays the RadioOrange click alone; the other two actions stay in the script for the calls
    // further down.
    ui.processMessages();
    auto v = ui.takeStatusViewChoice();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->separation, 4);
    // Taking the choice clears it, so a poll without a new click yields nothing.
    EXPECT_FALSE(ui.takeStatusViewChoice());
    // Two clicks before the next poll are merged: the single choice taken afterwards carries both
    // the grayscale and the paper setting.
    ui.processMessages();
    ui.processMessages();
    v = ui.takeStatusViewChoice();
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->grayscale);
    EXPECT_TRUE(v->includePaper);
    // A disabled control refuses the click with an exception, so a script cannot pick an ink the
    // set does not have.
    EXPECT_THROW(f.click("RadioRed"), platform::ui::FormError);
}

TEST(StatusForm, DetailsAndPictures) {
    ScriptUi script;
    output::Tprintstatusform f(script);
    const auto [screenWidth, workHeight] = script.workArea();
    EXPECT_EQ(f.clientHeight, 530);
    // The window sits against the right edge of the work area, with its client area ending 8
    // pixels above the bottom.
    EXPECT_EQ(f.left, screenWidth - f.clientWidth);
    EXPECT_EQ(f.top, workHeight - 530 - 8);
    f.click("SpeedButton2");
    EXPECT_EQ(f.clientHeight, 131);
    EXPECT_FALSE(f["PageControl1"].visible);
    // Collapsing has to move the status bar along: it is 21 pixels high and now starts at 110
    // instead of staying near the bottom of the 530 pixel form.
    EXPECT_EQ(f["StatusBar1"].bounds.y, 131 - 21);

    // The state carries pointers to the bitmaps, so they have to be alive when showState reads
    // them.
    platform::Bitmap preview(210, 105, 24), sep(210, 105, 24);
    platform::PrintStatusState s = sixInkState();
    s.preview = &preview;
    s.separation = &sep;
    f.showState(s);
    const auto& frame = f["Shape4"].bounds;
    // Pictures are centred in their frame, and the shapes around them are placed from the
    // picture's position, not the frame's. A picture of another size therefore moves them too.
    EXPECT_EQ(f["imagePreview"].bounds.x, frame.x + (frame.width - 210) / 2);
    EXPECT_EQ(f["imagePreview"].bounds.y, frame.y + (frame.height - 105) / 2);
    EXPECT_EQ(f["Shape5"].bounds.x, f["imagePreview"].bounds.x + 3);
    EXPECT_EQ(f["Shape7"].bounds.x, f["imagesep"].bounds.x);
    EXPECT_EQ(f["Shape10"].bounds.y, f["imagesep"].bounds.y + 3);
}

TEST(StatusForm, QueueOpensTheCupsPageOrSaysItIsNotAvailable) {
    // The queue name is percent-encoded, a socket path as server means the local host, and port
    // 631 is added unless the server already names one. The last argument appends the options
    // query.
    EXPECT_EQ(output::printerQueueUrl("Quendra", "", false), "http://localhost:631/printers/Quendra");
    EXPECT_EQ(output::printerQueueUrl("Big Q&A", "/run/cups/cups.sock", true),
              "http://localhost:631/printers/Big%20Q%26A?op=set-printer-options");
    EXPECT_EQ(output::printerQueueUrl("Q", "printhost", false), "http://printhost:631/printers/Q");
    EXPECT_EQ(output::printerQueueUrl("Q", "printhost:8631", false), "http://printhost:8631/printers/Q");

    ScriptUi script;
    output::Tprintstatusform f(script);
    platform::PrintStatusState s = sixInkState();
    // Supplies the queue entry from which the button takes the printer name.
    f.showState(s);
    f.click("SpeedButton3");
    ASSERT_EQ(script.programs.size(), 1u);
    EXPECT_EQ(script.programs[0][0], "xdg-open");
    EXPECT_NE(script.programs[0][1].find("/printers/Quendra"), std::string::npos);   // cut before " on "
    // From here on the script reports that programs cannot be started, which leads to the message
    // instead of the browser.
    script.programsStart = false;
    f.click("SpeedButton3");
    EXPECT_EQ(script.messages.at(0).text, "Queue for Printer Quendra is not available");
}

TEST(StatusForm, RepaintsAtMostEveryHundredMilliseconds) {
    auto script = std::make_shared<ScriptUi>();
    output::WindowedUi ui(script);
    platform::PrintStatusState s = sixInkState();
    ui.showStatusWindow(s);
    for (int i = 0; i < 1000; ++i) {
        s.scanline = std::to_string(i);
        ui.updateStatusWindow(s);
    }
    // An upper limit and not an exact count, because a slow machine may spend more than 100 ms in
    // the loop.
    EXPECT_LE(ui.statusRepaints, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    ui.updateStatusWindow(s);
    // The last text set in the loop appears although most updates were not painted: skipped
    // updates lose nothing once the interval has passed.
    EXPECT_EQ(ui.statusForm()->find("label_scanline")->caption, "999");
    s.paused = true;   // Pause shows at once
    // Comes right after a repaint, so the 100 ms limit would hold it back if a change of the pause
    // state did not bypass it.
    ui.updateStatusWindow(s);
    EXPECT_TRUE(ui.statusForm()->find("dpause")->down);
}

TEST(SpoolForm, ShowsTheTransferAndQueuesItsButtons) {
    auto script = std::make_shared<ScriptUi>(parseActions("click dpause\nclick dabort\nclose"));
    output::WindowedUi ui(script);
    // The figures agree with each other: 16384 of 40000 bytes is 40.96 percent, cut to 40.
    platform::SpoolWindowState s{"Quendra", "job.prn", "0.04 Mb", "0.02 Mb", 40000, 16384, 40, true, true, false};
    ui.showSpoolWindow(s);
    auto& f = *ui.spoolForm();
    EXPECT_EQ(f.caption, "Spooling Print File");
    EXPECT_EQ(f.tag, 2);
    EXPECT_EQ(f["Label5"].caption, "job.prn");
    EXPECT_EQ(f["Label7"].caption, "0.04 Mb");
    EXPECT_EQ(f["ProgressBar1"].position, 40);
    EXPECT_TRUE(f["dabort"].visible);
    for (int i = 0; i < 3; ++i) ui.processMessages();
    EXPECT_TRUE(ui.spoolPaused());
    // The pause click came first in the script, yet Abort is the first request: pausing does not
    // enter the queue.
    EXPECT_EQ(ui.takeSpoolRequest(), platform::SpoolRequest::Abort);
    EXPECT_EQ(ui.takeSpoolRequest(), platform::SpoolRequest::Close);
    ui.releaseSpoolPause();
    EXPECT_FALSE(ui.spoolPaused());
    s.errorShown = true;
    // Updates the form that f already refers to; the window is not rebuilt.
    ui.updateSpoolWindow(s);
    EXPECT_TRUE(f["imageError"].visible);
    EXPECT_EQ(f["imageError"].hint, "Crop area is larger than print meadia.");
}

TEST(ProgressForm, TheStackGrowsWithTheSteps) {
    output::Tfprogress f;
    EXPECT_EQ(f.caption, "Progress");
    EXPECT_EQ(f["PaintBox1"].bounds.width, 163);
    EXPECT_EQ(f["PaintBox1"].bounds.height, 192);
    f.showInfo({"Progress", "Building Lookup Tables...", 32, 64});
    EXPECT_EQ(f["Label1"].caption, "Building Lookup Tables...");
    EXPECT_EQ(f["ProgressBar1"].position, 32);
    // Counts the pixels that differ from the background grey of 240 in the first or second of
    // their three bytes.
    const auto countColoured = [](const platform::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) n += b.scanLine(y)[3 * x] != 240 || b.scanLine(y)[3 * x + 1] != 240;
        return n;
    };
    // Kept as a number because the next showInfo replaces the picture.
    const int half = countColoured(f["PaintBox1"].picture);
    f.showInfo({"Progress", "", 64, 64});
    EXPECT_GT(countColoured(f["PaintBox1"].picture), half);
    EXPECT_GT(half, 0);
    // With no step done the picture is bare background, which also proves that the counter starts
    // from 0.
    EXPECT_EQ(countColoured(output::renderProgressCubes(0, 163, 192)), 0);
    // The first cube is black, the last white-ish faces of (255, 255, 255).
    EXPECT_EQ(output::progressCube(63).colour, (platform::Rgb{255, 255, 255}));
}
