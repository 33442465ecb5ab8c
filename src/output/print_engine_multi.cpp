#include "output/print_engine_multi.h"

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
    XResolution = YResolution = 300;
    // The generic constructor's SetInkSet(0) is this class's one in the original
    // dispatch; repeat it so the pixel depth follows the dot mode.
    TPrintEngine_Multi::SetInkSet(0);
}

void TPrintEngine_Multi::SetInkSet(std::int32_t inkSet) {
    TPrintEngine_Generic::SetInkSet(inkSet);
    BitsPerPixel = DotMode == 3 || DotMode == 4 || DotMode == 5 ? 2 : 1;
}

void TPrintEngine_Multi::SetupRow(std::int32_t planes, std::int32_t bitsPerPixel, std::int32_t width,
                                  bool withErrorRows) {
    finishRow();
    TPrintEngine_Generic::SetupRow(planes, bitsPerPixel, width, withErrorRows);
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
    if (!side || !prepareSideBySide(row)) {
        finishRow();
        TPrintEngine_Generic::PrintRow(row);
        sendRow(row, row.PlaneBuffer);
        return;
    }
    // The workers screen this row while the row before is sent and the job prepares the
    // next one in the other set of buffers (those of the row before). When every plane is
    // screened and no split follows, they also pack and compress it.
    RowScreening& calls = side->row;
    if (calls.count == row.PlaneCount && !splitsDrops()) {
        calls.packInto = &side->packedRows[static_cast<std::size_t>(side->nextPacked)];
        calls.bitsPerPixel = BitsPerPixel;
        side->nextPacked ^= 1;
    }
    const bool before = side->inFlight;
    const PackedRow* packedBefore = side->flightPacked;
    side->workers.start(calls.count, RowScreening::screen, &calls);
    side->inFlight = true;
    side->flightPacked = calls.packInto;
    for (int i = 0; i < row.PlaneCount; ++i) {
        const auto p = static_cast<std::size_t>(i);
        std::swap(row.PlaneBuffer[p], side->spare[p]);
    }
    if (before) {
        if (!packedBefore) splitDrops(row.PlaneBuffer, row.PlaneCount, row.Width);
        sendRow(row, row.PlaneBuffer, packedBefore);
    }
}

void TPrintEngine_Multi::finishRow() {
    PlaneScreening* side = sideBySide_.get();
    if (!side || !side->inFlight || !Row) return;
    side->inFlight = false;
    side->workers.wait();
    if (!side->flightPacked) splitDrops(side->spare, Row->PlaneCount, Row->Width);
    sendRow(*Row, side->spare, side->flightPacked);
}

void TPrintEngine_Multi::sendRow(const RowRecord& row, const std::array<std::uint8_t*, kMaxPlanes>& buffers,
                                 const PackedRow* packed) {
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
            const int lastIndex = PackRow(buffers[plane], row.Width - 1, BitsPerPixel);
            if (packBitsBound(static_cast<std::size_t>(lastIndex) + 1) <= row.PackedSize)
                n = PackBits(buffers[plane], lastIndex, row.Packed) + 1;
        }
        // A row set up for 1 bit per pixel has no room for the packed bytes of 2.
        if (n == 0) throw std::logic_error("The row record was set up for another pixel depth");
        Write(command, transferCommand(command, n, i == row.PlaneCount - 1));
        Write(bytes, static_cast<std::size_t>(n));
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
