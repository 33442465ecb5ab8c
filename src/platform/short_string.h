#pragma once
// Short strings as they cross the plug-in boundary and sit in stored records:
// one length byte followed by up to Capacity characters, no terminator.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quendra::platform {

template <std::size_t Capacity>
struct ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255);
    std::uint8_t length;
    char text[Capacity];

    // A length byte larger than the capacity (a foreign or damaged record) is
    // clamped so that reading never runs past the field.
    std::size_t size() const { return std::min<std::size_t>(length, Capacity); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {text, size()}; }
    std::string str() const { return std::string(view()); }

    // Longer texts are cut to the capacity. The rest of the field is cleared, so that no
    // tail of an earlier, longer text stays behind a shorter one in a stored record.
    void assign(std::string_view s) {
        const std::size_t n = std::min(s.size(), Capacity);
        length = static_cast<std::uint8_t>(n);
        if (n) std::memmove(text, s.data(), n);
        std::memset(text + n, 0, Capacity - n);
    }
    ShortString& operator=(std::string_view s) { assign(s); return *this; }
};

static_assert(sizeof(ShortString<20>) == 21);
static_assert(sizeof(ShortString<255>) == 256);

// Reads a short string handed over by pointer (length byte first); nil is empty.
inline std::string readShortString(const void* p) {
    if (!p) return {};
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::string(reinterpret_cast<const char*>(b + 1), b[0]);
}

// Writes a short string into caller memory of capacity + 1 bytes.
inline void writeShortString(void* p, std::size_t capacity, std::string_view s) {
    if (!p) return;
    auto* b = static_cast<std::uint8_t*>(p);
    const std::size_t n = std::min({s.size(), capacity, std::size_t{255}});
    b[0] = static_cast<std::uint8_t>(n);
    if (n) std::memcpy(b + 1, s.data(), n);
}

}  // namespace quendra::platform
