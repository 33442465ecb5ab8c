/*
 * Carries a print job from source pixels to the printer engine and keeps the status window in step
 * with it. preparePrintJob builds the engine, channel rows, resample map and separation tables;
 * then come openPrinter, startDoc, startPage, the rows, endPage, endDoc, closePrinter and
 * finalizePrintJob. A source row is separated into ink channels kept in Driver::printJob, and the
 * output rows that follow are resampled from those channels until the next source row replaces
 * them. refreshStatus, run after a printed row, shows the figures and turns a confirmed Abort into
 * job.Status 1, which the bitmap jobs watch to stop.
 */
#include "plugin/job.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "colour/gma_multipoly_calc.h"
#include "platform/short_string.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "plugin/activation.h"
#include "plugin/job_record.h"
#include "plugin/path_settings.h"
#include "separation/screening.h"
#include "separation/separation.h"
#include "output/spool_file.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {

namespace {

// Changes the job record alone; the window shows the new stage after the next fillStatusFigures
// and window update.
void setStage(Driver& d, std::string_view text) { platform::writeShortString(d.job.StageText, 255, text); }

// Throws when no engine or engine row exists. printRowWith catches that and reports the row as
// failed, so a row sent before preparePrintJob ends as an error result.
output::TPrintEngine& engineOf(Driver& d) {
    if (!d.printJob.engine || !d.printJob.engine->Row) throw std::logic_error("No print job is prepared");
    return *d.printJob.engine;
}

// ---- Status window ------------------------------------------------------------------

// The figures and texts RefreshStatus shows, for the job record now.
void fillStatusFigures(Driver& d) {
    const RenderSettings& job = d.job;
    platform::PrintStatusState& state = d.printJob.status.texts();
    const output::StatusFigures f = output::statusFigures(job, d.clock().now());
    state.jobName = platform::readShortString(job.JobName);
    state.stage = platform::readShortString(job.StageText);
    state.pageNumber = std::to_string(job.PageNumber);
    state.elapsed = f.elapsed;
    state.remaining = f.remaining;
    state.totalTime = f.totalTime;
    state.sent = f.sent;
    state.totalSize = f.totalSize;
    state.scanline = f.scanline;
    state.throughput = f.throughput;
    state.speed = f.speed;
    state.statusBar = f.statusBar;
    state.progress = f.percent;
}

// Does nothing when the window already exists. The window's state is created and filled before the
// Ui shows it, so it does not open with empty figures.
void showStatusWindow(Driver& d) {
    JobState& js = d.printJob;
    if (js.status.exists()) return;
    js.status.create(d.job, js.thumbnail);
    // The Queue button's printer.
    try {
        // A missing spooler, an unknown printer index or a standard exception from the lookup
        // costs the queue entry's name and nothing more; the window still opens.
        if (auto& spooler = d.services().spooler)
            if (auto entry = spooler->printerAt(d.job.PrinterIndex)) js.status.texts().queueEntry = entry->name;
    } catch (const std::exception&) {
    }
    // The window opens with the figures of the job as it stands.
    fillStatusFigures(d);
    d.ui().showStatusWindow(js.status.state());
    d.ui().processMessages();
}

// A second call returns at once, which lets closePrinter and finalizePrintJob both call it.
void closeStatusWindow(Driver& d) {
    JobState& js = d.printJob;
    if (!js.status.exists()) return;
    js.status.destroy();
    d.ui().hideStatusWindow();
}

// The Abort button: confirmed, it releases Pause and marks the job aborted.
void abortClicked(Driver& d) {
    output::StatusWindow& win = d.printJob.status;
    platform::Ui& ui = d.ui();
    // Once an Abort is confirmed, further clicks still waiting in the queue ask no second
    // question.
    if (win.abortMark) return;
    win.texts().animating = false;
    ui.updateStatusWindow(win.state());
    // Any answer but No counts as a confirmation.
    if (ui.askStatusAbort(kAbortPrinting) != platform::ModalResult::No) {
        ui.releaseStatusPause();
        win.abortMark = true;
    }
}

// What the user did in the window: Abort, or closing it, which is refused and asks the
// Abort question instead.
void takeStatusRequests(Driver& d) {
    platform::Ui& ui = d.ui();
    // Drains all waiting requests in one go, so several clicks made between two refreshes are
    // handled together.
    for (auto r = ui.takeStatusRequest(); r != platform::StatusRequest::None; r = ui.takeStatusRequest()) {
        // Trying to close the window lifts Pause before the question is asked, so printing goes on
        // even if the answer is No.
        if (r == platform::StatusRequest::Close) ui.releaseStatusPause();
        abortClicked(d);
    }
    // The separation buttons, "Grayscale" and "Include Paper" recompute the separation view.
    if (auto view = ui.takeStatusViewChoice(); view && d.printJob.status.exists()) {
        output::StatusWindow& win = d.printJob.status;
        const output::Thumbnail& thumbnail = d.printJob.thumbnail;
        win.setGrayscale(thumbnail, view->grayscale);
        win.setIncludePaper(thumbnail, view->includePaper);
        win.selectSeparation(thumbnail, view->separation);
        ui.updateStatusWindow(win.state());
    }
}

// UpdatePreview: thumbnail row t from the channel rows, then the window's pictures.
void updatePreview(Driver& d, int t) {
    JobState& js = d.printJob;
    const auto rows = js.channelRows.rows();
    // The row array may hold more entries than the job has channels; the span covers just the
    // first channels() of them.
    const std::span<const std::uint8_t* const> channels(rows.data(), static_cast<std::size_t>(js.channelRows.channels()));
    if (!output::fillThumbnailRow(js.thumbnail, t, channels, js.channelRows.width(),
                                  output::inverseInkCurves(d.colour.inkCurves)))
        return;
    if (!js.status.exists()) return;
    js.status.previewRowFilled(js.thumbnail, t);
    d.ui().processMessages();
}

// Plugin_PrintRow with the separation of a data row given: the bitmap job of two ink
// bitmaps separates its own way.
template <typename Separate>
bool printRowWith(Driver& d, std::int32_t rowIndex, Separate&& separate) {
    // Handles two kinds of call. A negative rowIndex separates a source row into js.channelRows
    // and prints nothing; any other index prints one output row from the channels the last source
    // row left there. The result is true for an error.
    JobState& js = d.printJob;
    // A skipped row counts as a success, so the caller carries on through the whole job.
    if (js.debugPrintMode == 1) return false;
    bool result = false;
    try {
        if (rowIndex < 0) {
            output::TPrintEngine& engine = engineOf(d);
            separate(js.channelRows);
            // preparePrintJob accepts an output height of 0, and such a job has no position to map
            // to a thumbnail row.
            if (d.job.OutputHeight > 0) {
                // Row->RowIndex is still the output row printed last, because a source row arrives
                // ahead of the output rows made from it.
                const int t = output::thumbnailRowFor(js.thumbnail, engine.Row->RowIndex, d.job.OutputHeight);
                // Neighbouring source rows can fall on the same thumbnail row; it is filled for
                // the first of them and the others cost no redraw.
                if (t != js.thumbnail.lastRow) updatePreview(d, t);
            }
            return false;
        }
        if (js.debugPrintMode == 2) return false;
        output::TPrintEngine& engine = engineOf(d);
        d.job.CurrentRow = rowIndex;
        // Brings the channels from source width to the engine's row through the resample map. This
        // has to come before PrintRow, which is handed that same engine row.
        transferChannelRows(js.channelRows, js.resample, engine);
        // The sign flips for each printed row: a Direction of 1 becomes -1, and 1 again on the row
        // after.
        engine.Row->Direction = -engine.Row->Direction;
        engine.Row->RowIndex = rowIndex;
        engine.PrintRow(*engine.Row);
        // The job record counts in 32 bits; a longer job shows the largest count it can.
        d.job.BytesSent = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(engine.BytesWritten, 0, std::numeric_limits<std::int32_t>::max()));
        if (engine.Error) {
            result = true;
            // Makes the refreshStatus below pass its time check at once, so the error appears
            // without waiting for the interval.
            js.refreshDeadline = 0;
            setStage(d, "Print Error Detected!");
        }
    } catch (...) {
        // An exception becomes an error result and skips the status refresh.
        return true;
    }
    // A failure while refreshing the window must not change the result of a row that has already
    // been handled.
    try {
        refreshStatus(d);
    } catch (...) {
    }
    return result;
}

}  // namespace

