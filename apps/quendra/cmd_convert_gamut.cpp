// `quendra convert gamut-map`: one colour in CAM Jab through the gamut mapping of a
// profile's record (GMA_0, or the first record for --intent N).
#include <string>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "convert_gamut.h"
#include "plugin_session.h"
#include "preview_engine.h"

namespace quendra::cli {

GamutMapProbe::GamutMapProbe(const std::filesystem::path& profile, std::optional<int> intent)
    : engine_(std::make_unique<colour::ColourEngine>()) {
    loadProfile(*engine_, profile, intent, false);
}

GamutMapProbe::~GamutMapProbe() = default;
GamutMapProbe::GamutMapProbe(GamutMapProbe&&) noexcept = default;
GamutMapProbe& GamutMapProbe::operator=(GamutMapProbe&&) noexcept = default;

colour::Jab GamutMapProbe::map(const colour::Jab& jab) const { return colour::gamutMap(*engine_, jab); }

}  // namespace quendra::cli
