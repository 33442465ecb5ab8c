#include "model/gma_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

#include "platform/ini_file.h"
#include "platform/text.h"

namespace quendra::colour {

const std::array<AnchorDefault, kHueAnchors> kAnchorDefaults{{
    {"Maroon", 6.97, 255, 0, 128},
    {"Red", 27.1, 255, 0, 0},
    {"Orange", 47.78, 255, 128, 0},
    {"Yellow", 102.64, 255, 255, 0},
    {"Lime", 136.7, 128, 255, 0},
    {"Green", 147.19, 0, 255, 0},
    {"Jade", 160.76, 0, 255, 128},
    {"Cyan", 197.87, 0, 255, 255},
    {"Aqua", 244.56, 0, 128, 255},
    {"Blue", 263.37, 0, 0, 255},
    {"Purple", 295.47, 128, 0, 255},
    {"Magenta", 336.81, 255, 0, 255},
}};

namespace {

constexpr double kGlobalDefaults[6] = {0.0, 0.85, 0.44, 0.5, 0.5, 0.38};
constexpr std::size_t kDescriptionCapacity = 40;

// A list item as a number; stored lists are written with a period whatever the locale.
std::optional<double> listNumber(std::string_view item) {
    auto v = platform::parseFloat(platform::trim(item));
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

// "v0,v1,...,0": each value in fixed notation with four decimals and a comma, then a final 0.
std::string numberList(const double* values, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += platform::formatFixed(values[i], 4) + ",";
    return s + "0";
}

// A description is one line of the profile: a line break inside it would start a new key.
std::string singleLine(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return s;
}

}  // namespace

void setGmaDefaults(GmaRecord& rec) {
    rec.description.assign("UNTITLED");
    rec.intent = 0;
    rec.method = kMethodDefault;
    for (int i = kClipping; i <= kGamma; ++i) rec.global[i] = kGlobalDefaults[i];
    for (int n = 0; n < kHueAnchors; ++n) {
        const AnchorDefault& d = kAnchorDefaults[n];
        HueAnchor& a = rec.anchors[n];
        a.hue = d.hueDegrees * std::numbers::pi / 180.0;
        a.colour = std::uint32_t{d.r} | std::uint32_t{d.g} << 8 | std::uint32_t{d.b} << 16;
        std::memset(&a.name, 0, sizeof a.name);
        a.name.assign(d.name);
        for (double& h : a.H) h = 0.0;
    }
}

void readGmaRecord(const platform::IniFile& ini, std::string_view section, GmaRecord& rec) {
    setGmaDefaults(rec);
    const std::string desc = ini.readString(section, "DESC", rec.description.view());
    rec.description.assign(std::string_view(desc).substr(0, kDescriptionCapacity));
    rec.intent = ini.readInteger(section, "RI#", rec.intent);
    rec.method = ini.readInteger(section, "M#", rec.method);
    rec.disabled = ini.readBool(section, "DISSABLED", rec.disabled != 0) ? 1 : 0;

    // The six global values are taken together or not at all: a list with an item that is
    // no number leaves them at their defaults, as a list too short does, so that no record
    // mixes stored values with defaults and the print and the GMA tools read the same record.
    if (ini.valueExists(section, "GMA")) {
        const auto items = platform::split(ini.readString(section, "GMA", ""), ',');
        double global[6];
        bool numbers = items.size() > 5;
        for (int i = 0; numbers && i < 6; ++i) {
            const auto v = listNumber(items[i]);
            numbers = v.has_value();
            global[i] = v.value_or(0.0);
        }
        if (numbers) std::copy_n(global, 6, rec.global);
    }

    for (int n = 0; n < kHueAnchors; ++n) {
        const std::string key = "H#" + std::to_string(n);
        if (!ini.valueExists(section, key)) continue;
        const auto items = platform::split(ini.readString(section, key, ""), ',');
        for (int r = 0; r < 10; ++r) {
            const auto v = r < static_cast<int>(items.size()) ? listNumber(items[r]) : std::nullopt;
            rec.anchors[n].H[r] = v.value_or(0.0);
        }
    }
}

void writeGmaRecord(platform::IniFile& ini, std::string_view section, const GmaRecord& rec) {
    ini.writeString(section, "DESC", singleLine(rec.description.view()));
    ini.writeInteger(section, "RI#", rec.intent);
    ini.writeInteger(section, "M#", rec.method);
    ini.writeString(section, "GMA", numberList(rec.global, 6));
    for (int n = 0; n < kHueAnchors; ++n)
        ini.writeString(section, "H#" + std::to_string(n), numberList(rec.anchors[n].H, 10));
}

}  // namespace quendra::colour
