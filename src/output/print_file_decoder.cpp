/*
 * Reads a print file with one forward-moving cursor that demands the expected bytes in order:
 * header, plane rows with the commands between them, then trailer. That pass records where the
 * compressed data of a transfer lies and does not decompress it. The transfers are then unpacked,
 * packed again and compared in parallel parts, and the results are put back in file order before a
 * fault is thrown or the pixel depth settled. Unpacking rows to level numbers is a separate, later
 * step that works on the finished layout and the same file bytes, so both must stay alive
 * meanwhile.
 */
#include "output/print_file_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>

#include "output/print_engine_packing.h"
#include "platform/worker_pool.h"

namespace quendra::output {

namespace {

std::string describe(std::string_view literal) {
    // ESC "*r1A": the escape byte by name, the rest as quoted text.
    std::string s;
    // True while a quoted stretch is running, so that an escape in the middle closes it first: A,
    // escape, B becomes "A" ESC "B".
    bool open = false;
    for (char c : literal) {
        if (c == kEsc) {
            if (open) s += "\" ";
            open = false;
            s += "ESC ";
            continue;
        }
        if (!open) s += '"';
        open = true;
        s += c;
    }
    // A literal that ends in text still needs its closing quote; one that ends in an escape leaves
    // a blank behind, which the next step removes.
    if (open) s += '"';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Cursor over bytes it does not own. The position must never pass the end, because remaining() is
// an unsigned subtraction and would wrap to a huge number.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }

    [[noreturn]] void fail(const std::string& expected) const { throw DecodeError(pos_, expected); }
    [[noreturn]] void failAt(std::size_t offset, const std::string& expected) const {
        throw DecodeError(offset, expected);
    }

    // Looks ahead without moving. The length is compared first, so memcmp does not read past the
    // end of the file.
    bool startsWith(std::string_view literal) const {
        return remaining() >= literal.size() && std::memcmp(data_.data() + pos_, literal.data(), literal.size()) == 0;
    }

    // Compares byte by byte so that the error names the first byte that differs: with ESC "%0A"
    // where ESC "%0B" is due, it is the offset of the last byte. The cursor moves only after the
    // whole literal has matched.
    void expect(std::string_view literal, std::string_view meaning = {}) {
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (pos_ + i >= data_.size() || data_[pos_ + i] != static_cast<std::uint8_t>(literal[i])) {
                std::string what = describe(literal);
                if (!meaning.empty()) what += " (" + std::string(meaning) + ")";
                if (pos_ + i >= data_.size()) what += "; the file ends here";
                failAt(pos_ + i, what);
            }
        }
        pos_ += literal.size();
    }