// ---- The job exports ----------------------------------------------------------------

bool preparePrintJob(Driver& d, std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t outputWidth,
                     std::int32_t outputHeight, std::int32_t colourMode, std::string_view title) {
    JobState& js = d.printJob;
    RenderSettings& job = d.job;
    try {
        // A failure here does not end the preparation; the fields set below are written over
        // whatever the record then holds.
        initJobRecord(d);
    } catch (...) {
    }
    js.engine.reset();
    // Nothing of an earlier job is left to print into, also when this one fails.
    js.channelRows.free();
    js.thumbnail.free();
    js.resample.clear();
    js.walker = {};
    // The record takes the title, mode and sizes before they are checked, so after a refusal it
    // still describes the refused job.
    platform::writeShortString(job.JobName, 255, title);
    job.ColourMode = colourMode;
    job.SourceWidth = sourceWidth;
    job.SourceHeight = sourceHeight;
    job.OutputWidth = outputWidth;
    job.OutputHeight = outputHeight;

    // Sizes no job can have, and colour modes no row can be separated in (RGB, L*a*b* and
    // direct ink are the modes), fail before anything is made for them.
    if ((colourMode != kColourModeRgb && colourMode != kColourModeLab && colourMode != kColourModeDirect) || sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight < 0 || sourceWidth > kMaxJobWidth ||
        outputWidth > kMaxJobWidth)
        return true;

    try {
        js.engine = d.engineClass->create({d.spooler(), d.screening, d.ui(), d.settings.Unidirectional, d.settings.Passes});
        output::TPrintEngine& e = *js.engine;
        e.XResolution = job.XResolution;
        e.YResolution = job.YResolution;
        e.Reserved2 = job.Reserved588;
        e.DotMode = job.DotMode;
        e.SetScreenThreads(d.services().screenThreads);
    } catch (...) {
        // Without an engine the later steps stay harmless to call: openPrinter returns 1, startDoc
        // returns true and the page calls do nothing.
        js.engine.reset();
        return true;
    }

    try {
        output::TPrintEngine& e = *js.engine;
        e.SetInkSet(job.InkSet);
        separation::loadScreens(d.screening, job.DitherType,
                                {getPath(d.registry(), d.folders(), "DataDir"), job.XResolution, job.YResolution});
        // Error diffusion takes the place of a dither screen, so the engine is given type 0 while
        // the job record keeps its own DitherType.
        e.SetDitherType(job.ErrorDiffusion ? 0 : job.DitherType);
        separation::makeNoiseTable(d.screening, job.NoiseAmount);
        e.OutputWidth = job.OutputWidth;
        e.OutputHeight = job.OutputHeight;
        e.SetupRow(e.Planes, e.BitsPerPixel, job.OutputWidth, job.ErrorDiffusion != 0);
        e.SetupPlanes();
        e.SetScreenAngles(job.ScreenAngles);

        // Channel rows are as wide as the source, not the output. With a source of 1000 pixels and
        // an output of 4000, the resample map built below spreads 1000 values over 4000 when an
        // output row is printed.
        js.channelRows.allocate(job.Channels, job.SourceWidth);
        js.thumbnail.allocate(job.Channels, output::thumbnailSize(job.SourceWidth, job.SourceHeight));
        js.resample.build(job.SourceWidth, job.OutputWidth);

        buildSeparationTables(d, job.ColourMode, job.Channels);
    } catch (...) {
        // Unlike the failure above, this one leaves the engine in place; finalizePrintJob or the
        // next preparePrintJob releases it.
        return true;
    }
    return false;
}

