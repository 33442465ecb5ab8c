#include "output/print_engine_packing.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quendra::output {

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Eight level bytes of 0 or 1 (little-endian word) gathered into one byte, the
// first pixel in bit 7: the multiplier moves byte i's bit to bit 63 - i and every
// cross product lands below bit 56 without carries.
std::uint8_t gather1(std::uint64_t w) { return static_cast<std::uint8_t>((w * 0x8040201008040201ull) >> 56); }

// Four level bytes of 0 ... 3 gathered the same way into bits 31 ... 24.
std::uint8_t gather2(std::uint32_t w) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(w) * 0x40100401ull) >> 24);
}

// Level numbers above the pixel depth (a plane that was never screened) are packed
// by the plain sum, truncated to a byte as the printer format has always done.
std::uint8_t sum1(const std::uint8_t* p) {
    unsigned s = 0;
    for (int i = 0; i < 8; ++i) s += static_cast<unsigned>(p[i]) << (7 - i);
    return static_cast<std::uint8_t>(s);
}

std::uint8_t sum2(const std::uint8_t* p) {
    return static_cast<std::uint8_t>(p[0] * 64u + p[1] * 16u + p[2] * 4u + p[3]);
}

#if defined(__SSE2__)
// Sixteen 2-bit level numbers into four bytes at a time, while they are all 0 ... 3;
// returns the first output byte not done. Each block is read before its bytes are
// written, and later blocks lie beyond what was written.
int pack2Blocks(std::uint8_t* buffer, int lastIndex) {
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xFC));
    const __m128i lowByte16 = _mm_set1_epi16(0x00FF);
    const __m128i lowByte32 = _mm_set1_epi32(0x000000FF);
    int k = 0;
    for (; k + 4 <= lastIndex + 1; k += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + 4 * k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high), _mm_setzero_si128())) != 0xFFFF) break;
        // Pixel pairs: first << 2 | second, in 16-bit lanes; then pairs of those: first << 4 | second.
        const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 2), lowByte16), _mm_srli_epi16(v, 8));
        const __m128i quads = _mm_or_si128(_mm_and_si128(_mm_slli_epi32(pairs, 4), lowByte32), _mm_srli_epi32(pairs, 16));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(quads, quads), _mm_setzero_si128());
        const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(buffer + k, &word, sizeof word);
    }
    return k;
}
#endif

int trim(const std::uint8_t* buffer, int lastPixel) {
    while (lastPixel > 8 && buffer[lastPixel] == 0) {
        // Skip whole blank words of eight pixels at a time.
        if (lastPixel - 8 > 8 && load64(buffer + lastPixel - 7) == 0) {
            lastPixel -= 8;
            continue;
        }
        --lastPixel;
    }
    return lastPixel;
}

}  // namespace

int packRow(std::uint8_t* buffer, int lastPixel, int bitsPerPixel) {
    lastPixel = trim(buffer, lastPixel);
    int lastIndex;
    unsigned keepBits;
    if (bitsPerPixel == 2) {
        lastIndex = lastPixel / 4;
        int k = 0;
#if defined(__SSE2__)
        k = pack2Blocks(buffer, lastIndex);
#endif
        for (; k <= lastIndex; ++k) {
            const std::uint32_t w = load32(buffer + 4 * k);
            buffer[k] = (w & 0xFCFCFCFCu) == 0 ? gather2(w) : sum2(buffer + 4 * k);
        }
        keepBits = 2 * static_cast<unsigned>(lastPixel % 4 + 1);
    } else {
        lastIndex = lastPixel / 8;
        for (int k = 0; k <= lastIndex; ++k) {
            const std::uint64_t w = load64(buffer + 8 * k);
            buffer[k] = (w & 0xFEFEFEFEFEFEFEFEull) == 0 ? gather1(w) : sum1(buffer + 8 * k);
        }
        keepBits = static_cast<unsigned>(lastPixel % 8 + 1);
    }
    // A row of width 0 keeps no bit at all (lastPixel is -1).
    const unsigned mask = keepBits == 0 ? 0u : (0xFFu << (8 - keepBits)) & 0xFFu;
    buffer[lastIndex] = static_cast<std::uint8_t>(buffer[lastIndex] & mask);
    return lastIndex;
}

namespace {

// In a literal run the byte before position k is always the previous byte, so a
// repeat run starts at the first k with source[k - 1] = source[k] = source[k + 1],
// k <= lastIndex - 2 (the third byte must not be the row's last). Returns that k,
// or lastIndex + 1 when there is none.
int findRepeatStart(const std::uint8_t* s, int k, int lastIndex) {
#if defined(__SSE2__)
    // Sixteen positions at a time while every one of them may start a run.
    for (; k + 16 <= lastIndex - 1; k += 16) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k - 1));
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + 1));
        const int m = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(before, at), _mm_cmpeq_epi8(at, after)));
        if (m) return k + __builtin_ctz(static_cast<unsigned>(m));
    }
