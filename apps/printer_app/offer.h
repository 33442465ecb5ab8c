#pragma once
// What the printer application offers IPP clients, and how a job's choices are
// checked against it. Plain tables and functions: no PAPPL here, so the rules are
// testable on their own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::printer_app {

// The vendor attributes, each with -supported and -default on the printer.
inline constexpr std::string_view kProfileAttr = "quendra-profile";
inline constexpr std::string_view kIntentAttr = "quendra-rendering-intent";
inline constexpr std::string_view kDitherAttr = "quendra-dither-type";
inline constexpr std::string_view kInkSetAttr = "quendra-ink-set";

// Keyword values by the index the settings record stores.
// The rendering intents of the GMA records, by name.
inline constexpr std::array<std::string_view, 6> kIntentKeywords{"default",  "accurate", "saturation",
                                                                 "photo",    "pleasant", "logo"};
// The screening methods 0 to 5.
inline constexpr std::array<std::string_view, 6> kDitherKeywords{
    "error-diffusion", "bayer", "fine-fm-screen", "clustered-dot", "custom-screen", "multi-custom-screen"};
// The ink sets the driver's dialogs offer (0 to 4).
inline constexpr std::array<std::string_view, 5> kInkSetKeywords{"cmyk", "cmyk-orgr", "cmyk-lclm",
                                                                 "cmyk-orgr-lclm", "cmyk-lclm-mcmm"};

template <std::size_t N>
std::optional<int> keywordIndex(const std::array<std::string_view, N>& table, std::string_view value) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value) return static_cast<int>(i);
    return std::nullopt;
}
template <std::size_t N>
std::string_view keywordAt(const std::array<std::string_view, N>& table, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)]
                                                             : std::string_view{};
}

// The print modes that IPP print-quality draft, normal and high stand for.
struct PrintMode {
    std::string_view name;
    int xDpi, yDpi, passes, dotMode;
};
inline constexpr PrintMode kDraft{"DRAFT", 150, 150, 2, 0};
inline constexpr PrintMode kNormal{"NORMAL", 300, 300, 4, 0};
inline constexpr PrintMode kHires{"HIRES", 300, 300, 4, 0};
// IPP print-quality: 3 draft, 4 normal, 5 high; nullopt for anything else.
std::optional<PrintMode> printModeForQuality(int ippQuality);

// The resolutions offered: 150 x 150, 300 x 300 and 300 x 600.
struct Resolution {
    int x, y;
};
inline constexpr std::array<Resolution, 3> kResolutions{{{150, 150}, {300, 300}, {300, 600}}};

// The roll widths of the printer description and their media names: self-describing
// PWG names of one metre of each roll, and the custom range within the widest one.
struct Roll {
    std::string_view label;   // "42 Inch"
    double widthMm;
    std::string_view media;   // "roll_42-inch_1045x1000mm"
};
inline constexpr std::array<Roll, 6> kRolls{{{"24 Inch", 588, "roll_24-inch_588x1000mm"},
                                             {"36 Inch", 892, "roll_36-inch_892x1000mm"},
                                             {"42 Inch", 1045, "roll_42-inch_1045x1000mm"},
                                             {"50 Inch", 1248, "roll_50-inch_1248x1000mm"},
                                             {"54 Inch", 1350, "roll_54-inch_1350x1000mm"},
                                             {"60 Inch", 1502, "roll_60-inch_1502x1000mm"}}};
inline constexpr std::string_view kRollMax = "roll_max_1502x50000mm";
inline constexpr std::string_view kRollMin = "roll_min_100x100mm";
// The roll whose width is nearest `widthMm` (the loaded roll, as the plug-in reports it).
const Roll& rollForWidth(double widthMm);

// One vendor value of a job, checked: the job's own when it is one of the supported
// values, else the printer's default; `refused` holds a job value that was not taken.
struct Checked {
    std::string value;
    std::string refused;
};
Checked checkValue(const std::optional<std::string>& jobValue, const std::vector<std::string>& supported,
                   const std::string& fallback);

// What a job prints with, once its values are checked. Indices as the record stores them.
struct JobChoices {
    std::string profile;     // a name of the profile list
    int intent = 0, ditherType = 0, inkSet = 0;
    std::vector<std::string> notes;   // values refused, for the job's message
};

// The four vendor values as a job gave them (only those it gave).
struct VendorValues {
    std::optional<std::string> profile, intent, dither, inkSet;
};
// The printer's defaults, as keyword / name texts.
struct VendorDefaults {
    std::string profile, intent, dither, inkSet;
};
JobChoices chooseVendorValues(const VendorValues& job, const VendorDefaults& defaults,
                              const std::vector<std::string>& profiles);

// A name made safe for a file name: letters, digits, '-', '_' and '.' kept, anything
// else '_', no leading dot, at most 64 characters, "untitled" when empty.
std::string fileSafeName(std::string_view name);

}  // namespace quendra::printer_app
