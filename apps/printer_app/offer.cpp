/*
 * Checks a job's wishes against fixed tables and the printer's defaults, and gives back values
 * ready for the driver's settings record. The vendor values share one check: a supported one is
 * taken, another gives way to the default and leaves a note for the job's message. No state is
 * kept between calls.
 */
#include "offer.h"

#include <cmath>

namespace quendra::printer_app {

std::optional<PrintMode> printModeForQuality(int ippQuality) {
    switch (ippQuality) {
        case 3: return kDraft;
        case 4: return kNormal;
        case 5: return kHires;
        default: return std::nullopt;
    }
}

const Roll& rollForWidth(double widthMm) {
    // The search starts at the first roll, so there is a result for any width, and an equal
    // distance keeps the earlier roll. 1200 mm gives 50 Inch: 48 mm off, against 150 mm for 54
    // Inch.
    const Roll* best = &kRolls[0];
    for (const Roll& r : kRolls)
        if (std::abs(r.widthMm - widthMm) < std::abs(best->widthMm - widthMm)) best = &r;
    return *best;
}

Checked checkValue(const std::optional<std::string>& jobValue, const std::vector<std::string>& supported,
                   const std::string& fallback) {
    // A value the job left out is no refusal: `refused` stays empty, so the callers add no note.
    if (!jobValue) return {fallback, {}};
    for (const std::string& s : supported)
        if (s == *jobValue) return {s, {}};
    return {fallback, *jobValue};
}

namespace {

template <std::size_t N>
std::vector<std::string> keywords(const std::array<std::string_view, N>& table) {
    return {table.begin(), table.end()};
}

template <std::size_t N>
int chooseKeyword(std::string_view attr, const std::optional<std::string>& job, const std::string& fallback,
                  const std::array<std::string_view, N>& table, std::vector<std::string>& notes) {
    const Checked c = checkValue(job, keywords(table), fallback);
    if (!c.refused.empty())
        notes.push_back(std::string(attr) + " \"" + c.refused + "\" is not supported, printed with \"" + c.value +
                        "\"");
    // A default that is not in the table either ends as index 0.
    return keywordIndex(table, c.value).value_or(0);
}

}  // namespace

JobChoices chooseVendorValues(const VendorValues& job, const VendorDefaults& defaults,
                              const std::vector<std::string>& profiles) {
    JobChoices c;
    const Checked profile = checkValue(job.profile, profiles, defaults.profile);
    c.profile = profile.value;
    if (!profile.refused.empty())
        c.notes.push_back(std::string(kProfileAttr) + " \"" + profile.refused + "\" is not supported, printed with \"" +
                          profile.value + "\"");
    c.intent = chooseKeyword(kIntentAttr, job.intent, defaults.intent, kIntentKeywords, c.notes);
    c.ditherType = chooseKeyword(kDitherAttr, job.dither, defaults.dither, kDitherKeywords, c.notes);
    c.inkSet = chooseKeyword(kInkSetAttr, job.inkSet, defaults.inkSet, kInkSetKeywords, c.notes);
    return c;
}

std::string fileSafeName(std::string_view name) {
    std::string out;
    for (unsigned char ch : name) {
        if (out.size() >= 64) break;
        // Plain ASCII ranges, so each byte of an accented UTF-8 letter becomes '_'. ".a b" gives
        // "_a_b".
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                          ch == '-' || ch == '_' || (ch == '.' && !out.empty());
        out += keep ? static_cast<char>(ch) : '_';
    }
    return out.empty() ? "untitled" : out;
}

}  // namespace quendra::printer_app
