/*
 * Supplies the paper list, the page-size conversions and the ink pictures for choosing a custom
 * medium. A paper is one tab-separated string: paperList hands out the entries, paperName cuts off
 * the label and paperSize turns the rest into millimetres. Sizes are passed as millimetres
 * throughout; inches occur only inside entries and in text, where pageSizeText and
 * pageSizeFromText convert them. inkSetPicture stands apart and draws a row of labelled colour
 * boxes. The functions share only constant tables, so they can be called in any order.
 */
#include "settings_ui/custom_media.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/canvas.h"
#include "platform/text.h"

namespace quendra::settings_ui {

namespace {

// Each entry is name, width, height and unit, separated by tabs, with "i" for inches; the last has
// a name only and therefore no size. The 42 must follow the list: a larger number would leave
// empty entries at the end.
constexpr std::array<std::string_view, 42> kPapers{
    "ANSI A\t8.5\t11\ti", "ANSI B\t11\t17\ti",     "ANSI C\t17\t22\ti",     "ANSI D\t22\t34\ti",
    "ANSI E\t34\t44\ti",  "ISO A4\t210\t297\tm",   "ISO A3\t297\t420\tm",   "ISO A2\t420\t594\tm",
    "ISO A1\t594\t840\tm", "ISO A0\t841\t1189\tm", "Arch A\t9\t12\ti",      "Arch B\t12\t18\ti",
    "Arch C\t18\t24\ti",  "Arch D\t24\t36\ti",     "Arch E\t36\t48\ti",     "DIN A0\t881\t1229\tm",
    "DIN A1\t634\t881\tm", "DIN A2\t460\t634\tm",  "DIN A3\t337\t460\tm",   "DIN A4\t250\t337\tm",
    "ISO B3\t353\t500\tm", "ISO B2\t500\t707\tm",  "ISO B1\t707\t1000\tm",  "ISO B0\t1000\t1414\tm",
    "E1\t30\t42\ti",      "E2\t27\t39\ti",         "E3\t26\t38\ti",         "GA 1\t19\t25\ti",
    "GA 2\t23\t35\ti",    "GA 3\t24\t29\ti",       "GA 4\t25\t38\ti",       "GA 5\t35\t45\ti",
    "GA 6\t20\t28\ti",    "GA 7\t22\t26\ti",       "GA 8\t32\t44\ti",       "GA 9\t36\t45\ti",
    "GA 10\t40\t50\ti",   "RA0\t860\t1220\tm",     "RA1\t610\t860\tm",      "2A\t1189\t1682\tm",
    "COREL\t30\t30\ti",   "Custom",
};

// Keeps empty parts and returns at least one, so "a\t\tb" gives three. The parts are views into s
// and are valid only as long as its characters are.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto p = s.find(sep);
        // Without a separator p is npos, and substr then takes all that is left.
        parts.push_back(s.substr(0, p));
        if (p == std::string_view::npos) break;
        s.remove_prefix(p + 1);
    }
    return parts;
}

// A decimal number with a decimal point, as the platform's conversion reads it.
double decimalNumber(std::string_view text) {
    const std::string t = platform::trim(text);
    double v = 0;
    // from_chars ignores the locale, and the fixed format takes no exponent. "8,5" and "1e3" both
    // stop early, and the test of end below refuses them.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

}  // namespace

std::span<const std::string_view> paperList() { return kPapers; }

// An entry without a tab comes back whole, because find then returns npos.
std::string_view paperName(std::string_view entry) { return entry.substr(0, entry.find('\t')); }

// Gives the size in millimetres, with the sides swapped for landscape: "ANSI A" becomes 215.9 by
// 279.4, or 279.4 by 215.9. An entry without a tab or with fewer than three fields has no size,
// while a malformed number throws std::invalid_argument.
std::optional<PageSize> paperSize(std::string_view entry, bool landscape) {
    const auto tab = entry.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const auto parts = split(entry.substr(tab + 1), '\t');
    if (parts.size() < 3) return std::nullopt;
    // Only "i" selects inches; any other unit is taken as millimetres.
    const double f = parts[2] == "i" ? 25.4 : 1.0;
    const double w = decimalNumber(parts[0]), h = decimalNumber(parts[1]);
    return landscape ? PageSize{f * h, f * w} : PageSize{f * w, f * h};
}