// Returns 0 when the printer is open and 1 otherwise. The status window is created only after a
// successful open, so a failed attempt does not bring one up.
std::int32_t openPrinter(Driver& d) {
    JobState& js = d.printJob;
    if (!js.engine) return 1;
    platform::Spooler& spooler = d.spooler();
    // Clears an older code, so that the one read after a failed Open belongs to this attempt.
    spooler.clearLastError();
    if (js.engine->Open(d.job.PrinterIndex, platform::readShortString(d.job.JobName),
                        platform::readShortString(d.job.OutputFile))) {
        showStatusWindow(d);
        // A deadline equal to the current tick has already passed, so the next refreshStatus runs
        // in full.
        js.refreshDeadline = d.clock().now();
        return 0;
    }
    // Read straight after the failure, before the refresh and the message box make calls of their
    // own.
    const std::uint32_t code = spooler.lastError();
    js.refreshDeadline = 0;
    refreshStatus(d);
    if (code != kSilentOpenError) d.ui().showMessage(std::string(kCantOpenPrinter) + spooler.errorText(code));
    return 1;
}

// Without an engine this reports an error, while the page calls below return 0 in the same case.
bool startDoc(Driver& d, std::string_view docName) {
    platform::writeShortString(d.job.JobName, 255, docName);
    setStage(d, "Printing Header...");
    d.job.PageCounter = 0;
    if (!d.printJob.engine) return true;
    d.printJob.engine->StartDoc();
    return d.printJob.engine->Error;
}