    // A decimal number as the engine writes it: digits without leading zeros, a "-"
    // before negative ones where they may occur.
    std::int64_t number(std::string_view meaning, bool mayBeNegative = false) {
        // Errors about the value point here, at the sign or first digit, and not at where reading
        // stopped.
        const std::size_t start = pos_;
        bool negative = false;
        if (mayBeNegative && !atEnd() && data_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const std::size_t digitsStart = pos_;
        std::uint64_t v = 0;
        while (!atEnd() && data_[pos_] >= '0' && data_[pos_] <= '9') {
            // Nineteen digits stay below 10^19, which fits in 64 unsigned bits, so the
            // accumulation cannot wrap before the signed range is tested further down.
            if (pos_ - digitsStart >= 19) failAt(start, std::string(meaning) + " of at most 19 digits");
            v = v * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        const std::size_t digits = pos_ - digitsStart;
        if (digits == 0) failAt(start, std::string(meaning) + " (decimal digits)" + (atEnd() ? "; the file ends here" : ""));
        if (digits > 1 && data_[digitsStart] == '0') failAt(start, std::string(meaning) + " without leading zeros");
        if (negative && v == 0) failAt(start, std::string(meaning) + " (no \"-0\")");
        // The negative range reaches one further than the positive one, hence the extra 1 for a
        // magnitude of 2^63.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0))
            failAt(start, std::string(meaning) + " within 64 bits");
        // The negation is done unsigned, because negating 2^63 as a signed value would overflow;
        // the conversion then gives the smallest 64-bit integer.
        return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    }

    std::int64_t numberEqual(std::int64_t expected, std::string_view meaning) {
        const std::size_t start = pos_;
        if (number(meaning) != expected) failAt(start, std::to_string(expected) + " (" + std::string(meaning) + ")");
        return expected;
    }

    // Neither this nor skip() checks bounds: callers test atEnd(), match a literal or compare with
    // remaining() beforehand.
    std::uint8_t byte() const { return data_[pos_]; }
    void skip(std::size_t n) { pos_ += n; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// The range is tested on the 64-bit value, before narrowing, so min and max must themselves lie
// within 32 bits.
std::int32_t number32(Reader& in, std::string_view meaning, std::int64_t min, std::int64_t max) {
    const std::size_t start = in.pos();
    const std::int64_t v = in.number(meaning);
    if (v < min || v > max)
        in.failAt(start, std::string(meaning) + " of " + std::to_string(min) + " ... " + std::to_string(max));
    return static_cast<std::int32_t>(v);
}

// The vertical resolution is not sent; the plot length H × 1016 div Y tells it
// within a range. Prefer the horizontal one, then the usual ones, then the smallest.
void deriveYResolution(PrintFileLayout& f) {
    const std::int64_t h = static_cast<std::int64_t>(f.raster.height) * 1016;
    // Without rows the plot length is 0 at whatever resolution, so it says nothing; the result is
    // not marked exact.
    if (h == 0) {
        f.raster.yResolution = f.raster.xResolution;
        return;
    }
    // A plot length L = h div Y holds for h / (L + 1) < Y <= h / L. Height 1000 with L = 3386
    // gives 300 ... 300, an exact answer; height 10 with L = 33 gives 299 ... 307, so one of
    // several candidates has to be chosen.
    const std::int64_t lo = h / (f.plotLength + 1) + 1;
    // A plot length of 0 sets no upper limit, and dividing by it must be avoided.
    const std::int64_t hi = f.plotLength == 0 ? std::numeric_limits<std::int32_t>::max() : h / f.plotLength;
    auto pick = [&](std::int64_t y) {
        f.raster.yResolution = static_cast<std::int32_t>(y);
        f.yResolutionExact = lo == hi;
    };
    if (f.raster.xResolution >= lo && f.raster.xResolution <= hi) return pick(f.raster.xResolution);
    for (std::int64_t y : {150, 180, 300, 360, 600, 720, 1200, 1440, 2400, 2880})
        if (y >= lo && y <= hi) return pick(y);
    // With plot length 0 a tall raster can push the lower limit beyond 32 bits, so it is capped
    // before pick() narrows it.
    pick(std::min<std::int64_t>(lo, std::numeric_limits<std::int32_t>::max()));
}

// The plot size comes before the raster size and resolution it depends on. Its offsets are
// therefore kept, and the values are checked once the rest of the header has been read, so that an
// error still points at the wrong number.
void parseHeader(Reader& in, PrintFileLayout& f) {
    if (!in.startsWith("\x1b" "E"))
        in.fail("ESC \"E\" (printer reset): this is not a print file of the Quendra Pro driver");
    in.expect("\x1b" "E", "printer reset");
    in.expect("\x1b%0B", "enter HP-GL/2");
    in.expect("BP;", "begin plot");
    in.expect("PS", "plot size");
    const std::size_t plotLengthAt = in.pos();
    f.plotLength = in.number("the plot length");
    in.expect(",");
    const std::size_t plotWidthAt = in.pos();
    f.plotWidth = in.number("the plot width");
    in.expect(";");
    in.expect("\x1b%0A", "return to PCL");
    in.expect("\x1b*r", "raster width");
    // The upper limit also bounds the row buffers, which are sized from this width.
    f.raster.width = number32(in, "the raster width", 1, kMaxDecodeWidth);
    in.expect("S");
    in.expect("\x1b*r", "raster height");
    f.raster.height = number32(in, "the raster height", 0, std::numeric_limits<std::int32_t>::max());
    in.expect("T");
    in.expect("\x1b&a1N", "no negative motion");
    in.expect("\x1b*t5698r1p", "print direction");
    // Both accepted forms are two bytes long, so the one skip(2) after the test serves either.
    if (in.startsWith("1V")) f.unidirectional = true;
    else if (!in.startsWith("2V")) in.fail("\"1V\" or \"2V\" (one or both print directions)");
    in.skip(2);
    in.expect("\x1b*t5698r3p", "pass mode");
    const std::size_t passAt = in.pos();
    f.passCode = number32(in, "the pass code", 0, 8);
    // 7 lies inside the range number32 accepts and has to be refused separately, before
    // passesForCode sees it.
    if (f.passCode == 7) in.failAt(passAt, "a pass code of 0 ... 6 or 8");
    f.passes = passesForCode(f.passCode);
    in.expect("V");
    in.expect("\x1b*t", "raster resolution");
    f.raster.xResolution = number32(in, "the raster resolution", 1, std::numeric_limits<std::int32_t>::max());
    in.expect("R");
    in.expect("\x1b*b2M", "compression method 2");
    in.expect("\x1b*t5698r25p4V", "device command 25");
    in.expect("\x1b*r1A", "start raster graphics");

    const std::int64_t width = plotUnits(f.raster.width, f.raster.xResolution);
    if (f.plotWidth != width)
        in.failAt(plotWidthAt, std::to_string(width) + " (the plot width of " + std::to_string(f.raster.width) +
                                   " pixels at " + std::to_string(f.raster.xResolution) + " dpi)");
    // Height × 1016 is the plot length at 1 dpi, the longest that a whole resolution can give.
    // Passing this test keeps the upper limit in deriveYResolution at 1 or more.
    if (f.plotLength > static_cast<std::int64_t>(f.raster.height) * 1016 || (f.raster.height == 0 && f.plotLength != 0))
        in.failAt(plotLengthAt, "a plot length of at most " + std::to_string(static_cast<std::int64_t>(f.raster.height) * 1016) +
                                    " (the raster height at 1 dpi)");
    deriveYResolution(f);
}

// Expects the cursor on the ESC "*rC" that parseBody left unread. The sizes repeated here must
// equal those of the header, so the header has to be parsed first.
void parseTrailer(Reader& in, const PrintFileLayout& f) {
    in.expect("\x1b*rC", "end raster graphics");
    in.expect("\x1b%0B", "enter HP-GL/2");
    in.expect("qm,5698,2000,1;qm,5698,2001,0;qm,5698,16,0;qm,5698,24,1;", "device settings");
    in.expect("BPIN;PS", "begin plot, plot size");
    in.numberEqual(f.plotLength, "the plot length of the header");
    in.expect(",");
    in.numberEqual(f.plotWidth, "the plot width of the header");
    // From here the width comes before the length, the reverse of the plot size above.
    in.expect(";RO90;IP0,0,", "rotation and scaling points");
    in.numberEqual(f.plotWidth, "the plot width of the header");
    in.expect(",");
    in.numberEqual(f.plotLength, "the plot length of the header");
    in.expect(";SC0,", "user units");
    in.numberEqual(f.raster.width, "the raster width of the header");
    in.expect(",0,");
    in.numberEqual(f.raster.height, "the raster height of the header");
    in.expect(";SP1;PUSP0;qm,5698,2000,3;", "pens and the final device setting");
    if (!in.atEnd()) in.fail("the end of the file after the trailer");
}

// What the rows show about the pixel depth: a plane row is trimmed to its last dot,
// but never below pixel 8, so a 1-bit row is at least 2 bytes and a 2-bit row 3.
// Transfers checked together: a part's buffers and its hand-over are small beside them.
constexpr std::size_t kTransfersAPart = 512;

// Both members can be set when rows contradict each other; parsePrintFile turns that into an
// error.
struct DepthEvidence {
    std::optional<std::size_t> oneBit, twoBits;   // offset of the first transfer that proves it
};

// Collects proof from one unpacked row and keeps just the first offset of each kind. Rows narrower
// than 9 pixels are passed over, since the minimum row length does not hold for them. Lengths that
// fit both depths leave the evidence unchanged.
void weigh(DepthEvidence& e, const PrintFileLayout& f, std::size_t at, std::size_t length, std::uint8_t lastByte) {
    const std::size_t w = static_cast<std::size_t>(f.raster.width);
    if (w < 9) return;
    // At width 100 a 1-bit row has at most 13 bytes, so 14 prove 2 bits. Three bytes ending in 0
    // do too: a 1-bit row that long was kept for a dot in its third byte, while a 2-bit row may
    // stop at a blank pixel 8.
    if (length > (w + 7) / 8 || (length == 3 && lastByte == 0)) {
        if (!e.twoBits) e.twoBits = at;
    } else if (length == 2) {
        // Two bytes hold only eight 2-bit pixels, fewer than the nine that are always kept, so the
        // row must have 1 bit per pixel.
        if (!e.oneBit) e.oneBit = at;
    }
}

// Handles one command per turn of the loop. The first row fixes the plane count, and later rows
// must match it. Cut and vector commands are accepted only between rows.
void parseBody(Reader& in, PrintFileLayout& f) {
    int position = 0;   // plane position within the current row
    for (;;) {
        if (in.atEnd()) {
            in.fail(position == 0 ? "a plane transfer ESC \"*b\", a cut or vector command, or the trailer ESC \"*rC\"; "
                                    "the file ends here (truncated)"
                                  : "the transfer of plane " + std::to_string(position) + " of row " +
                                        std::to_string(f.rowCount) + "; the file ends here (truncated)");
        }
        if (in.startsWith("\x1b*b")) {
            in.skip(3);
            const std::size_t sizeAt = in.pos();
            const std::int64_t n = in.number("the byte count of a plane transfer");
            // The shortest PackBits data is a count byte and one data byte.
            if (n < 2) in.failAt(sizeAt, "a plane transfer of at least 2 bytes");
            if (in.atEnd() || (in.byte() != 'V' && in.byte() != 'W'))
                in.fail("\"V\" (next plane) or \"W\" (last plane of the row)" +
                        std::string(in.atEnd() ? "; the file ends here" : ""));
            const bool last = in.byte() == 'W';
            // planeCount stays 0 until the first "W". If the first row was V, V, V, W, the count
            // is 4, and a later row with "W" at plane 2 or "V" at plane 3 fails on that letter.
            const bool rowKnown = f.planeCount > 0;
            if (rowKnown && last && position + 1 < f.planeCount)
                in.fail("\"V\": row " + std::to_string(f.rowCount) + " has " + std::to_string(f.planeCount) +
                        " planes and this is plane " + std::to_string(position));
            if (rowKnown && !last && position + 1 == f.planeCount)
                in.fail("\"W\": plane " + std::to_string(position) + " is the last of the " +
                        std::to_string(f.planeCount) + " planes of every row");
            // In the first row there is no count to compare with; a "V" on plane 7 would announce
            // a ninth plane.
            if (!rowKnown && !last && position + 1 == 8) in.fail("\"W\": a row has at most 8 planes");
            in.skip(1);
            const std::size_t dataAt = in.pos();
            // Compared in 64 bits before the cursor moves, so that a huge count in the file cannot
            // carry it past the end.
            if (static_cast<std::uint64_t>(n) > in.remaining())
                in.fail(std::to_string(n) + " bytes of plane data; the file ends after " +
                        std::to_string(in.remaining()) + " (truncated)");
            in.skip(static_cast<std::size_t>(n));
            // The unpacked size stays 0 until parsePrintFile has decompressed the transfer.
            f.transfers.push_back({dataAt, static_cast<std::uint32_t>(n), 0});
            ++position;
            if (last) {
                if (!rowKnown) f.planeCount = position;
                ++f.rowCount;
                position = 0;
            }
            continue;
        }
        // Inside a row nothing but the next plane may follow, so the commands below are reached
        // only at plane position 0.
        if (position != 0)
            in.fail("the transfer ESC \"*b\" of plane " + std::to_string(position) + " of row " + std::to_string(f.rowCount));
        if (in.startsWith(kStartCutCommand)) {
            in.skip(kStartCutCommand.size());
            // Starts and ends of cuts share one counter: a cut with both counts as 2.
            ++f.cutCommands;
            continue;
        }
        if (in.startsWith(kEndCutCommand)) {
            in.skip(kEndCutCommand.size());
            ++f.cutCommands;
            continue;
        }
        if (in.startsWith("PU;PA") || in.startsWith("PD")) {
            in.skip(in.startsWith("PD") ? 2 : 5);
            // The coordinates are checked for form and then dropped; only the number of commands
            // is kept.
            in.number("the first coordinate of a vector command", true);
            in.expect(",");
            in.number("the second coordinate of a vector command", true);
            in.expect(";");
            ++f.vectorCommands;
            continue;
        }
        // The command is left unread, because parseTrailer expects it as its first bytes.
        if (in.startsWith("\x1b*rC")) return;
        in.fail("a plane transfer ESC \"*b\", a cut or vector command, or the trailer ESC \"*rC\"");
    }
}

}  // namespace

void forEachPart(std::size_t count, std::size_t grain, int threads,
                 const std::function<void(std::size_t begin, std::size_t end)>& work) {
    if (count == 0) return;
    // A grain of 0 would divide by zero in the next step.
    grain = std::max<std::size_t>(grain, 1);
    const std::size_t most = (count + grain - 1) / grain;
    const auto wanted = static_cast<std::size_t>(threads > 0 ? threads : platform::processorsAvailable());
    const std::size_t used = std::min({wanted, most, std::size_t{64}});
    // Small work runs on the calling thread, without the cost of starting a pool.
    if (used <= 1) {
        work(0, count);
        return;
    }
    // A few parts a thread, so that one slow part does not hold the rest up.
    struct Call {
        // The pool takes a plain function and a pointer, so what the parts need travels in this
        // record on the stack. It must live until run() returns. With 10000 items, a grain of 512
        // and 4 threads there are min(20, 16) = 16 parts.
        std::size_t count, parts;
        const std::function<void(std::size_t, std::size_t)>* work;
    } call{count, std::min(most, used * 4), &work};
    platform::WorkerPool pool(static_cast<int>(used) - 1);
    pool.run(static_cast<int>(call.parts), [](void* context, int part) {
        const Call& c = *static_cast<const Call*>(context);
        // A part ends where the next begins, so nothing is skipped or done twice when the division
        // leaves a remainder: 10 items in 4 parts split at 0, 2, 5, 7 and 10.
        const auto p = static_cast<std::size_t>(part);
        (*c.work)(c.count * p / c.parts, c.count * (p + 1) / c.parts);
    }, &call);
}

DecodeError::DecodeError(std::size_t offset, const std::string& expected)
    : std::runtime_error("at byte " + std::to_string(offset) + ": expected " + expected),
      offset_(offset),
      expected_(expected) {}

PrintFileLayout parsePrintFile(std::span<const std::uint8_t> file, const DecodeOptions& options) {
    PrintFileLayout f;
    f.fileBytes = file.size();
    Reader in(file);
    parseHeader(in, f);
    parseBody(in, f);
    parseTrailer(in, f);

    // Every transfer must be PackBits data exactly as the engine compresses it. The
    // transfers are checked in parts side by side; the first fault in the file is reported.
    const std::size_t maxUnpacked = (static_cast<std::size_t>(f.raster.width) + 3) / 4;
    // What one part found. Threads fill their own copy and touch the shared list only once, at the
    // end, under partsLock.
    struct Part {
        std::size_t begin = 0;
        std::optional<DecodeError> fault;
        std::size_t dataBytes = 0;
        DepthEvidence depth;
    };
    std::vector<Part> parts;
    std::mutex partsLock;
    forEachPart(f.transfers.size(), kTransfersAPart, options.threads, [&](std::size_t begin, std::size_t end) {
        Part part;
        part.begin = begin;
        // The pixel depth is not known yet, so the limit is that of a 2-bit row, 25 bytes at width
        // 100. The spare byte lets a row that is one byte too long be unpacked and then refused by
        // its length.
        std::vector<std::uint8_t> unpacked(maxUnpacked + 1);
        std::vector<std::uint8_t> repacked(packBitsBound(maxUnpacked + 1));
        for (std::size_t i = begin; i < end; ++i) {
            // Parts cover separate index ranges, so writing to their own transfers needs no lock.
            PlaneTransfer& t = f.transfers[i];
            const std::uint8_t* data = file.data() + t.offset;
            const std::ptrdiff_t n = unpackBits(data, t.size, unpacked.data(), unpacked.size());
            if (n < 0 || static_cast<std::size_t>(n) > maxUnpacked) {
                // The fault is stored, not thrown, because another thread may be about to find one
                // earlier in the file. Stopping here is enough: later faults of this part could
                // not come first.
                part.fault.emplace(t.offset, "PackBits data of at most " + std::to_string(maxUnpacked) +
                                                 " bytes (a row of " + std::to_string(f.raster.width) + " pixels)");
                break;
            }
            // Must be caught before the steps below, which use n - 1 as the index of the last
            // byte.
            if (n == 0) {
                part.fault.emplace(t.offset, "PackBits data of at least one byte");
                break;
            }
            // Packing the bytes again shows whether the runs were divided as the engine divides
            // them; valid PackBits data with another division is refused. The lengths are compared
            // first, so memcmp stays within the bytes just written.
            const int last = packBits(unpacked.data(), static_cast<int>(n) - 1, repacked.data());
            if (static_cast<std::size_t>(last) + 1 != t.size || std::memcmp(repacked.data(), data, t.size) != 0) {
                part.fault.emplace(t.offset, "PackBits runs as the driver writes them");
                break;
            }
            t.unpacked = static_cast<std::uint32_t>(n);
            part.dataBytes += t.size;
            weigh(part.depth, f, t.offset, static_cast<std::size_t>(n), unpacked[static_cast<std::size_t>(n) - 1]);
        }
        const std::lock_guard<std::mutex> hold(partsLock);
        parts.push_back(std::move(part));
    });
    // Parts arrive in the order they finish. Sorting by start makes the first fault met below the
    // first in the file, and does the same for the depth evidence.
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
    DepthEvidence depth;
    for (const Part& part : parts) {
        if (part.fault) throw *part.fault;
        f.dataBytes += part.dataBytes;
        if (!depth.oneBit) depth.oneBit = part.depth.oneBit;
        if (!depth.twoBits) depth.twoBits = part.depth.twoBits;
    }

    // The file has become inconsistent at the later of the two rows, so the error is placed there
    // and names the earlier one. This happens even when the options override the depth.
    if (depth.oneBit && depth.twoBits)
        throw DecodeError(std::max(*depth.oneBit, *depth.twoBits),
                          "plane rows of one pixel depth (the row at byte " +
                              std::to_string(std::min(*depth.oneBit, *depth.twoBits)) + " has the other)");
    // Tells what the rows show, and is left alone when the options replace the depth.
    f.bitsDetected = depth.oneBit || depth.twoBits;
    f.bitsPerPixel = depth.twoBits ? 2 : 1;
    if (options.bitsPerPixel == 1 || options.bitsPerPixel == 2) f.bitsPerPixel = options.bitsPerPixel;
    return f;
}

// Keeps a reference and a view, not copies. The packed buffer has room for 2-bit rows whatever the
// depth in use, and the level buffer starts out zeroed, which matches an extent of 0.
PrintFileRows::PrintFileRows(const PrintFileLayout& layout, std::span<const std::uint8_t> file)
    : layout_(layout),
      file_(file),
      packed_((static_cast<std::size_t>(layout.raster.width) + 3) / 4 + 1),
      levels_(static_cast<std::size_t>(layout.raster.width) + 8) {}

// The result lies in a buffer that the next call overwrites, so threads need an object of their
// own. Row and position are not checked.
std::span<const std::uint8_t> PrintFileRows::levels(int row, int position) {
    const PlaneTransfer& t = layout_.transfer(row, position);
    const std::ptrdiff_t n = unpackBits(file_.data() + t.offset, t.size, packed_.data(), packed_.size());
    // A failed decompression counts as no data and yields a blank row.
    const std::size_t bytes = n > 0 ? static_cast<std::size_t>(n) : 0;
    const std::size_t width = static_cast<std::size_t>(layout_.raster.width);
    // Only what the previous row wrote needs clearing: rows are trimmed, often short.
    std::fill(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(extent_), 0);
    std::size_t x = 0, k = 0;
    // Whole bytes through a table of their pixels, the last partial byte bit by bit.
    if (layout_.bitsPerPixel == 2) {
        // Built once, on first use. The first pixel is in the top bits: byte 0xE4 gives 3, 2, 1,
        // 0.
        static const auto kPixels = [] {
            std::array<std::array<std::uint8_t, 4>, 256> t{};
            for (int b = 0; b < 256; ++b)
                for (int i = 0; i < 4; ++i) t[b][i] = static_cast<std::uint8_t>((b >> (6 - 2 * i)) & 3);
            return t;
        }();
        // Stops when fewer than 4 pixels are left, so the copy stays inside the row. At width 10
        // two bytes fill pixels 0 ... 7, and the loop below takes pixels 8 and 9 from the third.
        for (; k < bytes && x + 4 <= width; ++k, x += 4) std::memcpy(&levels_[x], kPixels[packed_[k]].data(), 4);
        for (; k < bytes && x < width; ++k)
            for (int shift = 6; shift >= 0 && x < width; shift -= 2) levels_[x++] = (packed_[k] >> shift) & 3;
    } else {
        static const auto kPixels = [] {
            std::array<std::array<std::uint8_t, 8>, 256> t{};
            for (int b = 0; b < 256; ++b)
                for (int i = 0; i < 8; ++i) t[b][i] = static_cast<std::uint8_t>((b >> (7 - i)) & 1);
            return t;
        }();
        // Data longer than the row needs, as when 2-bit rows are read with a depth of 1, is
        // ignored beyond the width.
        for (; k < bytes && x + 8 <= width; ++k, x += 8) std::memcpy(&levels_[x], kPixels[packed_[k]].data(), 8);
        for (; k < bytes && x < width; ++k)
            for (int shift = 7; shift >= 0 && x < width; --shift) levels_[x++] = (packed_[k] >> shift) & 1;
    }
    // Remembers how far this row wrote: the next call clears that much, and callers can stop
    // there.
    extent_ = x;
    return {levels_.data(), width};
}

}  // namespace quendra::output
