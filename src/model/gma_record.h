#pragma once
// The gamut-mapping record ("GMA record", 1552 bytes): a description, a rendering
// intent, a method, six global values and ten parameters at each of twelve hue
// anchors. It is embedded in the settings record, stored in profile sections
// "GMA_<n>" and in GMA window files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/short_string.h"

namespace quendra::platform {
class IniFile;
}

namespace quendra::colour {

struct HueAnchor {
    double hue;                       // CAM hue in radians
    std::uint32_t colour;             // display colour 0x00BBGGRR
    platform::ShortString<27> name;
    double H[10];                     // H0 hue shift, H1 spread, H2 target, H3 L skew, H4 L range,
                                      // H5 C range, H6 polar blend; H7 ... H9 stored only
};
static_assert(sizeof(HueAnchor) == 120);
static_assert(offsetof(HueAnchor, colour) == 8);
static_assert(offsetof(HueAnchor, name) == 12);
static_assert(offsetof(HueAnchor, H) == 40);

constexpr int kHueAnchors = 12;

// Global values, in stored order.
enum GmaGlobal { kSpare = 0, kClipping = 1, kContrast = 2, kSaturation = 3, kBrightness = 4, kGamma = 5 };

enum GmaMethod : std::int32_t { kMethodDefault = 0, kMethodKClip = 1 };

struct GmaRecord {
    platform::ShortString<40> description;   // DESC
    std::uint8_t reserved41[3];
    std::int32_t intent;                     // RI#
    std::int32_t method;                     // M#
    std::uint8_t reserved52[4];
    double global[6];                        // GMA
    HueAnchor anchors[kHueAnchors];          // H#0 ... H#11
    std::uint8_t disabled;                   // DISSABLED
    std::uint8_t reserved1545[7];
};
static_assert(sizeof(GmaRecord) == 1552);
static_assert(offsetof(GmaRecord, intent) == 44);
static_assert(offsetof(GmaRecord, method) == 48);
static_assert(offsetof(GmaRecord, global) == 56);
static_assert(offsetof(GmaRecord, anchors) == 104);
static_assert(offsetof(GmaRecord, disabled) == 1544);

// Rendering intents and their names as the GMA tools show them.
constexpr std::array<std::string_view, 6> kIntentNames{"Default", "Accurate", "Saturation", "Photo", "Pleasant", "Logo"};

// Anchor defaults: name, hue in degrees, display colour.
struct AnchorDefault {
    std::string_view name;
    double hueDegrees;
    std::uint8_t r, g, b;
};
extern const std::array<AnchorDefault, kHueAnchors> kAnchorDefaults;

// The record defaults: description "UNTITLED", intent 0, method 0, the default global
// values and anchors, all H values 0. The disabled flag and the spare value keep theirs.
void setGmaDefaults(GmaRecord& rec);

// Reads section `section` of a profile into rec (defaults first, then the keys). A GMA
// list of fewer than six items or with an item that is no number leaves all six global
// values at their defaults; an H# item that is missing or no number reads as 0.
void readGmaRecord(const platform::IniFile& ini, std::string_view section, GmaRecord& rec);
// Writes DESC, RI#, M#, GMA and H#0 ... H#11 (DISSABLED is never written).
void writeGmaRecord(platform::IniFile& ini, std::string_view section, const GmaRecord& rec);

}  // namespace quendra::colour