std::int32_t startPage(Driver& d, std::int32_t pageNo) {
    JobState& js = d.printJob;
    d.job.PageStartTicks = d.clock().now();
    // PageNumber is the number the caller gives, while PageCounter counts the pages started since
    // startDoc; the two differ when a caller does not number from 1.
    d.job.PageNumber = pageNo;
    setStage(d, "Printing...");
    d.job.PageCounter += 1;
    js.status.clearPreview();
    if (js.engine) {
        // Every plane's screen starts again at position 0.
        js.engine->SetScreenAngles(d.job.ScreenAngles);
        js.engine->StartPage();
    }
    return 0;
}

bool printRow(Driver& d, const std::uint8_t* row0, const std::uint8_t* row1, const std::uint8_t* row2,
              const std::uint8_t* row3, std::int32_t count, std::int32_t rowIndex) {
    return printRowWith(d, rowIndex, [&](ChannelRows& rows) {
        // The channel rows were allocated for SourceWidth pixels, so a longer row is cut: a count
        // of 1200 in a job of width 1000 separates 1000 pixels.
        const int n = std::min(count, d.job.SourceWidth);
        // Direct ink uses all four input rows; the table walker takes three, so row3 is ignored in
        // the other modes.
        if (d.job.ColourMode == 5) separateRowDirect(d.colour, row0, row1, row2, row3, n, rows);
        else {
            // Set up at the first data row, from the tables as Insert_SpotColor left them.
            TableWalker& walker = d.printJob.walker;
            if (!walker.ready()) walker = TableWalker(d.separation.tables);
            walker.walk(d.job.ColourMode, row0, row1, row2, n, rows);
        }
    });
}

// This call and those down to endDoc pass straight to the engine, do nothing to it when there is
// none, and return 0 either way. A write error has to be read through jobError.
std::int32_t endPage(Driver& d) {
    if (d.printJob.engine) d.printJob.engine->EndPage();
    return 0;
}

