#pragma once
// TPrintEngine_Multi: the engine of every job. It adds the printer language of the
// Quendra Pro (command_stream.h) to the generic engine: the header at StartDoc, one
// PackBits transfer per plane for every row, the trailer at EndDoc, and the cut and
// vector commands.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "output/command_stream.h"
#include "output/print_engine.h"

namespace quendra::output {

struct PackedRow;
struct QueuedRow;

class TPrintEngine_Multi : public TPrintEngine_Generic {
public:
    static const PrintEngineClass Class;
    static std::unique_ptr<TPrintEngine> Create(const EngineServices& services);

    ~TPrintEngine_Multi() override;
    const PrintEngineClass& ClassType() const override { return Class; }    // 0
    // The generic plane count, then 2 bits per pixel for dot modes 3, 4 and 5 (so the
    // dot mode is set first).
    void SetInkSet(std::int32_t inkSet) override;                          // 2
    void SetupRow(std::int32_t planes, std::int32_t bitsPerPixel, std::int32_t width,
                  bool withErrorRows) override;                            // 3
    // The generic flags; ink sets 3 and 4 send planes 0, 1, 2, 3, 6, 7, 4, 5.
    void SetupPlanes() override;                                           // 4
    void StartDoc() override;                                              // 8: header
    // Screening and transfers. Wide rows on several threads are screened while the job
    // prepares the next ones (into other sets of plane buffers), sent in order as they are
    // done and before anything else is: at the page, cut, vector, EndDoc, Close or SetupRow.
    void PrintRow(RowRecord& row) override;                                // 9
    void EndDoc() override;                                                // 10: trailer
    void Close() override;                                                 // 6
    void StartPage() override;                                             // 12
    void EndPage() override;                                               // 13
    void StartCut() override;                                              // 14
    void EndCut() override;                                                // 15
    void Vector(std::int32_t flags, float x, float y) override;            // 16

    RasterGeometry raster() const { return {OutputWidth, OutputHeight, XResolution, YResolution}; }

protected:
    explicit TPrintEngine_Multi(const EngineServices& services);

private:
    // Sends the rows still being screened, if any.
    void finishRow();
    // Sends the rows screened so far, oldest first, and waits while the queue is full.
    void makeRoom();
    // Sends the rows screened so far, oldest first, up to the first one still screened.
    void sendScreened();
    // Packs (unless `packed` holds the planes packed already) and sends a screened row; from
    // a worker (`queued`) the bytes and errors are counted apart until the row is released.
    void sendRow(const RowRecord& row, const std::array<std::uint8_t*, kMaxPlanes>& buffers,
                 const PackedRow* packed, std::int32_t bitsPerPixel, bool queued = false);
    static void sendQueued(void* context, QueuedRow& row);
    void writeQueued(const void* data, std::size_t length);

    std::atomic<std::int64_t> queuedBytes_{0};
    std::atomic<bool> queuedError_{false};
};

}  // namespace quendra::output
