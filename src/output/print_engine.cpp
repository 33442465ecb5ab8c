/*
 * Screens the planes of print rows and carries the job's bytes to a spooler document. The base
 * class owns the open document, the row buffers and, for wide rows, a queue of worker threads; the
 * generic class adds the ink set's plane layout. SetupRow comes before SetupPlanes, which writes
 * the flags that decide how a plane is screened. PrintRow then screens through the queue or on the
 * calling thread and splits the dots among the drop planes. Both ways advance the same shared
 * screening state, so they must visit the planes in the same order.
 */
#include "output/print_engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "output/plane_workers.h"
#include "platform/ui.h"

namespace quendra::output {

namespace {

// The highest value a pixel of this depth holds: 3 for 2 bits, 1 for 1 bit. A depth other than 2
// is taken as 1 bit.
int levelsFor(int bitsPerPixel) { return bitsPerPixel == 2 ? 3 : 1; }

}  // namespace

// --- TPrintEngine

TPrintEngine::TPrintEngine(const EngineServices& services) : services_(services) {}

TPrintEngine::~TPrintEngine() = default;

// The old row goes before the arguments are checked, so a call that throws on them leaves the
// engine without a row. The new record is built aside and moved into Row only when its buffers
// exist, so a failed allocation leaves no half-filled row behind.
void TPrintEngine::SetupRow(std::int32_t planes, std::int32_t bitsPerPixel, std::int32_t width, bool withErrorRows) {
    FreeRow();
    if (planes < 0 || planes > kMaxPlanes) throw std::invalid_argument("Invalid plane count " + std::to_string(planes));
    if (width < 0) throw std::invalid_argument("Invalid row width " + std::to_string(width));
    auto row = std::make_unique<RowRecord>();
    row->Width = width;
    row->PlaneCount = planes;
    row->Direction = 1;
    // Eight elements beyond the width, for the plane buffers, the error rows (counted in 32-bit
    // values there) and the queue's plane buffers alike.
    const std::size_t bytes = static_cast<std::size_t>(width) + 8;
    for (int i = 0; i < planes; ++i) {
        const auto p = static_cast<std::size_t>(i);
        row->Order[p] = i;
        row->Screen[p].cosStep = 65536;
        row->planeStore_[p].reset(new std::uint8_t[bytes]());
        row->PlaneBuffer[p] = row->planeStore_[p].get();
        if (withErrorRows) {
            row->errorStore_[p].reset(new std::int32_t[bytes]());
            row->ErrorRow[p] = row->errorStore_[p].get();
        }
    }
    // Sized for the depth passed in, not for the BitsPerPixel member, which this method does not
    // set. A row later packed at a greater depth may not fit, which the workers check before they
    // compress.
    row->PackedSize = packedBufferSize(width, bitsPerPixel);
    row->packedStore_.reset(new std::uint8_t[row->PackedSize]());
    row->Packed = row->packedStore_.get();
    Row = std::move(row);
    // The calling thread prepares the rows while the workers screen: one worker a plane
    // on the other threads, and one more where the engine sends its rows from the workers.
    const int workers = std::min(screeningThreads(screenThreads_) - 1, planes + (sendsFromWorkers_ ? 1 : 0));
    // With 8 threads and 4 planes, min(7, 4) gives 4 workers, or 5 when rows are sent from the
    // workers. With 1 thread the result is 0 and no queue is made; a null sideBySide_ is how the
    // other methods know to stay on the calling thread.
    if (workers >= 1 && width >= kSideBySideMinWidth)
        sideBySide_ = std::make_unique<PlaneScreening>(workers, planes, bytes, Row->PackedSize);
}

void TPrintEngine::FreeRow() {
    // The queue goes first: its destructor waits until the queued rows are screened, and their
    // calls point into the error rows that Row owns. The other order would leave workers writing
    // to freed memory.
    sideBySide_.reset();
    Row.reset();
}

void TPrintEngine::ClearPlanes() {
    if (!Row) return;
    // Only the pixels are set to 255; the spare bytes after the width keep their values.
    for (int i = 0; i < Row->PlaneCount; ++i)
        std::memset(Row->PlaneBuffer[static_cast<std::size_t>(i)], 255, static_cast<std::size_t>(Row->Width));
}

// The angles live in the row record alone. Set without a row they are lost, and SetupRow starts a
// fresh record, so they have to be given again after it. Entries beyond the plane count are filled
// too.
void TPrintEngine::SetScreenAngles(std::span<const double, kMaxPlanes> angles) {
    if (!Row) return;
    for (std::size_t i = 0; i < kMaxPlanes; ++i) separation::setScreenAngle(Row->Screen[i], angles[i]);
}

void TPrintEngine::SetDitherType(std::int32_t type) {
    DitherType = type;
    ScreenRoutine = separation::screenRoutineFor(type);
    const int levels = levelsFor(BitsPerPixel);
    // Queued rows hold their own copy of the routine, so that may change at once, but they read
    // the shared level tables: the workers must be done before those are rebuilt. The counts are 1
    // and 2 at 1 bit, 3 and 6 at 2 bits, until SetupPlanes sets the second by ink set.
    if (sideBySide_) sideBySide_->prepare();
    separation::setLevels(services_.screening, type, levels, 2 * levels);
}

bool TPrintEngine::Open(std::int32_t printerIndex, std::string_view docName, std::string_view outputFile) {
    if (PrinterHandle) Close();
    // Set until the last step succeeds, so that each early return below leaves the job marked as
    // failed.
    Error = true;
    BytesWritten = 0;
    platform::Spooler& spooler = services_.spooler;
    // A document written into a file needs no queue: without the printer it goes on
    // with no device (the spooler then takes the output file alone).
    const auto printer = spooler.printerAt(printerIndex);
    if (!printer && outputFile.empty()) return false;
    PrinterDevice = printer ? printer->device : std::string();
    PrinterDriver = printer ? printer->driver : std::string();
    PrinterPort = printer ? printer->port : std::string();
    PrinterHandle = spooler.openPrinter(PrinterDevice);
    if (!PrinterHandle) return false;
    DocInfo = {std::string(docName), std::string(outputFile), "RAW"};
    if (!PrinterHandle->startDoc(DocInfo.docName, DocInfo.outputFile, DocInfo.dataType)) {
        // The code with its meaning: a number alone tells the user nothing.
        const std::uint32_t code = spooler.lastError();
        services_.ui.showMessage(std::to_string(code) + ": " + spooler.errorText(code));
        PrinterHandle->close();
        PrinterHandle.reset();
        return false;
    }
    if (!PrinterHandle->startPage()) {
        // The document has already started, so it is ended before the printer is closed. Resetting
        // the handle then makes a later Write fail and lets Close skip the spooler calls.
        PrinterHandle->endDoc();
        PrinterHandle->close();
        PrinterHandle.reset();
        return false;
    }
    IsOpen = 1;
    Error = false;
    return true;
}

void TPrintEngine::Close() {
    if (PrinterHandle) {
        // A document that could not be ended did not reach the printer (the print server
        // refused it or went away, a print file could not be put in place): that is an
        // error of the job, like a failed write.
        const bool pageEnded = PrinterHandle->endPage();
        // Called in a statement of its own, so that a failed endPage does not keep the document
        // from being ended.
        const bool docEnded = PrinterHandle->endDoc();
        if (!pageEnded || !docEnded) Error = true;
        PrinterHandle->close();
        PrinterHandle.reset();
    }
    IsOpen = 0;
}

bool TPrintEngine::Write(const void* data, std::size_t length) {
    std::size_t written = 0;
    const bool ok = PrinterHandle && PrinterHandle->write(data, length, written);
    // Counted on failure too, since part of the data may have gone out. Error is only ever set
    // here: a later write that succeeds does not clear it, the next successful Open does.
    BytesWritten += static_cast<std::int64_t>(written);
    if (!ok) Error = true;
    return ok;
}

// --- TPrintEngine_Generic

const PrintEngineClass TPrintEngine_Generic::Class{"TPrintEngine_Generic", &TPrintEngine_Generic::Create};

std::unique_ptr<TPrintEngine> TPrintEngine_Generic::Create(const EngineServices& services) {
    return std::unique_ptr<TPrintEngine>(new TPrintEngine_Generic(services));
}

TPrintEngine_Generic::TPrintEngine_Generic(const EngineServices& services) : TPrintEngine(services) {
    Reserved1 = 0;
    InkSetType = 0;
    Planes = 4;
    DotMode = 0;
    Reserved2 = 4;
    BitsPerPixel = 1;
    XResolution = YResolution = 720;
    OutputWidth = OutputHeight = 0;
    Reserved3 = 0;
    TPrintEngine_Generic::SetInkSet(0);
}

// Records the layout and plane count only. The flags and level tables follow with SetupPlanes, and
// the number of buffers with SetupRow.
void TPrintEngine_Generic::SetInkSet(std::int32_t inkSet) {
    InkSetType = inkSet;
    switch (inkSet) {
        case 0: Planes = 4; break;
        case 1:
        case 2: Planes = 6; break;
        case 3:
        case 4:
        case 5: Planes = 8; break;
        default: break;   // no plane layout: the count stays
    }
}

void TPrintEngine_Generic::SetupPlanes() {
    if (!Row) throw std::logic_error("SetupPlanes needs the row record of SetupRow");
    const int levels = levelsFor(BitsPerPixel);
    // A split plane is screened with enough levels for all the planes that share its dots. Ink set
    // 4 at 2 bits gives 3 * 3 = 9 levels, spread over three planes of up to 3 each.
    int multiplier = 1;
    if (InkSetType == 2 || InkSetType == 3) multiplier = 2;
    if (InkSetType == 4) multiplier = 3;
    if (sideBySide_) sideBySide_->prepare();
    separation::setLevels(services_.screening, DitherType, levels, levels * multiplier);

    auto& flags = Row->Flags;
    flags.fill(0);
    auto mark = [&](std::initializer_list<int> planes, std::int32_t flag) {
        // The depth shares the word with the flag, and the screening loops test the flag with &,
        // so the flag values must not overlap the depth's bits.
        for (int p : planes) flags[static_cast<std::size_t>(p)] = flag | BitsPerPixel;
    };
    switch (InkSetType) {
        case 0: mark({0, 1, 2, 3}, kFlagMainLevels); break;
        case 1: mark({0, 1, 2, 3, 4, 5}, kFlagMainLevels); break;
        case 2:
            mark({0, 3}, kFlagMainLevels);
            mark({1, 2}, kFlagSplitLevels);
            // Neither screening loop looks for this flag: these planes draw no random number and
            // get their dots from planes 1 and 2 in splitDrops.
            mark({4, 5}, kFlagSplitFilled);
            break;
        case 3:
            mark({0, 3, 4, 5}, kFlagMainLevels);
            mark({1, 2}, kFlagSplitLevels);
            mark({6, 7}, kFlagSplitFilled);
            break;
        case 4:
            mark({0, 3}, kFlagMainLevels);
            mark({1, 2}, kFlagSplitLevels);
            mark({4, 5, 6, 7}, kFlagSplitFilled);
            break;
        case 5: mark({0, 1, 2, 3, 4, 5, 6, 7}, kFlagMainLevels); break;
        default: break;
    }
}

namespace {

bool validSizes(std::int32_t size1, std::int32_t size2) { return size1 >= 1 && size1 <= 256 && size2 >= 1 && size2 <= 256; }

}  // namespace

void TPrintEngine_Generic::PrintRow(RowRecord& row) {
    if (prepareSideBySide(row)) {
        // Screened in place: the row ends here.
        sideBySide_->handOff();
        // The calls write into the row's own buffers, so splitDrops below may read them only when
        // every plane is through. Releasing the row then frees its place in the queue.
        sideBySide_->waitForAll();
        sideBySide_->release();
    } else {
        screenInTurn(row);
    }
    splitDrops(row.PlaneBuffer, row.PlaneCount, row.Width);
}

// Each refusal comes before the first change to the screening state or a screen position, so
// PrintRow can still hand the untouched row to screenInTurn. Once the planes are being added, the
// row has to go through the queue.
bool TPrintEngine_Generic::prepareSideBySide(RowRecord& row) {
    PlaneScreening* side = sideBySide_.get();
    if (!side || row.Width < kSideBySideMinWidth) return false;
    const bool diffusion = ScreenRoutine == separation::errorDiffusionKernel;
    if (!diffusion && ScreenRoutine != separation::matrixKernel) return false;
    separation::ScreeningState& screening = services_.screening;
    const auto planes = static_cast<std::size_t>(row.PlaneCount);
    // Each plane's call below draws one number, as long as the kernel finds everything
    // it needs: otherwise the row goes the one-thread way.
    for (std::size_t i = 0; i < planes; ++i) {
        // A plane that is not screened itself may lack its buffers. The error row is required for
        // error diffusion only.
        if (!(row.Flags[i] & (kFlagMainLevels | kFlagSplitLevels))) continue;
        if (!row.PlaneBuffer[i] || (diffusion && !row.ErrorRow[i])) return false;
    }
    if (!diffusion) {
        if (!validSizes(screening.size1, screening.size2)) return false;
        for (const separation::MatrixSlot& slot : screening.tables().slots)
            if (!slot.empty() && !validSizes(slot.size1, slot.size2)) return false;
    }

    // The planes in the one-thread order: each lane takes the levels, the matrix and the
    // generator that plane would find, and the job's state moves on as if it had screened.
    // The engine has made room for the row in the queue.
    if (side->full()) throw std::logic_error("No room for another row among the rows being screened");
    // The workers do not see this place until handOff counts it, so it can be filled without
    // locking.
    QueuedRow& queued = side->next();
    RowScreening& calls = queued.calls;
    calls.routine = ScreenRoutine;
    calls.direction = row.Direction;
    calls.width = row.Width;
    calls.count = 0;
    calls.packInto = nullptr;
    // The position is advanced in the row and then copied into the call, so preparing the next row
    // does not disturb a call still queued.
    auto add = [&](std::size_t i) {
        separation::ScreenPosition& pos = row.Screen[i];
        separation::advanceScreenPosition(pos);
        ScreeningLane& lane = queued.lanes[static_cast<std::size_t>(calls.count)];
        // The lane must borrow before the job's generator moves on. If the generator stands at
        // draw n, the first three lanes start at n, n + 1 and n + 2, just as they would on one
        // thread.
        lane.borrow(screening);
        (void)screening.random.next(256);
        // Calls are numbered without gaps: ink set 2 gives calls 0 to 3 to planes 0, 3, 1 and 2. A
        // call number is also the worker chain that keeps rows in order, so a plane must keep its
        // number while rows are queued, or its error row would be used out of turn.
        calls.planes[static_cast<std::size_t>(calls.count++)] = {row.PlaneBuffer[i], row.ErrorRow[i], pos, &lane,
                                                                  static_cast<int>(i)};
    };
    screening.useMainLevels();
    for (std::size_t i = 0; i < planes; ++i) {
        if (!(row.Flags[i] & kFlagMainLevels)) continue;
        if (DitherType == 5) screening.selectSlotMatrix(static_cast<int>(i));
        add(i);
    }
    // The lanes above have already taken the main levels, so switching here does not affect them.
    // No matrix is selected for split planes: with ink set 2 and dither type 5, planes 1 and 2 run
    // with the selection made for plane 3.
    screening.useSplitLevels();
    for (std::size_t i = 0; i < planes; ++i)
        if (row.Flags[i] & kFlagSplitLevels) add(i);
    return true;
}

void TPrintEngine_Generic::screenInTurn(RowRecord& row) {
    separation::ScreeningState& screening = services_.screening;
    auto screen = [&](std::size_t i) {
        separation::ScreenPosition& pos = row.Screen[i];
        separation::advanceScreenPosition(pos);
        ScreenRoutine(row.PlaneBuffer[i], row.PlaneBuffer[i], row.ErrorRow[i], row.Direction, pos.cosStep,
                      pos.sinStep, row.Width, pos.posA, pos.posB, screening);
    };
    const auto planes = static_cast<std::size_t>(row.PlaneCount);

    // Error diffusion screens the planes of each level table together, in the same order
    // and with the same draws as one call per plane.
    if (ScreenRoutine == separation::errorDiffusionKernel) {
        std::array<separation::DiffusionPlane, kMaxPlanes> calls;
        auto together = [&](std::int32_t flag) {
            int count = 0;
            for (std::size_t i = 0; i < planes; ++i) {
                if (!(row.Flags[i] & flag)) continue;
                if (flag == kFlagMainLevels && DitherType == 5) screening.selectSlotMatrix(static_cast<int>(i));
                // The diffusion call takes no position, but the advance keeps the row's positions
                // the same whichever way it was screened.
                separation::advanceScreenPosition(row.Screen[i]);
                calls[static_cast<std::size_t>(count++)] = {row.PlaneBuffer[i], row.PlaneBuffer[i], row.ErrorRow[i]};
            }
            separation::errorDiffusionPlanes(calls.data(), count, row.Direction, row.Width, screening);
        };
        screening.useMainLevels();
        together(kFlagMainLevels);
        screening.useSplitLevels();
        together(kFlagSplitLevels);
        return;
    }

    screening.useMainLevels();
    for (std::size_t i = 0; i < planes; ++i) {
        if (!(row.Flags[i] & kFlagMainLevels)) continue;
        if (DitherType == 5) screening.selectSlotMatrix(static_cast<int>(i));
        screen(i);
    }
    // Under the multi-screen method these use the matrix the loop above left current.
    screening.useSplitLevels();
    for (std::size_t i = 0; i < planes; ++i)
        if (row.Flags[i] & kFlagSplitLevels) screen(i);
}

// Works from its arguments and not from the engine's members, so it can split a row with the ink
// set and depth that belonged to it.
void TPrintEngine_Generic::splitDrops(const std::array<std::uint8_t*, kMaxPlanes>& buffers, int planeCount,
                                      int width, std::int32_t inkSet, std::int32_t bitsPerPixel) {
    const auto planes = static_cast<std::size_t>(planeCount);
    const int lastPixel = width - 1;
    // The ink set and the row's plane count are set separately. With ink set 2 on a row of 4
    // planes, planes 4 and 5 read as null and both splits are skipped instead of reaching past the
    // planes in use.
    auto buffer = [&](std::size_t i) { return i < planes ? buffers[i] : nullptr; };
    auto two = [&](std::size_t dark, std::size_t light) {
        if (buffer(dark) && buffer(light)) separation::splitTwoWay(buffer(dark), buffer(light), lastPixel, bitsPerPixel);
    };
    auto three = [&](std::size_t dark, std::size_t medium, std::size_t light) {
        if (buffer(dark) && buffer(medium) && buffer(light))
            separation::splitThreeWay(buffer(dark), buffer(medium), buffer(light), lastPixel, bitsPerPixel);
    };
    switch (inkSet) {
        // These groups mirror the split marks in SetupPlanes: the first plane of each was screened
        // at the split levels, the others are marked as filled. A change to one needs the same
        // change in the other.
        case 2: two(1, 4), two(2, 5); break;
        case 3: two(1, 6), two(2, 7); break;
        case 4: three(1, 4, 6), three(2, 5, 7); break;
        default: break;
    }
}

}  // namespace quendra::output
