/*
 * Scans the last loaded profile for the section carrying an intent and reads its record into rec.
 * The palette re-map that follows works with engine.gma.active, so it reflects rec only when the
 * caller passed that record.
 */
#include "colour/gma_select.h"

#include "colour/gma_multipoly_calc.h"
#include "platform/ini_file.h"

namespace quendra::colour {

std::string gmaSectionForIntent(const platform::IniFile& profile, std::int32_t intent) {
    for (int n = 0; n < kGmaSections; ++n) {
        std::string section = "GMA_" + std::to_string(n);
        // A section without RI# reads as -1, so an intent of -1 picks the first such section.
        if (profile.readInteger(section, "RI#", -1) == intent) return section;
    }
    return "GMA_0";
}

void selectGmaByIntent(ColourEngine& engine, std::int32_t intent, GmaRecord& rec) {
    GmaState& gma = engine.gma;
    if (gma.profile.empty()) {
        // No profile yet: the settings still carry the intent the host asked for.
        engine.gma.toneStep = true;
        setGmaDefaults(rec);
        rec.intent = intent;
    } else {
        const platform::IniFile profile = platform::IniFile::load(gma.profile);
        readGmaRecord(engine, profile, gmaSectionForIntent(profile, intent), rec);
    }
    if (gma.remapPreviewPalette) gma.remapPreviewPalette(engine);
}

}  // namespace quendra::colour