std::int32_t startCut(Driver& d) {
    if (d.printJob.engine) d.printJob.engine->StartCut();
    return 0;
}

std::int32_t endCut(Driver& d) {
    if (d.printJob.engine) d.printJob.engine->EndCut();
    return 0;
}

std::int32_t printVector(Driver& d, std::int32_t flags, double x, double y) {
    if (d.printJob.engine) d.printJob.engine->Vector(flags, static_cast<float>(x), static_cast<float>(y));
    return 0;
}

std::int32_t endDoc(Driver& d) {
    setStage(d, "Printing Footer...");
    if (d.printJob.engine) d.printJob.engine->EndDoc();
    return 0;
}

void closePrinter(Driver& d) {
    JobState& js = d.printJob;
    // A Status other than 0 also stops the window's animation in the refresh below.
    d.job.Status = 1;
    setStage(d, "Finalizing Printjob...");
    // Lets the final stage text show at once, whatever time the last refresh left as the deadline.
    js.refreshDeadline = 0;
    std::exception_ptr failure;
    try {
        refreshStatus(d);
    } catch (...) {
    }
    // Remembered before Close, so the message below appears only for an error that Close itself
    // brought up.
    const bool failedBefore = js.engine && js.engine->Error;
    try {
        if (js.engine) js.engine->Close();
    } catch (...) {
        // Held back until the window is closed, then thrown again at the end; otherwise the status
        // window would stay on screen.
        failure = std::current_exception();
    }
    // The end of the document failed where every write had gone through: nothing else
    // told the user, so this does, with the spooler's reason.
    if (js.engine && js.engine->Error && !failedBefore) {
        setStage(d, "Print Error Detected!");
        try {
            platform::Spooler& spooler = d.spooler();
            d.ui().showMessage(std::string(kPrintingError) + spooler.errorText(spooler.lastError()));
        } catch (...) {
        }
    }
    closeStatusWindow(d);
    if (failure) std::rethrow_exception(failure);
}

bool jobError(const Driver& d) { return d.printJob.engine && d.printJob.engine->Error; }

// Can follow a preparation that failed half way or a job already closed: each step copes with
// having nothing to release, and a failing step does not keep the engine from being released last.
void finalizePrintJob(Driver& d) {
    JobState& js = d.printJob;
    try {
        freeSeparationTables(d);
    } catch (...) {
    }
    js.channelRows.free();
    js.thumbnail.free();
    js.resample.clear();
    js.walker = {};
    // A host that skipped Plugin_ClosePrinter leaves no window behind the engine.
    try {
        closeStatusWindow(d);
    } catch (...) {
    }
    js.engine.reset();
}

void loadProfile(Driver& d) {
    activateProfile(d, d.settings.ProfileName.view(), false, 0.0);
    // Comes after the profile's activation, so the record from the settings is the active one on
    // return.
    colour::setActiveGmaRecord(d.colour, d.settings.Gma);
}

void freeProfile(Driver& d) { releaseProfile(d); }

// ---- Status -------------------------------------------------------------------------

