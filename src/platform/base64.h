#pragma once
// MIME base64 (RFC 2045 alphabet, "=" padding) as the driver's files and mail
// attachments carry it: 45 input bytes per line, so every line but the last has
// 60 characters. The decoder accepts the text with or without its line breaks
// (CR, LF) and rejects everything else that is not base64.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::platform {

class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kBase64BytesPerLine = 45;

// One text line per 45 input bytes (the last one shorter), without line breaks.
// Empty input gives no lines.
std::vector<std::string> encodeBase64Lines(std::span<const std::uint8_t> data);

// The same lines, each followed by lineBreak (CR LF for mail).
std::string encodeBase64Text(std::span<const std::uint8_t> data, std::string_view lineBreak = "\r\n");

// Decodes base64 text; CR and LF anywhere are skipped. Throws Base64Error for any
// other character outside the alphabet, for data after the padding, and for a final
// group that cannot hold a byte (a single character) or is padded wrongly.
// A last group of two or three characters without "=" is accepted.
std::vector<std::uint8_t> decodeBase64(std::string_view text);

}  // namespace quendra::platform
