#include "output/print_engine_multi.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "output/command_stream.h"
#include "output/plane_workers.h"

namespace quendra::output {

const PrintEngineClass TPrintEngine_Multi::Class{"TPrintEngine_Multi", &TPrintEngine_Multi::Create};

std::unique_ptr<TPrintEngine> TPrintEngine_Multi::Create(const EngineServices& services) {
    return std::unique_ptr<TPrintEngine>(new TPrintEngine_Multi(services));
}

TPrintEngine_Multi::TPrintEngine_Multi(const EngineServices& services) : TPrintEngine_Generic(services) {
    sendsFromWorkers_ = true;
    XResolution = YResolution = 300;
    // The generic constructor's SetInkSet(0) is this class's one in the original
    // dispatch; repeat it so the pixel depth follows the dot mode.
    TPrintEngine_Multi::SetInkSet(0);
}

void TPrintEngine_Multi::SetInkSet(std::int32_t inkSet) {
    TPrintEngine_Generic::SetInkSet(inkSet);
    BitsPerPixel = DotMode == 3 || DotMode == 4 || DotMode == 5 ? 2 : 1;
}

TPrintEngine_Multi::~TPrintEngine_Multi() {
    // Rows still queued belong to a job given up: they are not sent.
    if (sideBySide_) sideBySide_->drop();
}

void TPrintEngine_Multi::SetupRow(std::int32_t planes, std::int32_t bitsPerPixel, std::int32_t width,
                                  bool withErrorRows) {
    finishRow();
    TPrintEngine_Generic::SetupRow(planes, bitsPerPixel, width, withErrorRows);
    if (sideBySide_) sideBySide_->setFinisher(sendQueued, this);
}

void TPrintEngine_Multi::SetupPlanes() {
    TPrintEngine_Generic::SetupPlanes();
    if (InkSetType == 3 || InkSetType == 4) {
        Row->Order[4] = 6;
        Row->Order[5] = 7;
        Row->Order[6] = 4;
        Row->Order[7] = 5;
    }
}

void TPrintEngine_Multi::StartDoc() {
    const std::string header = headerCommands(raster(), services_.unidirectional != 0, services_.passes);
    Write(header.data(), header.size());
}

void TPrintEngine_Multi::PrintRow(RowRecord& row) {
    PlaneScreening* side = sideBySide_.get();
    if (side) makeRoom();
    if (!side || !prepareSideBySide(row)) {
        finishRow();
        TPrintEngine_Generic::PrintRow(row);
        sendRow(row, row.PlaneBuffer, nullptr, BitsPerPixel);
        return;
    }
    // The workers screen this row and send it after the rows before while the job prepares
    // the next ones, each in a set of plane buffers of its own: the row takes the set of a
    // row already sent. Under error diffusion (a plane's row takes several times as long as
    // packing it) a worker left beyond the planes packs and compresses the rows it sends;
    // otherwise every plane's worker packs its own where no split follows.
    QueuedRow& queued = side->next();
    queued.inkSet = InkSetType;
    queued.bitsPerPixel = BitsPerPixel;
    const bool sender = side->threads() > row.PlaneCount && ScreenRoutine == separation::errorDiffusionKernel;
    if (!sender && queued.calls.count == row.PlaneCount && !splitsDrops()) {
        queued.calls.packInto = &queued.packed;
        queued.calls.bitsPerPixel = BitsPerPixel;
    }
    for (int i = 0; i < row.PlaneCount; ++i) {
        const auto p = static_cast<std::size_t>(i);
        std::swap(row.PlaneBuffer[p], queued.buffers[p]);
    }
    side->handOff();
    sendScreened();
}

void TPrintEngine_Multi::makeRoom() {
    PlaneScreening& side = *sideBySide_;
    sendScreened();
    while (side.full()) {
        side.waitForRoom();
        sendScreened();
    }
}

void TPrintEngine_Multi::sendScreened() {
    PlaneScreening& side = *sideBySide_;
    while (side.oldestDone()) side.release();
    BytesWritten += queuedBytes_.exchange(0, std::memory_order_relaxed);
    if (queuedError_.exchange(false, std::memory_order_relaxed)) Error = true;
}

// On a worker, the queued rows in order: the calling thread writes nothing while rows
// are queued (it waits for them first).
void TPrintEngine_Multi::sendQueued(void* context, QueuedRow& row) {
    auto& e = *static_cast<TPrintEngine_Multi*>(context);
    const RowRecord& record = *e.Row;
    if (!row.calls.packInto) splitDrops(row.buffers, record.PlaneCount, record.Width, row.inkSet, row.bitsPerPixel);
    e.sendRow(record, row.buffers, row.calls.packInto, row.bitsPerPixel, true);
}

void TPrintEngine_Multi::writeQueued(const void* data, std::size_t length) {
    std::size_t written = 0;
    const bool ok = PrinterHandle && PrinterHandle->write(data, length, written);
    queuedBytes_.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
    if (!ok) queuedError_.store(true, std::memory_order_relaxed);
}

void TPrintEngine_Multi::finishRow() {
    PlaneScreening* side = sideBySide_.get();
    if (!side || !Row || side->empty()) return;
    side->waitForAll();
    sendScreened();
}

void TPrintEngine_Multi::sendRow(const RowRecord& row, const std::array<std::uint8_t*, kMaxPlanes>& buffers,
                                 const PackedRow* packed, std::int32_t bitsPerPixel, bool queued) {
    auto put = [&](const void* data, std::size_t length) {
        if (queued) writeQueued(data, length);
        else Write(data, length);
    };
    char command[kCommandBufferSize];
    for (int i = 0; i < row.PlaneCount; ++i) {
        const int p = row.Order[static_cast<std::size_t>(i)];
        if (p < 0 || p >= row.PlaneCount) throw std::logic_error("Plane order outside the row's planes");
        const auto plane = static_cast<std::size_t>(p);
        const std::uint8_t* bytes = row.Packed;
        int n = 0;
        if (packed) {
            bytes = packed->bytes[plane];
            n = packed->length[plane];
        } else {
            const int lastIndex = PackRow(buffers[plane], row.Width - 1, bitsPerPixel);
            if (packBitsBound(static_cast<std::size_t>(lastIndex) + 1) <= row.PackedSize)
                n = PackBits(buffers[plane], lastIndex, row.Packed) + 1;
        }
        // A row set up for 1 bit per pixel has no room for the packed bytes of 2.
        if (n == 0) throw std::logic_error("The row record was set up for another pixel depth");
        put(command, transferCommand(command, n, i == row.PlaneCount - 1));
        put(bytes, static_cast<std::size_t>(n));
    }
}

void TPrintEngine_Multi::EndDoc() {
    finishRow();
    const std::string trailer = trailerCommands(raster());
    Write(trailer.data(), trailer.size());
}

void TPrintEngine_Multi::Close() {
    finishRow();
    TPrintEngine_Generic::Close();
}

void TPrintEngine_Multi::StartPage() {
    finishRow();
    TPrintEngine_Generic::StartPage();
}

void TPrintEngine_Multi::EndPage() {
    finishRow();
    TPrintEngine_Generic::EndPage();
}

void TPrintEngine_Multi::StartCut() {
    finishRow();
    Write(kStartCutCommand.data(), kStartCutCommand.size());
}

void TPrintEngine_Multi::EndCut() {
    finishRow();
    Write(kEndCutCommand.data(), kEndCutCommand.size());
}

void TPrintEngine_Multi::Vector(std::int32_t flags, float x, float y) {
    finishRow();
    char command[kCommandBufferSize];
    Write(command, vectorCommand(command, flags, x, y));
}

}  // namespace quendra::output
