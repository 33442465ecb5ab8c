#pragma once
// The print engine: rows of 8-bit plane values in, screened, packed and
// PackBits-compressed plane rows out, written as one raw document to the spooler.
// TPrintEngine holds the spooler connection, the row record, the screen angles and
// the dither type; TPrintEngine_Generic the ink-set plane layout and the screening
// loop; the printer language comes with TPrintEngine_Multi (print_engine_multi.h).
//
// The job creates its engine through a class reference (PrintEngineClass), the
// virtual constructor of the hierarchy. All row memory is allocated by SetupRow;
// printing a row allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/print_engine_packing.h"
#include "platform/spooler.h"
#include "separation/screening.h"

namespace quendra::platform {
class Ui;
}
namespace quendra::output {

struct PlaneScreening;

constexpr int kMaxPlanes = 8;

// Plane flags of the row record, above the bits per pixel in the low bits.
constexpr std::int32_t kFlagMainLevels = 8;     // screened with the main level table
constexpr std::int32_t kFlagSplitLevels = 16;   // screened with the split level table
constexpr std::int32_t kFlagSplitFilled = 32;   // filled by drop splitting

// The row record: one per engine, made by SetupRow.
struct RowRecord {
    std::int32_t Width = 0;                      // pixels per printed row
    std::int32_t Direction = 1;                  // +1 / -1, negated by the job before every row
    std::int32_t RowIndex = 0;                   // output row being printed
    std::int32_t PlaneCount = 0;
    std::array<std::int32_t, kMaxPlanes> Order{};   // plane emitted at each output position
    std::array<std::int32_t, kMaxPlanes> Flags{};
    // Width + 8 bytes per plane: plane values before screening, level numbers after
    // it, then the packed bytes.
    std::array<std::uint8_t*, kMaxPlanes> PlaneBuffer{};
    std::array<std::int32_t*, kMaxPlanes> ErrorRow{};   // (Width + 8) entries; error diffusion only
    std::uint8_t* Packed = nullptr;                     // PackBits output, sized for the worst case
    std::size_t PackedSize = 0;
    std::array<separation::ScreenPosition, kMaxPlanes> Screen{};

    RowRecord() = default;
    RowRecord(const RowRecord&) = delete;
    RowRecord& operator=(const RowRecord&) = delete;

private:
    friend class TPrintEngine;
    std::array<std::unique_ptr<std::uint8_t[]>, kMaxPlanes> planeStore_;
    std::array<std::unique_ptr<std::int32_t[]>, kMaxPlanes> errorStore_;
    std::unique_ptr<std::uint8_t[]> packedStore_;
};

// What an engine works with, given by reference when it is made.
struct EngineServices {
    platform::Spooler& spooler;
    separation::ScreeningState& screening;
    platform::Ui& ui;                          // the spooler's error code when a document cannot start
    // The settings' Unidirectional and Passes, read when the header is built.
    const std::uint8_t& unidirectional;
    const std::int32_t& passes;
};

class TPrintEngine;

// A class reference of the engine hierarchy: the job creates its engine with
// `engineClass->create(services)`.
struct PrintEngineClass {
    std::string_view name;
    std::unique_ptr<TPrintEngine> (*create)(const EngineServices& services);
};

class TPrintEngine {
public:
    virtual ~TPrintEngine();
    TPrintEngine(const TPrintEngine&) = delete;
    TPrintEngine& operator=(const TPrintEngine&) = delete;

    // --- Virtual operations, in slot order. Slot 0 is the virtual constructor
    // (PrintEngineClass::create); slots 1 and 11 hold nothing.
    virtual const PrintEngineClass& ClassType() const = 0;                                  // 0
    virtual void SetInkSet(std::int32_t inkSet) = 0;                                        // 2
    virtual void SetupRow(std::int32_t planes, std::int32_t bitsPerPixel, std::int32_t width,
                          bool withErrorRows);                                              // 3
    virtual void SetupPlanes() = 0;                                                         // 4
    virtual bool Open(std::int32_t printerIndex, std::string_view docName, std::string_view outputFile);  // 5
    virtual void Close();                                                                   // 6
    virtual bool Write(const void* data, std::size_t length);                               // 7
    virtual void StartDoc() = 0;                                                            // 8
    virtual void PrintRow(RowRecord& row) = 0;                                              // 9
    virtual void EndDoc() = 0;                                                              // 10
    virtual void StartPage() {}                                                             // 12
    virtual void EndPage() {}                                                               // 13
    virtual void StartCut() {}                                                              // 14
    virtual void EndCut() {}                                                                // 15
    virtual void Vector(std::int32_t flags, float x, float y) { (void)flags, (void)x, (void)y; }  // 16

