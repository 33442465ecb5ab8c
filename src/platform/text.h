#pragma once
// Number and text conventions of the driver: Round is to the nearest integer with
// halves to even; conversions to bytes clamp; numbers are read and written with a
// period as the decimal separator, whatever the locale.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::platform {

// The number-conversion error ("'abc' is not a valid integer value").
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::int64_t roundHalfEven(double v);
std::uint8_t clampByte(double v);          // rounds half to even, then clamps to 0 ... 255
std::uint8_t clampByte(long long v);

// Decimal integers (optional sign, surrounding blanks allowed; also "$1F"/"0x1F" hex).
std::optional<std::int32_t> parseInt(std::string_view s);
std::int32_t strToInt(std::string_view s);                // throws ConvertError
// Decimal numbers with a period ("812.6", "-1e3"); no locale.
std::optional<double> parseFloat(std::string_view s);
double strToFloat(std::string_view s);                    // throws ConvertError

// The shortest decimal text that reads back as the same single or double value ("1500", "812.5").
std::string floatToStr(double v);
std::string floatToStr(float v);
// Fixed notation with the given decimals ("0.8500").
std::string formatFixed(double v, int decimals);

std::string toLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string trim(std::string_view s);              // drops blanks and control characters at both ends
std::vector<std::string> split(std::string_view s, char sep);   // "a,,b" -> 3 parts; "" -> none

// The length of the well-formed UTF-8 sequence of two bytes or more at text[i] that is no
// control character (U+0080 ... U+009F); 0 for anything else.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i);
// The text as a JSON string: UTF-8 kept as it is, other bytes above 127 taken as
// Latin-1, quotes, backslashes and control characters escaped.
std::string jsonString(std::string_view text);

}  // namespace quendra::platform
