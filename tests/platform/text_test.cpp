/*
 * Pins down the number and string helpers with tables of input and expected result, mostly at the
 * edges: ties, overflow, NaN, the ends of the integer range and empty text. The parse functions
 * return nullopt for bad input, and the strTo functions throw a ConvertError that quotes it.
 * Reading and writing numbers must not depend on the process locale.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace quendra::platform;

TEST(Text, RoundHalfEvenAndClamp) {
    // Ties go to the even neighbour, so 1.5 and 2.5 both give 2, while 2.5001 is no tie and gives
    // 3. Values out of range stop at the limit, and NaN gives 0.
    const struct { double v; std::int64_t r; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3},
        {-7.6, -8}, {1e300, std::numeric_limits<std::int64_t>::max()}, {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.r) << c.v;
    EXPECT_EQ(clampByte(254.5), 254);
    EXPECT_EQ(clampByte(253.5), 254);
    EXPECT_EQ(clampByte(-3.0), 0);
    EXPECT_EQ(clampByte(300.7), 255);
    EXPECT_EQ(clampByte(NAN), 0);
    // Integers are clamped as well; a plain cast to a byte would turn -1 into 255 and 256 into 0.
    EXPECT_EQ(clampByte(-1LL), 0);
    EXPECT_EQ(clampByte(256LL), 255);
    EXPECT_EQ(clampByte(17LL), 17);
}

TEST(Text, ParsesIntegers) {
    // Hexadecimal text may fill all 32 bits and is taken as a bit pattern, so $FFFFFFFF is -1,
    // while decimal text must fit the signed range. The smallest value is written as a subtraction
    // because 2147483648 itself does not fit an int.
    const struct { const char* s; std::optional<std::int32_t> v; } cases[] = {
        {"42", 42}, {"  -17 ", -17}, {"+5", 5}, {"$1F", 31}, {"0x1f", 31}, {"-$10", -16},
        {"$FFFFFFFF", -1}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"12abc", std::nullopt},
        {"1.5", std::nullopt}, {"$", std::nullopt}, {"$100000000", std::nullopt}, {"- 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.s), c.v) << c.s;
    EXPECT_EQ(strToInt(" 12 "), 12);
    try {
        strToInt("abc");
        FAIL();
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(Text, ParsesFloatsWhateverTheLocale) {
    // A locale with a decimal comma must not change how numbers are read or written.
    const char* loc = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Too small a number becomes 0, but too large a one is refused. Names such as inf and
    // hexadecimal forms are refused too.
    const struct { const char* s; std::optional<double> v; } cases[] = {
        {"812.6", 812.6}, {" -1e3 ", -1000.0}, {"+.5", 0.5}, {"5.", 5.0}, {"1E-400", 0.0},
        {"1e400", std::nullopt}, {"812,6", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x10", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseFloat(c.s), c.v) << c.s;
    EXPECT_EQ(formatFixed(0.85, 4), "0.8500");
    EXPECT_EQ(floatToStr(812.5), "812.5");
    // The locale belongs to the whole process, so it is put back for later tests. A null loc means
    // it is not installed, and the cases then ran in the locale already set.
    if (loc) std::setlocale(LC_ALL, "C");
    try {
        strToFloat("1,5");
        FAIL();
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
    }
}

TEST(Text, FloatToStrIsShortestRoundTrip) {
    EXPECT_EQ(floatToStr(813.0f), "813");
    EXPECT_EQ(floatToStr(812.5f), "812.5");
    EXPECT_EQ(floatToStr(0.1f), "0.1");          // not 0.100000001490116 as the double would give
    EXPECT_EQ(floatToStr(0.1), "0.1");
    EXPECT_EQ(floatToStr(1500.0), "1500");
    EXPECT_EQ(floatToStr(-0.0001), "-0.0001");
    EXPECT_EQ(floatToStr(1e20), "1E20");
    EXPECT_EQ(floatToStr(1.5e-7), "1.5E-7");
    EXPECT_EQ(floatToStr(0.0), "0");
    // Compares exactly, without a tolerance: the text must carry enough digits to give back the
    // same double.
    for (double v : {1.0 / 3.0, 123456.789, 2.2250738585072014e-308, 6.02214076e23, -98.76})
        EXPECT_EQ(parseFloat(floatToStr(v)), v) << floatToStr(v);
    // The text is read as a double and then narrowed, which must give the original float.
    for (float v : {1.0f / 3.0f, 0.7f, 65535.99f})
        EXPECT_EQ(static_cast<float>(*parseFloat(floatToStr(v))), v) << floatToStr(v);
}

TEST(Text, FormatFixed) {
    EXPECT_EQ(formatFixed(2.0, 0), "2");
    EXPECT_EQ(formatFixed(-1.23456, 3), "-1.235");
    // A negative number that rounds to zero loses its minus sign.
    EXPECT_EQ(formatFixed(-0.0001, 2), "0.00");
    EXPECT_EQ(formatFixed(1e20, 1), "100000000000000000000.0");
}

TEST(Text, StringHelpers) {
    EXPECT_EQ(toLower("AbC_9"), "abc_9");
    EXPECT_TRUE(equalsIgnoreCase("Quendra_PRO", "quendra_pro"));
    EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));
    EXPECT_EQ(trim(" \t x y \r\n"), "x y");
    // Empty fields are kept, also after a final separator, yet empty text gives no fields at all.
    EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_TRUE(split("", ',').empty());
}