#endif
    for (; k <= lastIndex - 2; ++k)
        if (s[k - 1] == s[k] && s[k] == s[k + 1]) return k;
    return lastIndex + 1;
}

// Bytes equal to b from position k on, at most `room` of them and none past lastIndex.
int equalRun(const std::uint8_t* s, int k, int lastIndex, std::uint8_t b, int room) {
    int n = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    for (; n + 16 <= room && k + n + 15 <= lastIndex; n += 16) {
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k + n)), v));
        if (m != 0xFFFF) return n + __builtin_ctz(~static_cast<unsigned>(m));
    }
#endif
    while (n < room && k + n <= lastIndex && s[k + n] == b) ++n;
    return n;
}

}  // namespace

// The byte-by-byte scheme (literal runs of up to 128 bytes; a repeat run starts at
// three equal bytes whose third is not the last, and holds up to 128 copies), with
// its scans done sixteen bytes at a time.
int packBits(const std::uint8_t* source, int lastIndex, std::uint8_t* dest) {
    int control = 0;   // where the current run's control byte stands
    int count = 0;     // literal run: bytes - 1 (>= 0); repeat run: 1 - copies (< 0)
    int last = 1;      // index of the last byte written
    dest[0] = 0;
    dest[1] = source[0];
    int k = 1;
    while (k <= lastIndex) {
        if (count >= 0) {
            const int stop = findRepeatStart(source, k, lastIndex);
            // Append source[k ... stop - 1] to the literal run, 128 bytes a run at most.
            while (k < stop) {
                if (count == 127) {
                    control = last + 1;
                    dest[control] = 0;
                    last = control + 1;
                    dest[last] = source[k++];
                    count = 0;
                    continue;
                }
                const int n = std::min(stop - k, 127 - count);
                std::memcpy(dest + last + 1, source + k, static_cast<std::size_t>(n));
                last += n;
                count += n;
                k += n;
                dest[control] = static_cast<std::uint8_t>(count);
            }
            if (k > lastIndex) break;
            // source[k - 1], source[k], source[k + 1] are equal: a repeat run of two so far.
            if (count == 0) {
                dest[control] = 255;
            } else {
                dest[control] = static_cast<std::uint8_t>(count - 1);   // the literal gives up its last byte
                control = last;
                dest[control] = 255;
                dest[++last] = source[k];
            }
            count = -1;
            ++k;
        } else {
            const int n = equalRun(source, k, lastIndex, dest[last], count + 127);
            count -= n;
            dest[control] = static_cast<std::uint8_t>(count);
            k += n;
            if (k > lastIndex) break;
            control = last + 1;   // a new literal run with the byte that ended the repeat
            dest[control] = 0;
            last = control + 1;
            dest[last] = source[k++];
            count = 0;
        }
    }
    return last;
}

std::size_t packedBufferSize(int width, int bitsPerPixel) {
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::size_t b = bitsPerPixel == 2 ? (w + 3) / 4 : (w + 7) / 8;
    if (b == 0) b = 1;
    return b * 128 / 127 + 1;
}

std::ptrdiff_t unpackBits(const std::uint8_t* source, std::size_t size, std::uint8_t* dest,
                          std::size_t destCapacity) {
    constexpr std::size_t kLongestRun = 128;
    std::size_t in = 0, out = 0;
    while (in < size) {
        const std::uint8_t n = source[in++];
        // Where both sides have room, a run's longest copy (a fixed size, done in registers)
        // stands in for its own: the bytes past it are written again by the runs after it.
        const bool room = kLongestRun <= size - in && kLongestRun <= destCapacity - out;
        if (n < 128) {
            const std::size_t len = n + 1u;
            if (len > size - in || len > destCapacity - out) return -1;
            if (room)
                std::memcpy(dest + out, source + in, kLongestRun);
            else
                std::memcpy(dest + out, source + in, len);
            in += len;
            out += len;
        } else if (n > 128) {
            const std::size_t len = 257u - n;
            if (in >= size || len > destCapacity - out) return -1;
            if (room)
                std::memset(dest + out, source[in], kLongestRun);
            else
                std::memset(dest + out, source[in], len);
            ++in;
            out += len;
        }
        // 128 is the no-op of the scheme; the engine never writes it.
    }
    return static_cast<std::ptrdiff_t>(out);
}

}  // namespace quendra::output
