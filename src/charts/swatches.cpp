#include "charts/swatches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/text.h"

namespace quendra::charts {

namespace {

// A hexadecimal byte without prefix, or nothing.
std::optional<int> hexByte(std::string_view item) {
    if (item.empty() || item.size() > 2) return std::nullopt;
    int v = 0;
    for (const char c : item) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

std::vector<std::string_view> swatchItems(std::string_view line) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ' ' || line[i] == '\t') {
            if (i > start) items.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return items;
}

// ---- The built-in list's reference values ------------------------------------------
//
// Each ink darkens the paper channel by channel as a halftone does (Murray-Davies: a
// dot area a of an ink whose solid reflects r of the paper leaves 1 - a(1 - r)); inks
// printed over each other multiply. Nothing measures darker than the printer's black
// point. The display colour is the XYZ through the sRGB matrix with a 2.2 gamma.

constexpr std::array<double, 3> kPaperXyz{79.48, 82.35, 70.61};
constexpr std::array<double, 3> kBlackPoint{0.938, 0.996, 0.990};
// Solid XYZ of K, C, M, Y, O, G on this paper.
constexpr std::array<std::array<double, 3>, 6> kSolidXyz{{
    {0.87, 0.85, 0.86},
    {15.0, 22.0, 50.0},
    {30.0, 16.0, 30.0},
    {65.0, 72.0, 8.0},
    {48.0, 34.0, 5.0},
    {12.0, 22.0, 10.0},
}};

using Amounts = std::array<int, 6>;   // K, C, M, Y, O, G

std::array<double, 3> referenceXyz(const Amounts& inks) {
    std::array<double, 3> xyz = kPaperXyz;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (std::size_t i = 0; i < inks.size(); ++i) {
            const double a = inks[i] / 255.0;
            xyz[ch] *= 1.0 - a * (1.0 - kSolidXyz[i][ch] / kPaperXyz[ch]);
        }
        xyz[ch] = std::max(xyz[ch], kBlackPoint[ch]);
    }
    return xyz;
}

int displayColour(const std::array<double, 3>& xyz) {
    static constexpr double kToRgb[3][3] = {
        {3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}};
    int rgb[3];
    for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int i = 0; i < 3; ++i) v += kToRgb[c][i] * xyz[i] / 100.0;
        v = std::clamp(v, 0.0, 1.0);
        rgb[c] = static_cast<int>(std::lround(255.0 * std::pow(v, 1.0 / 2.2)));
    }
    return rgb[2] << 16 | rgb[1] << 8 | rgb[0];
}

std::string patchLine(const Amounts& inks) {
    const auto xyz = referenceXyz(inks);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02X,%02X,%02X,%02X,%02X,%02X, C,%.2f,%.2f,%.2f,%06X", inks[0], inks[1], inks[2],
                  inks[3], inks[4], inks[5], xyz[0], xyz[1], xyz[2], displayColour(xyz));
    return buf;
}

constexpr std::string_view kSpacerLine = "0,0,0,0,0,0, S,100.00,100.00,100.00,FFFFFF";

std::vector<std::string> makeBuiltinSwatches() {
    std::vector<std::string> list;
    const auto patch = [&](const Amounts& a) { list.push_back(patchLine(a)); };
    const auto spacers = [&](int n) { list.insert(list.end(), n, std::string(kSpacerLine)); };

    std::vector<int> ramp{0x00};
    for (int v = 0x0F; v < 0xFF; v += 0x10) ramp.push_back(v);
    ramp.push_back(0xFF);   // 17 steps

    // Single inks, then two inks at equal amounts; each row closed by a spacer.
    for (int ink = 0; ink < 6; ++ink) {
        for (const int v : ramp) {
            Amounts a{};
            a[ink] = v;
            patch(a);
        }
        spacers(1);
    }
    for (const auto& [i, j] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) {
        for (const int v : ramp) {
            Amounts a{};
            a[i] = a[j] = v;
            patch(a);
        }
        spacers(1);
    }
    spacers(18);

    // Overprints of K, C and M at three levels, then Y, O and G alone and under solid C or M.
    constexpr int kLevels[3] = {0x00, 0x60, 0xFF};
    for (const int k : kLevels) {
        for (const int c : kLevels) {
            for (const int m : kLevels) patch({k, c, m, 0, 0, 0});
        }
    }
    for (int ink = 3; ink < 6; ++ink) {
        for (const int v : {0x60, 0xFF}) {
            for (const int over : {-1, 1, 2}) {
                Amounts a{};
                a[ink] = v;
                if (over >= 0) a[over] = 0xFF;
                patch(a);
            }
        }
    }
    spacers(9);

    // Three to six inks, solid and within ink limits.
    const auto inkCombinations = [&](int count, int level) {
        for (int mask = 1; mask < 64; ++mask) {
            if (__builtin_popcount(static_cast<unsigned>(mask)) != count) continue;
            Amounts a{};
            for (int i = 0; i < 6; ++i) {
                if (mask & (1 << i)) a[i] = level;
            }
            patch(a);
        }
    };
    for (const int level : {0xFF, 0xAA, 0x7F}) inkCombinations(3, level);
    for (const int level : {0xBF, 0x7F}) inkCombinations(4, level);
    inkCombinations(5, 0x99);
    patch({0x66, 0x66, 0x66, 0x66, 0x66, 0x66});
    patch({0xFF, 0x66, 0x66, 0x66, 0x00, 0x00});
    patch({0xFF, 0x66, 0x66, 0x66, 0x66, 0x00});
    patch({0xFF, 0x66, 0x66, 0x66, 0x66, 0x66});
    return list;
}

}  // namespace

