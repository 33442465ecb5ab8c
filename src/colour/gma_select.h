#pragma once
// Choosing a gamut-mapping record by rendering intent from the profile whose colour
// data the engine loaded last.

#include <cstdint>
#include <string>

#include "colour/colour_engine.h"
#include "model/gma_record.h"

namespace quendra::platform {
class IniFile;
}

namespace quendra::colour {

// Profile sections GMA_0 ... GMA_20 hold one record each.
inline constexpr int kGmaSections = 21;

// The first section "GMA_<n>" whose RI# equals the intent, else "GMA_0".
std::string gmaSectionForIntent(const platform::IniFile& profile, std::int32_t intent);

// Reads into rec the record for `intent` from the last loaded profile (a missing file
// gives the record defaults) and turns the tone-step flag on, then re-maps the preview
// palette with the active record. Before any profile has been loaded the result is the
// record defaults carrying the wanted intent.
void selectGmaByIntent(ColourEngine& engine, std::int32_t intent, GmaRecord& rec);

}  // namespace quendra::colour
