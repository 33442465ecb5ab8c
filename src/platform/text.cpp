/*
 * Converts numbers to and from text independently of the process locale, and adds ASCII-only text
 * helpers and JSON quoting. The parsers that return an optional do the work; strToInt and
 * strToFloat wrap them and throw ConvertError when the result is empty. Shortest float output
 * takes its digits and exponent from shortestDigits, after which formatGeneral places the point.
 * Case changes touch ASCII letters alone, so the bytes of UTF-8 sequences pass through unaltered.
 */
#include "platform/text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <system_error>

namespace quendra::platform {

namespace {

// Without the cast, bytes above 127 would be negative where char is signed, and trimming would eat
// UTF-8 text.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string_view trimView(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits the shortest round-trip text of a value ("8.125e+02") into its significant
// digits ("8125") and the decimal exponent of the first digit (2).
template <typename T>
void shortestDigits(T v, std::string& digits, int& exponent) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    (void)ec;
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    const std::size_t e = s.find('e');
    digits.clear();
    for (char c : s.substr(0, e))
        if (c >= '0' && c <= '9') digits.push_back(c);
    exponent = 0;
    // from_chars accepts a minus but no plus, so the plus is stepped over: "8.125e+02" is read
    // from "02" and gives 2.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// General format as the driver's FloatToStr writes it: plain decimals for exponents
// from -5 to 14, else "d.dddE+xx"-style scientific notation ("1.5E-7", "1E20").
template <typename T>
std::string formatGeneral(T v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    std::string digits;
    int exp = 0;
    shortestDigits(v, digits, exp);
    std::string out = v < 0 ? "-" : "";
    if (exp >= -5 && exp < 15) {
        if (exp < 0) {
            // 0.0015 has digits "15" and exponent -3, so two zeros go between the point and the
            // digits.
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        } else if (static_cast<int>(digits.size()) <= exp + 1) {
            // No fraction is left: 1500 has digits "15" and exponent 3, and two zeros fill it up
            // to four places.
            out += digits;
            out.append(static_cast<std::size_t>(exp + 1) - digits.size(), '0');
        } else {
            // 812.5 has digits "8125" and exponent 2, so the point follows the third digit.
            out += digits.substr(0, static_cast<std::size_t>(exp + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exp + 1));
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exp);
    return out;
}

locale_t cLocale() {
    // Made once, on first use, and kept for the life of the process; initialisation of a local
    // static is thread-safe.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

}  // namespace

std::int64_t roundHalfEven(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lim = 9223372036854774784.0;  // largest double below 2^63
    // Converting a double outside the 64-bit range to an integer is undefined, so both ends
    // saturate before the cast below.
    if (v >= lim) return std::numeric_limits<std::int64_t>::max();
    if (v <= -lim) return std::numeric_limits<std::int64_t>::min();
    double r = std::round(v);                    // halves away from zero
    // An exact half is halved, rounded and doubled, which lands on the even neighbour: 2.5 becomes
    // 1.25, 1, then 2, while 3.5 becomes 1.75, 2, then 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return static_cast<std::int64_t>(r);
}

std::uint8_t clampByte(double v) {
    if (std::isnan(v)) return 0;
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    // The limits are dealt with above, so the rounded value fits a byte: 0.5 gives 0, 1.5 gives 2
    // and 254.5 gives 254.
    return static_cast<std::uint8_t>(roundHalfEven(v));
}

std::uint8_t clampByte(long long v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::optional<std::int32_t> parseInt(std::string_view s) {
    s = trimView(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && s[0] == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    // A lone sign or a bare "$" or "0x" ends here. Blanks were trimmed before the sign was taken,
    // so "- 5" fails in the loop below.
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checked after each digit, so value is below 2^32 before the next multiplication and the
        // 64-bit sum cannot overflow, however long the text.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        // Hexadecimal text is a 32-bit pattern: "$FFFFFFFF" is -1.
        const auto bits = static_cast<std::uint32_t>(value);
        const auto v = static_cast<std::int32_t>(bits);
        // Negation is done on unsigned bits, where wrapping is defined: "-$1" gives -1, and
        // "-$80000000" stays the smallest integer.
        return negative ? static_cast<std::int32_t>(0u - bits) : v;
    }
    if (negative) {
        // The negative side reaches one further than the positive. Negating in 64 bits keeps
        // -2147483648 from overflowing.
        if (value > 2147483648ull) return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647ull) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t strToInt(std::string_view s) {
    if (auto v = parseInt(s)) return *v;
    throw ConvertError("'" + std::string(s) + "' is not a valid integer value");
}

std::optional<double> parseFloat(std::string_view s) {
    s = trimView(s);
    std::string_view body = s;
    // The sign is taken off here because from_chars refuses a plus; it is put back at the end. A
    // second sign, as in "--1", fails the next test.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    // Only digits and a period may start the number: no "inf", "nan" or hexadecimal.
    if (body.empty() || !((body[0] >= '0' && body[0] <= '9') || body[0] == '.')) return std::nullopt;
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return std::nullopt;
    const bool negative = s[0] == '-';
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    // The whole text must be used up, so "1.5mm" is refused, as is a lone period.
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as the nearest tiny value or zero; overflow is not a number.
        const std::string copy(body);
        // from_chars leaves v untouched when the result is out of range, so the text is converted
        // again, in the C locale to keep the period as separator.
        v = strtod_l(copy.c_str(), nullptr, cLocale());
        if (std::isinf(v)) return std::nullopt;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

double strToFloat(std::string_view s) {
    if (auto v = parseFloat(s)) return *v;
    throw ConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

std::string floatToStr(double v) { return formatGeneral(v); }
std::string floatToStr(float v) { return formatGeneral(v); }

std::string formatFixed(double v, int decimals) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    decimals = decimals < 0 ? 0 : decimals > 100 ? 100 : decimals;
    // The largest double has 309 digits before the point; 330 leaves room for them, the sign and
    // the point, with the clamped decimals added on top.
    std::string buf(330 + static_cast<std::size_t>(decimals), '\0');
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    (void)ec;
    buf.resize(static_cast<std::size_t>(end - buf.data()));
    // A value that rounds to zero is shown without a sign.
    if (buf[0] == '-' && buf.find_first_not_of("-0.") == std::string::npos) buf.erase(0, 1);
    return buf;
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    if (s.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            // The rest after the last separator is a part even when empty: "a," gives "a" and "".
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

// The length of the well-formed UTF-8 sequence of two bytes or more at text[i] that is no
// control character (U+0080 ... U+009F); 0 for anything else.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // i must be less than text.size(); only the bytes after this one are checked against the end.
    const unsigned char c = byte(i);
    // C0, C1 and F5 upwards are left out: the first two could only start overlong forms, the
    // others lie past U+10FFFF.
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    const unsigned char d = byte(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
        return 0;   // overlong, surrogate or past U+10FFFF
    if (c == 0xC2 && d < 0xA0) return 0;
    return n;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (const std::size_t n = c >= 0x80 ? utf8SequenceAt(text, i) : 0) {
            out.append(text.substr(i, n));
            // The loop's own increment steps over the last byte of the sequence.
            i += n - 1;
            continue;
        }
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace quendra::platform
