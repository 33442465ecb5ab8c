// `quendra convert gamut-map`: one colour in CAM Jab through the gamut mapping of a
// profile's record (GMA_0, or the first record for --intent N).
#include <string>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "convert_gamut.h"
#include "plugin_session.h"

namespace quendra::cli {

namespace {

constexpr int kFailed = 1;     // the profile's colour data is broken
constexpr int kBadInput = 2;   // no such profile file

}  // namespace

GamutMapProbe::GamutMapProbe(const std::filesystem::path& profile, std::optional<int> intent)
    : engine_(std::make_unique<colour::ColourEngine>()) {
    // A profile that is not there is the caller's mistake, as for convert lookup.
    std::error_code ec;
    if (!std::filesystem::exists(profile, ec))
        throw CommandError("no profile " + cli::quoted(profile.string()) + ": there is no such file", kBadInput);
    if (!std::filesystem::is_regular_file(profile, ec))
        throw CommandError(cli::quoted(profile.string()) + " is not a profile file", kBadInput);
    try {
        colour::loadProfileColourData(*engine_, profile);
        if (intent) {
            colour::GmaRecord rec = engine_->gma.active;
            colour::selectGmaByIntent(*engine_, *intent, rec);
            colour::setActiveGmaRecord(*engine_, rec);
        }
    } catch (const std::exception& e) {
        throw CommandError("the colour data of " + cli::quoted(profile.string()) + " is broken: " + e.what(),
                           kFailed);
    }
}

GamutMapProbe::~GamutMapProbe() = default;
GamutMapProbe::GamutMapProbe(GamutMapProbe&&) noexcept = default;
GamutMapProbe& GamutMapProbe::operator=(GamutMapProbe&&) noexcept = default;

colour::Jab GamutMapProbe::map(const colour::Jab& jab) const { return colour::gamutMap(*engine_, jab); }

}  // namespace quendra::cli
