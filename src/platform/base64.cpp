/*
 * Turns bytes into base64 lines and back. Encoding cuts the input into lines, then into groups of
 * three bytes that become four characters; decoding runs each character through a table built at
 * compile time and gathers four sextets into 24 bits. The decoder keeps its state across line
 * breaks, so a group may be split between two lines.
 */
#include "platform/base64.h"

#include <algorithm>
#include <array>

namespace quendra::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The markers are negative to stay apart from the sextet values 0 to 63 in the same table.
constexpr std::int8_t kPad = -2;
constexpr std::int8_t kSkip = -3;
constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = kInvalid;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    t['='] = kPad;
    t['\r'] = kSkip;
    t['\n'] = kSkip;
    return t;
}
constexpr auto kDecode = makeDecodeTable();

// Needs n of at least 1. Missing bytes count as zero bits and their characters become "=": the
// single byte 0x4D gives sextets 19 and 16, hence "TQ==".
void encodeGroup(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (n > 1 ? std::uint32_t{p[1]} << 8 : 0u) |
                            (n > 2 ? std::uint32_t{p[2]} : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
}

std::string encodeLine(std::span<const std::uint8_t> chunk) {
    std::string line;
    line.reserve((chunk.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < chunk.size(); i += 3)
        encodeGroup(chunk.data() + i, std::min<std::size_t>(3, chunk.size() - i), line);
    return line;
}

[[noreturn]] void fail(const char* why) { throw Base64Error(std::string("Invalid base64 data: ") + why); }

}  // namespace

std::vector<std::string> encodeBase64Lines(std::span<const std::uint8_t> data) {
    std::vector<std::string> lines;
    lines.reserve((data.size() + kBase64BytesPerLine - 1) / kBase64BytesPerLine);
    // 45 is a multiple of 3, so full lines end on a whole group and padding can appear only in the
    // last line. Another line length must keep this, since the decoder refuses data after padding.
    for (std::size_t i = 0; i < data.size(); i += kBase64BytesPerLine)
        lines.push_back(encodeLine(data.subspan(i, std::min(kBase64BytesPerLine, data.size() - i))));
    return lines;
}

std::string encodeBase64Text(std::span<const std::uint8_t> data, std::string_view lineBreak) {
    std::string text;
    for (const auto& line : encodeBase64Lines(data)) {
        text += line;
        text += lineBreak;
    }
    return text;
}

std::vector<std::uint8_t> decodeBase64(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t group = 0;   // the sextets of the current group, most significant first
    int used = 0;              // characters of the current group, padding included
    int pads = 0;              // "=" in the current group
    bool ended = false;        // a padded group closed the data
    for (const char ch : text) {
        // Without the cast a byte above 127 could become a negative index where char is signed.
        const std::int8_t v = kDecode[static_cast<unsigned char>(ch)];
        // Skipped before the check for ended data, so a line break after the final padding is
        // accepted.
        if (v == kSkip) continue;
        if (v == kInvalid) fail("character outside the alphabet");
        if (ended) fail("data after the padding");
        if (v == kPad) {
            // A byte needs at least two characters, so "=" can stand only in the third or fourth
            // place.
            if (used < 2) fail("misplaced padding");
            ++pads;
            // Padding shifts in six zero bits, which keeps the bytes at the same positions as in a
            // full group.
            group <<= 6;
        } else {
            if (pads > 0) fail("data after the padding");
            group = (group << 6) | static_cast<std::uint32_t>(v);
        }
        if (++used == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            // Each "=" takes one byte away: "TQ==" has two and yields only 0x4D, while one "="
            // leaves two bytes.
            if (pads < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
            if (pads < 1) out.push_back(static_cast<std::uint8_t>(group));
            ended = pads > 0;
            group = 0;
            used = 0;
            pads = 0;
        }
    }
    if (pads > 0) fail("incomplete padding");
    if (used == 1) fail("truncated group");
    if (used >= 2) {
        // Moves an unpadded rest to where a full group would have it: "TQ" holds 12 bits, is
        // shifted by 12 and gives 0x4D as "TQ==" does.
        group <<= 6 * (4 - used);
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (used == 3) out.push_back(static_cast<std::uint8_t>(group >> 8));
    }
    return out;
}

}  // namespace quendra::platform