void refreshStatus(Driver& d) {
    JobState& js = d.printJob;
    output::StatusWindow& win = js.status;
    if (!win.exists()) return;
    // Ticks are unsigned 32-bit values, and their difference is read as signed. With a deadline of
    // 0xFFFFFFF0 and a tick of 5 the difference is 21, so the refresh runs; with a deadline of
    // 0x10 and a tick of 0xFFFFFFE0 it is -48, so it waits.
    const std::uint32_t now = d.clock().now();
    // Deadline 0 always passes; otherwise compare across the tick count's wrap.
    if (js.refreshDeadline != 0 && static_cast<std::int32_t>(now - js.refreshDeadline) < 0) return;
    // Counted from the present tick, not from the old deadline, so a long gap is followed by one
    // refresh and not by a burst. If the sum wraps to exactly 0, the next refresh merely comes
    // early.
    js.refreshDeadline = now + output::kStatusRefreshMs;

    platform::Ui& ui = d.ui();
    RenderSettings& job = d.job;
    platform::PrintStatusState& state = win.texts();

    // Taken before Pause is looked at, so an Abort already confirmed does not enter the wait.
    takeStatusRequests(d);
    if (!win.abortMark && ui.statusPaused()) {
        state.paused = true;
        state.animating = false;
        // The paused look must be on screen before the loop, which holds this thread and with it
        // the printing.
        ui.updateStatusWindow(win.state());
        // Ends when Pause is released or an Abort is confirmed; requests are taken inside the loop
        // because nothing else would handle the buttons meanwhile.
        while (!win.abortMark && ui.statusPaused()) {
            ui.waitStatusPaused();
            takeStatusRequests(d);
        }
        state.paused = false;
    }

    // Filled after the wait, so the times shown are those of the moment printing resumes.
    fillStatusFigures(d);

    const bool error = js.engine && js.engine->Error;
    state.animating = job.Status == 0 && !error;
    state.errorShown = error;
    // The first failure's reason stays with the mark (a later call may clear the code).
    if (!error) {
        state.errorText.clear();
    } else if (state.errorText.empty()) {
        platform::Spooler& spooler = d.spooler();
        // A code of 0 leaves the text empty, and the next refresh asks again.
        if (const std::uint32_t code = spooler.lastError()) {
            std::string text = spooler.errorText(code);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            state.errorText = std::move(text);
        }
    }
    // A confirmed Abort ends the job, also after a write error.
    if (job.Status == 0 && win.abortMark) job.Status = 1;

    ui.processMessages();
    ui.updateStatusWindow(win.state());
}

// ---- Bitmap jobs --------------------------------------------------------------------