platform::Rect swatchRect(int n) {
    return {4 + kSwatchPitch * (n % kSwatchColumns), 48 + kSwatchPitch * (n / kSwatchColumns), kSwatchSize,
            kSwatchSize};
}

platform::Font swatchPageFont(platform::Canvas& canvas) {
    // A cell height of 16 pixels: the em size that gives a 16-pixel text line.
    platform::Font font{"Arial", 16};
    canvas.setFont(font);
    const double line = canvas.textExtents("A").height;
    if (line > 0) font.pixelSize = 16.0 * 16.0 / line;
    canvas.setFont(font);
    return font;
}

bool fillSwatch(InkPages& pages, int n, std::string_view line) {
    const platform::Rect r = swatchRect(n);
    const auto items = swatchItems(line);
    for (int item = 0; item < 6; ++item) {
        if (static_cast<std::size_t>(item) >= items.size()) return false;
        const auto v = hexByte(items[static_cast<std::size_t>(item)]);
        if (!v) return false;
        platform::Bitmap& page = item < 3 ? pages.a : pages.b;
        const int byte = item % 3;
        for (int y = r.y; y < r.y + r.height; ++y) {
            std::uint8_t* row = page.scanLine(y);
            for (int x = r.x; x < r.x + r.width; ++x) row[x * 3 + byte] = static_cast<std::uint8_t>(*v);
        }
    }
    return true;
}

InkPages swatchPages(std::span<const std::string> lines, std::string_view heading1, std::string_view heading2) {
    InkPages pages;
    {
        platform::Canvas canvas(pages.a);
        swatchPageFont(canvas);
        canvas.text(4, 4, heading1, kSwatchTextColour);
        canvas.text(4, 20, heading2, kSwatchTextColour);
    }
    const int count = static_cast<int>(std::min<std::size_t>(lines.size(), kSwatchesPerPage));
    for (int n = 0; n < count; ++n) fillSwatch(pages, n, lines[static_cast<std::size_t>(n)]);
    return pages;
}

const std::vector<std::string>& builtinSwatches() {
    static const std::vector<std::string> list = makeBuiltinSwatches();
    return list;
}

std::vector<std::string> readSwatches(const platform::IniFile& profile) {
    constexpr std::string_view kSection = "SWATCHES";
    const int count = profile.readInteger(kSection, "COUNT", 0);
    if (count <= 0) return {};
    // Only keys that are the decimal numbers 0 ... COUNT-1 can be read, so walk the
    // section's keys instead of COUNT lookups (a COUNT of millions costs nothing).
    std::map<int, std::string> byNumber;
    for (const std::string& key : profile.keys(kSection)) {
        const auto n = platform::parseInt(key);
        if (!n || *n < 0 || *n >= count || std::to_string(*n) != key || byNumber.count(*n)) continue;
        byNumber.emplace(*n, profile.readString(kSection, key, ""));
    }
    std::vector<std::string> lines;
    for (auto& [n, text] : byNumber) {
        if (!text.empty()) lines.push_back(std::move(text));
    }
    return lines;
}

std::vector<std::string> readSwatches(const std::filesystem::path& profile) {
    return readSwatches(platform::IniFile::load(profile));
}

}  // namespace quendra::charts
