/*
 * Shows the status and progress windows on made-up data, without a print job behind them. For the
 * status window a fixed job record and a computed colour wheel feed a StatusWindow, whose state is
 * copied to the form by showState; clicks on the view controls change the StatusWindow first and
 * then show its state again. The job, thumbnail, window and form are locals that the handlers
 * capture by reference, which holds because showModal runs before they go out of scope.
 */
#include "output/forms/demo_windows.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "output/forms/output_forms.h"
#include "output/status.h"
#include "platform/short_string.h"

namespace quendra::output {

using platform::ui::Control;

namespace {

// The numbers agree with texts set elsewhere: 12000 and 6000 pixels at 300 dpi are the 40 x 20
// inches of jobSize, and row 2000 of 6000 is the third that the preview shows. Change them
// together.
RenderSettings demonstrationJob() {
    RenderSettings job{};
    job.OutputWidth = 12000;
    job.OutputHeight = 6000;
    job.XResolution = 300;
    job.YResolution = 300;
    job.InkSet = 1;
    job.PageCounter = 1;
    job.PageTotal = 1;
    job.PageNumber = 1;
    job.CurrentRow = 2000;
    job.BytesSent = 23456789;
    job.PageStartTicks = 0;
    platform::writeShortString(job.JobName, 255, "Demonstration");
    platform::writeShortString(job.StageText, 255, "Printing...");
    return job;
}

// A colour wheel in K, C, M, Y, O, G plane values (255 = no ink).
void fillThumbnail(Thumbnail& t, int rows) {
    // Needs an allocated thumbnail with at least six channels' worth of meaning only from index 4
    // on: channels 0 to 3 are written unconditionally, later ones as far as they exist.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < t.width(); ++x) {
            const double dx = x - t.width() / 2.0, dy = y - t.height() / 2.0;
            // r is 0 at the centre and 1 on a circle touching the top and bottom edges; beyond it
            // the ink stays at rim strength because amount caps r at 1.
            const double hue = std::atan2(dy, dx), r = std::hypot(dx, dy) / (t.height() / 2.0);
            const auto amount = [&](double phase) {
                // Ink is strongest at the channel's own hue and gone from 90 degrees away. Halfway
                // out on that hue v is 0.5, stored as 127.
                const double v = std::clamp(std::cos(hue - phase) * std::min(r, 1.0), 0.0, 1.0);
                return static_cast<std::uint8_t>(255 - 255 * v);
            };
            const std::size_t i = static_cast<std::size_t>(y) * t.width() + x;
            t.channel(0)[i] = static_cast<std::uint8_t>(r > 1 ? 140 : 255);
            t.channel(1)[i] = amount(0);
            t.channel(2)[i] = amount(2.09);
            t.channel(3)[i] = amount(4.19);
            // Phases are in radians: 2.09 is about 120 degrees, and 1.05 puts channel 4 midway
            // between channels 1 and 2.
            for (int ch = 4; ch < t.channels(); ++ch) t.channel(ch)[i] = amount(1.05 + 2.09 * (ch - 4));
        }
}

}  // namespace

platform::ModalResult showDemonstrationStatus(platform::Ui& ui) {
    RenderSettings job = demonstrationJob();
    Thumbnail thumbnail;
    thumbnail.allocate(6, thumbnailSize(job.OutputWidth, job.OutputHeight));
    StatusWindow window;
    window.create(job, thumbnail);
    // A third of the rows printed.
    const int printed = thumbnail.rows() / 3;
    // The planes are filled to full height before the loop, so the data is there when each row is
    // reported; only the reported rows count as printed.
    fillThumbnail(thumbnail, thumbnail.rows());
    for (int t = 0; t < printed; ++t) {
        thumbnail.lastRow = t;
        window.previewRowFilled(thumbnail, t);
    }

    // A reference into the window, so these assignments must come before the form is given
    // window.state().
    platform::PrintStatusState& s = window.texts();
    const StatusFigures f = statusFigures(job, 42000);
    s.jobName = "Demonstration";
    s.stage = "Printing...";
    s.pageNumber = "1";
    s.elapsed = f.elapsed;
    s.remaining = f.remaining;
    s.totalTime = f.totalTime;
    s.sent = f.sent;
    s.totalSize = f.totalSize;
    s.scanline = f.scanline;
    s.speed = f.speed;
    s.throughput = f.throughput;
    s.statusBar = f.statusBar;
    s.progress = f.percent;
    s.jobSize = "40.00 x 20.00 in.";
    s.resolution = "300 x 300 dpi.";
    s.animating = true;

    Tprintstatusform form(ui);
    form.showState(window.state());
    form["dabort"].onClick = [&] {
        // Any answer but No closes the form.
        if (ui.askStatusAbort("Abort Printing?") != platform::ModalResult::No) form.close(platform::ModalResult::OK);
    };
    const auto view = [&] {
        form.SeparationClick();
        // Dereferenced without a test: SeparationClick must have set the choice. The reset then
        // keeps an old choice from being taken for a new one.
        const platform::StatusViewChoice v = *form.viewChoice;
        form.viewChoice.reset();
        window.setGrayscale(thumbnail, v.grayscale);
        window.setIncludePaper(thumbnail, v.includePaper);
        window.selectSeparation(thumbnail, v.separation);
        form.showState(window.state());
    };
    for (Control& c : form.controls())
        if (c.kind == platform::ui::Kind::RadioButton || c.name == "CGRAYSCALE" || c.name == "CheckBox1")
            c.onClick = view;
    // The close button asks the Abort question, as during a job.
    form.onCloseQuery = [&](bool& canClose) {
        // If the question is answered No, the form has not been closed and canClose stays false.
        canClose = false;
        form["dabort"].onClick();
        canClose = form.closed();
    };
    return ui.showModal(form);
}

bool showDemonstrationProgress(platform::Ui& ui) {
    platform::ProgressInfo info{"Progress", "Building Lookup Tables...", 0, 64};
    // Runs 65 times, as both the empty bar at 0 and the full one at 64 are shown; processMessages
    // lets the window respond between steps.
    for (int step = 0; step <= 64; ++step) {
        info.position = step;
        ui.showProgress(info);
        ui.processMessages();
    }
    ui.hideProgress();
    return true;
}

}  // namespace quendra::output
