#pragma once
// Choosing a gamut-mapping record by rendering intent. Until profiles can be
// loaded into the engine there is no profile to choose from, and the choice is
// the record defaults carrying the wanted intent.

#include <cstdint>

#include "colour/colour_engine.h"
#include "colour/gma_record.h"

namespace quendra::colour {

// Fills rec with the record for `intent` from the engine's last loaded profile.
void selectGmaByIntent(const ColourEngine& engine, std::int32_t intent, GmaRecord& rec);

}  // namespace quendra::colour
