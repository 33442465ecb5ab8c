/*
 * Checks the Base64 encoder and decoder against fixed strings and against each other. Byte vectors
 * from two small helpers go through encodeBase64Text or encodeBase64Lines and, for the round
 * trips, back through decodeBase64. The other tests hand text straight to the decoder, to pin
 * which irregular input it accepts and which raises Base64Error.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/base64.h"

namespace quendra::platform {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The odd factor 7 takes the sequence through all 256 byte values before it repeats: index 36
// gives 255, index 37 gives 262, stored as 6.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST(Base64, KnownVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"}, {"\xfb\xef", "++8="},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(encodeBase64Text(bytes(plain), ""), coded) << plain;
        EXPECT_EQ(decodeBase64(coded), bytes(plain)) << coded;
    }
}

TEST(Base64, FortyFiveBytesPerLine) {
    // 5312 bytes: 118 full lines of 60 characters and a last one for the remaining 2 bytes.
    const auto data = counting(5312);
    const auto lines = encodeBase64Lines(data);
    ASSERT_EQ(lines.size(), 119u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 60u) << i;
    EXPECT_EQ(lines.back().size(), 4u);
    EXPECT_EQ(lines.back()[3], '=');

    // The sizes lie on both sides of the line border. (n + 44) / 45 rounds up: 0 bytes give no
    // line, 45 give one, 46 give two.
    for (std::size_t n : {0u, 1u, 44u, 45u, 46u, 90u, 5312u}) {
        const auto d = counting(n);
        EXPECT_EQ(encodeBase64Lines(d).size(), (n + 44) / 45) << n;
        EXPECT_EQ(decodeBase64(encodeBase64Text(d)), d) << n;
    }
    EXPECT_EQ(encodeBase64Text(counting(46)).find("\r\n"), 60u);
}

TEST(Base64, DecoderSkipsLineBreaksAnywhere) {
    EXPECT_EQ(decodeBase64("Zm9v\r\nYmFy\r\n"), bytes("foobar"));
    EXPECT_EQ(decodeBase64("Zm\n9vY\rmF\r\ny"), bytes("foobar"));
    EXPECT_EQ(decodeBase64("Zm9vYg==\r\n\r\n"), bytes("foob"));
    // A last group without its padding still carries its bytes.
    EXPECT_EQ(decodeBase64("Zm9vYg"), bytes("foob"));
    EXPECT_EQ(decodeBase64("Zm8"), bytes("fo"));
}

TEST(Base64, DecoderRejectsWhatIsNotBase64) {
    // Padding may be left out but not given in part: "Zg=" is refused although "Zm8" decodes.
    for (const char* bad : {"Zm9v YmFy", "Zm9v\tYmFy", "Zm9v-YmFy", "Zm9v_mFy", "Zm9v*", "Zg==Zg==",
                            "Zg==x", "=Zg=", "Z===", "Zm9vY", "Zg=", "Zm=v"}) {
        EXPECT_THROW(decodeBase64(bad), Base64Error) << bad;
    }
    // The explicit length keeps the zero byte in the view; without it the view would end after
    // "Zm".
    EXPECT_THROW(decodeBase64(std::string_view("Zm\0v", 4)), Base64Error);
    EXPECT_THROW(decodeBase64("Zm9v\xc3\xa9"), Base64Error);
}

}  // namespace
}  // namespace quendra::platform
