#pragma once
// Reading print files of this driver back: the header, the plane transfers of
// every row and the trailer are checked against the command stream the engine
// writes; malformed input raises DecodeError naming the byte offset and what was
// expected there. The rows can then be unpacked to level numbers per pixel.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/command_stream.h"

namespace quendra::output {

class DecodeError : public std::runtime_error {
public:
    DecodeError(std::size_t offset, const std::string& expected);
    std::size_t offset() const { return offset_; }
    const std::string& expected() const { return expected_; }

private:
    std::size_t offset_;
    std::string expected_;
};

// The widest raster the decoder accepts (a 60-inch roll at 2880 dpi is 172800 pixels).
constexpr std::int32_t kMaxDecodeWidth = 1 << 20;

struct PlaneTransfer {
    std::size_t offset = 0;          // of the compressed data in the file
    std::uint32_t size = 0;          // compressed bytes (the number in ESC "*b" N)
    std::uint32_t unpacked = 0;      // bytes after PackBits decompression
};

struct PrintFileLayout {
    std::size_t fileBytes = 0;
    RasterGeometry raster;           // yResolution as derived from the plot length
    bool yResolutionExact = false;   // only one resolution gives that plot length
    std::int64_t plotWidth = 0, plotLength = 0;   // plotter units of the header
    bool unidirectional = false;
    int passCode = 0;
    int passes = 0;                  // 0: a number of passes without its own code
    int planeCount = 0;              // transfers per row
    int rowCount = 0;
    int bitsPerPixel = 1;
    bool bitsDetected = false;       // the rows themselves show the pixel depth
    std::size_t dataBytes = 0;       // compressed plane data, all rows
    int cutCommands = 0;
    int vectorCommands = 0;
    std::vector<PlaneTransfer> transfers;   // rowCount × planeCount, row by row

    const PlaneTransfer& transfer(int row, int position) const {
        return transfers[static_cast<std::size_t>(row) * static_cast<std::size_t>(planeCount) +
                         static_cast<std::size_t>(position)];
    }
};

struct DecodeOptions {
    int bitsPerPixel = 0;   // 1 or 2 to override; 0 = from the rows (1 when they do not tell)
    int threads = 0;        // checking the rows; 0 = the processors this process may run on
};

// work(begin, end) over the parts of [0, count), on at most `threads` threads (0 = the
// processors this process may run on), each part at least `grain` long; returns when all
// are done. The first exception a part throws is thrown again here.
void forEachPart(std::size_t count, std::size_t grain, int threads,
                 const std::function<void(std::size_t begin, std::size_t end)>& work);

// Parses and checks a whole print file; throws DecodeError.
PrintFileLayout parsePrintFile(std::span<const std::uint8_t> file, const DecodeOptions& options = {});

// Unpacks plane rows of a parsed file to level numbers, one byte per pixel (0 = no dot).
class PrintFileRows {
public:
    PrintFileRows(const PrintFileLayout& layout, std::span<const std::uint8_t> file);
    // Row `row`, transfer position `position`: raster-width bytes, valid until the next call.
    std::span<const std::uint8_t> levels(int row, int position);
    // Pixels of the last row unpacked that the row's data reaches; all after them are 0.
    std::size_t extent() const { return extent_; }

private:
    const PrintFileLayout& layout_;
    std::span<const std::uint8_t> file_;
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint8_t> levels_;
    std::size_t extent_ = 0;
};

}  // namespace quendra::output