    // --- Non-virtual operations.
    // Resets the screen position of each of the eight planes for its angle in degrees.
    void SetScreenAngles(std::span<const double, kMaxPlanes> angles);
    void FreeRow();
    // Fills the first Width bytes of every plane buffer with 255 (no ink).
    void ClearPlanes();
    // Error diffusion for 0, the matrix kernel otherwise; sets provisional level tables.
    void SetDitherType(std::int32_t type);
    // Threads that screen the planes of a row side by side, taken by the next SetupRow:
    // 0 (the default) for the processors available, 1 for one plane after the other. The printed rows are the same on any number.
    void SetScreenThreads(std::int32_t threads) { screenThreads_ = threads; }

    static int PackRow(std::uint8_t* buffer, int lastPixel, int bitsPerPixel) {
        return packRow(buffer, lastPixel, bitsPerPixel);
    }
    static int PackBits(const std::uint8_t* source, int lastIndex, std::uint8_t* dest) {
        return packBits(source, lastIndex, dest);
    }

    // --- Fields, in declaration order.
    std::int32_t IsOpen = 0;                           // 1 between a successful Open and Close
    std::unique_ptr<platform::PrinterConnection> PrinterHandle;
    std::string PrinterDevice, PrinterDriver, PrinterPort;
    struct DocumentInfo {
        std::string docName;
        std::string outputFile;                        // empty: the printer
        std::string dataType;                          // "RAW"
    } DocInfo;
    bool Error = false;                                // opening or a write failed
    std::int64_t BytesWritten = 0;                     // accepted by the spooler since Open
    std::unique_ptr<RowRecord> Row;
    separation::ScreenPlaneRow ScreenRoutine = separation::matrixKernel;
    std::int32_t DitherType = 1;
    std::int32_t InkSetType = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 4;
    std::int32_t DotMode = 0;
    std::int32_t Planes = 4;
    std::int32_t BitsPerPixel = 1;
    std::int32_t XResolution = 0, YResolution = 0;
    std::int32_t Reserved3 = 0;
    std::int32_t OutputWidth = 0, OutputHeight = 0;

protected:
    explicit TPrintEngine(const EngineServices& services);

    EngineServices services_;
    std::int32_t screenThreads_ = 0;
    bool sendsFromWorkers_ = false;                 // a worker more, for the engine's finisher
    std::unique_ptr<PlaneScreening> sideBySide_;   // made by SetupRow for wide rows on several threads
};

class TPrintEngine_Generic : public TPrintEngine {
public:
    static const PrintEngineClass Class;
    static std::unique_ptr<TPrintEngine> Create(const EngineServices& services);

    const PrintEngineClass& ClassType() const override { return Class; }
    // Planes: 4 for ink set 0, 6 for 1 and 2, 8 for 3, 4 and 5; other sets keep the count.
    void SetInkSet(std::int32_t inkSet) override;
    // Level tables and plane flags of the ink set.
    void SetupPlanes() override;
    void StartDoc() override {}
    // Screens every plane of the row in place and splits the light-ink drops; writes nothing.
    void PrintRow(RowRecord& row) override;
    void EndDoc() override {}

protected:
    explicit TPrintEngine_Generic(const EngineServices& services);

    // The kernel calls of the row's planes in the queue's next row (sideBySide_->next(),
    // for which the engine has made room), each with its lane, the screening state and
    // screen positions moved on as by screening them in turn; false (nothing done) when
    // the row cannot be screened that way.
    bool prepareSideBySide(RowRecord& row);
    // Divides the split planes' drop counts among their inks (ink sets 2, 3 and 4).
    void splitDrops(const std::array<std::uint8_t*, kMaxPlanes>& buffers, int planeCount, int width) {
        splitDrops(buffers, planeCount, width, InkSetType, BitsPerPixel);
    }
    static void splitDrops(const std::array<std::uint8_t*, kMaxPlanes>& buffers, int planeCount, int width,
                           std::int32_t inkSet, std::int32_t bitsPerPixel);
    bool splitsDrops() const { return InkSetType == 2 || InkSetType == 3 || InkSetType == 4; }

private:
    void screenInTurn(RowRecord& row);
};

}  // namespace quendra::output