namespace {

// What one bitmap job needs. title and docName are views, so the strings behind them must live
// until runBitmapJob returns.
struct BitmapJobPlan {
    int sourceWidth = 0, sourceHeight = 0;
    std::int32_t outputWidth = 0, outputHeight = 0;
    std::int32_t colourMode = 1;
    bool retryOpen = true;             // repeat the printer opening while the user says Retry
    bool cursorBeforeClose = false;    // the normal cursor comes back before the printer closes
    std::string_view title, docName;
};

// Converts a length in bitmap pixels to printer dots, rounding down: 1000 pixels at 300 dpi on a
// 1440 dpi printer give 4800. The product is formed in 64 bits and clamped, and preparePrintJob
// then refuses a width beyond kMaxJobWidth. bitmapDpi must not be 0; both callers check this
// first.
std::int32_t scaled(int pixels, std::int32_t printerDpi, std::int32_t bitmapDpi) {
    const std::int64_t v = std::int64_t{pixels} * printerDpi / bitmapDpi;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// The job sequence of the bitmap jobs. dataRow(s) hands over source row s, outputRow(r)
// prints output row r; both return true on an error.
template <typename DataRow, typename OutputRow>
bool runBitmapJob(Driver& d, const BitmapJobPlan& plan, DataRow&& dataRow, OutputRow&& outputRow) {
    platform::Ui& ui = d.ui();
    // Abort unless the user pressed Retry.
    const auto abortChosen = [&] {
        return ui.messageDlg(kJobProblem, platform::MsgType::Confirmation, platform::mbAbort | platform::mbRetry) !=
               platform::ModalResult::Retry;
    };
    // Becomes true only when a step failed and the user did not choose Retry.
    bool result = false;
    bool cursorRestored = false;
    // The flag lets finish call this twice while the cursor is restored once.
    const auto restoreCursor = [&] {
        if (!cursorRestored) ui.setBusyCursor(false);
        cursorRestored = true;
    };
    ui.setBusyCursor(true);
    // Runs on the normal path and on the exception path. An exception from closePrinter is dropped
    // here so that finalizePrintJob still releases the job.
    const auto finish = [&] {
        if (plan.cursorBeforeClose) restoreCursor();
        try {
            closePrinter(d);
        } catch (...) {
        }
        finalizePrintJob(d);
        restoreCursor();
    };
    try {
        // The steps until the document ends; false skips Plugin_EndDoc.
        const auto steps = [&]() -> bool {
            // The question is asked only if the step failed. Retry continues with opening the
            // printer; it does not prepare the job again.
            if (preparePrintJob(d, plan.sourceWidth, plan.sourceHeight, plan.outputWidth, plan.outputHeight,
                                plan.colourMode, plan.title) &&
                abortChosen()) {
                // Nothing was printed, and the caller hears of the failure.
                result = true;
                return false;
            }
            while (openPrinter(d) != 0) {
                if (abortChosen()) {
                    result = true;
                    return true;
                }
                // Without retryOpen there is a single attempt, and Retry goes on to startDoc.
                if (!plan.retryOpen) break;
            }
            if (startDoc(d, plan.docName) && abortChosen()) {
                result = true;
                return true;
            }
            // Each page prints the whole bitmap again, from its first row.
            for (std::int32_t page = 1; page <= d.job.PageTotal; ++page) {
                startPage(d, page);
                // No source row has this number, so the first output row of a page hands over its
                // source row even if the last page ended on the same one.
                int previous = -1;
                for (std::int32_t r = 0; r < plan.outputHeight; ++r) {
                    // Maps the first output row to the first source row and the last to the last.
                    // With 3 source rows and 5 output rows, r = 0 to 4 gives s = 0, 0, 1, 1, 2. A
                    // single output row would make the divisor 0, so it takes row 0.
                    const int s = plan.outputHeight > 1
                                      ? static_cast<int>(std::int64_t{plan.sourceHeight - 1} * r / (plan.outputHeight - 1))
                                      : 0;
                    // When enlarging, a repeated source row is separated once and its channels are
                    // printed again. When reducing, rows are skipped: 5 source rows on 3 output
                    // rows use 0, 2 and 4.
                    if (s != previous) {
                        previous = s;
                        if (dataRow(s) && abortChosen()) {
                            result = true;
                            return true;
                        }
                    }
                    if (outputRow(r) && abortChosen()) {
                        result = true;
                        return true;
                    }
                    // refreshStatus sets this within outputRow after a confirmed Abort, so the
                    // loop stops after the current row.
                    if (d.job.Status == 1) break;
                }
                // Leaves without endPage, but endDoc still follows. The result stays false,
                // because an Abort from the status window is not a failed step.
                if (d.job.Status == 1) return true;
                endPage(d);
            }
            return true;
        };
        if (steps()) endDoc(d);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

}  // namespace

bool printBitmapJob(Driver& d, const platform::Bitmap& bitmap, Quendra_Point resolution, std::int32_t colourMode,
                    float curveGamma, std::string_view title, std::string_view docName) {
    initJobRecord(d);
    // scaled divides by these values.
    if (resolution.X == 0 || resolution.Y == 0) return false;
    if (bitmap.bitsPerPixel() != 32) throw std::invalid_argument("A bitmap job needs 32 bits per pixel");
    BitmapJobPlan plan;
    plan.sourceWidth = bitmap.width();
    plan.sourceHeight = bitmap.height();
    plan.outputWidth = scaled(plan.sourceWidth, d.settings.XResolution, resolution.X);
    plan.outputHeight = scaled(plan.sourceHeight, d.settings.YResolution, resolution.Y);
    plan.colourMode = colourMode;
    plan.title = title;
    plan.docName = docName;

    const std::size_t width = static_cast<std::size_t>(plan.sourceWidth);
    std::vector<std::uint8_t> rows[4];
    for (auto& r : rows) r.assign(width + 1, 255);
    // Done before runBitmapJob, whose preparePrintJob builds the separation tables.
    activateProfile(d, d.settings.ProfileName.view(), false, curveGamma);

    return runBitmapJob(
        d, plan,
        [&](int s) {
            const std::uint8_t* line = bitmap.scanLine(s);
            for (std::size_t x = 0; x < width; ++x)
                for (std::size_t b = 0; b < 4; ++b) rows[b][x] = line[4 * x + b];
            // Index -1 marks a data row: the four separate byte rows just filled from the
            // interleaved pixels are turned into ink channels.
            return printRow(d, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), plan.sourceWidth, -1);
        },
        [&](std::int32_t r) {
            // The pointers only fill the parameter list here; an output row is printed from the
            // stored channels and does not read them.
            return printRow(d, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), plan.sourceWidth, r);
        });
}

bool printTwoBitmapJob(Driver& d, const platform::Bitmap& a, const platform::Bitmap& b, Quendra_Point resolution,
                       std::string_view title, std::string_view docName) {
    initJobRecord(d);
    if (resolution.X == 0 || resolution.Y == 0) return false;
    // Both bitmaps are read with the same row number and the same pixel count, so their sizes must
    // agree.
    if (a.bitsPerPixel() != 24 || b.bitsPerPixel() != 24 || a.width() != b.width() || a.height() != b.height())
        throw std::invalid_argument("A two-bitmap job needs two 24-bit bitmaps of one size");
    BitmapJobPlan plan;
    plan.sourceWidth = a.width();
    plan.sourceHeight = a.height();
    plan.outputWidth = scaled(plan.sourceWidth, d.settings.XResolution, resolution.X);
    plan.outputHeight = scaled(plan.sourceHeight, d.settings.YResolution, resolution.Y);
    plan.colourMode = 5;
    plan.retryOpen = false;
    plan.cursorBeforeClose = true;
    plan.title = title;
    plan.docName = docName;
    activateProfile(d, d.settings.ProfileName.view(), false, 0.0);

    // Point into the bitmaps, not at copies. The data row step sets both before it calls row(-1),
    // the only use that reads them.
    const std::uint8_t* lineA = nullptr;
    const std::uint8_t* lineB = nullptr;
    // Serves both steps: -1 separates the two current lines, and 0 or more prints that output row.
    const auto row = [&](std::int32_t rowIndex) {
        return printRowWith(d, rowIndex, [&](ChannelRows& rows) {
            separateRowInkAmounts(d.colour, lineA, lineB, std::min(plan.sourceWidth, d.job.SourceWidth), rows);
        });
    };
    return runBitmapJob(
        d, plan,
        [&](int s) {
            lineA = a.scanLine(s);
            lineB = b.scanLine(s);
            return row(-1);
        },
        row);
}

bool ripBmp(Driver& d, const platform::Bitmap* bitmap, std::int32_t mode, Quendra_Point resolution,
            bool useGamutMapping, std::string_view title, std::string_view docName) {
    if (!bitmap) throw std::invalid_argument("No bitmap to print");
    const platform::Bitmap copy = bitmap->bitsPerPixel() == 32 ? *bitmap : bitmap->converted(32);
    std::uint8_t& disabled = d.settings.Gma.disabled;
    // The switch sits in the shared settings, so the old value goes back on both the normal and
    // the exception exit, and the next job finds it as it was.
    const std::uint8_t kept = disabled;
    disabled = useGamutMapping ? 0 : 1;
    try {
        const bool result = printBitmapJob(d, copy, resolution, mode, 0.0f, title, docName);
        disabled = kept;
        return result;
    } catch (...) {
        disabled = kept;
        throw;
    }
}

std::int32_t spoolPrintJob(Driver& d, std::string_view fileName) {
    // Takes the printer from the settings, not from the job record, so it needs no prepared job.
    return output::spoolFile(d.spooler(), d.ui(), fileName, d.settings.PrinterIndex);
}

}  // namespace quendra::plugin