// 210 mm becomes "210.0", or "8.27" in inches. The text is rounded, so reading it back can shift
// the value: 8.27 inches is 210.058 mm.
std::string pageSizeText(double mm, bool inches) {
    char buf[48];
    if (inches) std::snprintf(buf, sizeof buf, "%.2f", mm / 25.4);
    else std::snprintf(buf, sizeof buf, "%.1f", mm);
    return buf;
}

// Turns the exception of decimalNumber into an empty result, so half-typed text is no error for
// the caller. With inches set, "8.5" gives 215.9.
std::optional<double> pageSizeFromText(std::string_view text, bool inches) {
    try {
        const double v = decimalNumber(text);
        return inches ? v * 25.4 : v;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<platform::Bitmap> inkSetPicture(int inkSet, int width, int height) {
    using platform::Rgb;
    // Built once, on the first call. The index is the ink set and the order inside a set is the
    // order of the boxes from left to right.
    static const std::array<std::vector<std::pair<const char*, Rgb>>, kInkSetPictureCount> kInks{{
        {{"C", {0, 174, 239}}, {"M", {236, 0, 140}}, {"Y", {255, 242, 0}}, {"K", {0, 0, 0}}},
        {{"C", {0, 174, 239}}, {"M", {236, 0, 140}}, {"Y", {255, 242, 0}}, {"K", {0, 0, 0}},
         {"Or", {247, 148, 29}}, {"Gr", {0, 166, 81}}},
        {{"C", {0, 174, 239}}, {"M", {236, 0, 140}}, {"Y", {255, 242, 0}}, {"K", {0, 0, 0}},
         {"Lc", {140, 220, 250}}, {"Lm", {250, 160, 210}}},
        {{"C", {0, 174, 239}}, {"M", {236, 0, 140}}, {"Y", {255, 242, 0}}, {"K", {0, 0, 0}},
         {"Or", {247, 148, 29}}, {"Gr", {0, 166, 81}}, {"Lc", {140, 220, 250}}, {"Lm", {250, 160, 210}}},
        {{"C", {0, 174, 239}}, {"M", {236, 0, 140}}, {"Y", {255, 242, 0}}, {"K", {0, 0, 0}},
         {"Lc", {140, 220, 250}}, {"Lm", {250, 160, 210}}, {"Mc", {70, 196, 245}}, {"mM", {243, 80, 175}}},
    }};
    // Checked before the set is used as an index and before a bitmap of that size is made.
    if (inkSet < 0 || inkSet >= kInkSetPictureCount || width <= 0 || height <= 0) return std::nullopt;
    platform::Bitmap bmp(width, height, 24);
    {
    // The inner block ends the canvas before bmp, which it draws on, is returned.
    platform::Canvas canvas(bmp);
    canvas.fill({255, 255, 255});
    const auto& inks = kInks[static_cast<std::size_t>(inkSet)];
    const int n = static_cast<int>(inks.size());
    // Whole pixels per ink: a width of 200 with 6 inks gives 33 each, and the last 2 pixels stay
    // white.
    const int cell = width / n;
    platform::Font font;
    font.pixelSize = 10;
    canvas.setFont(font);
    for (int i = 0; i < n; ++i) {
        // Leaves 2 pixels free on each side of a box and a strip below for the label. At height 60
        // the box runs from 2 to 44 and the label starts at 45.
        const platform::Rect r{i * cell + 2, 2, cell - 4, height - 18};
        canvas.fillRect(r, inks[static_cast<std::size_t>(i)].second);
        canvas.frameRect(r, platform::Pen{{64, 64, 64}});
        canvas.text(i * cell + cell / 2.0, height - 15, inks[static_cast<std::size_t>(i)].first, {0, 0, 0},
                    platform::HAlign::Centre);
    }
    }
    return bmp;
}

}  // namespace quendra::settings_ui
