#pragma once
// The engine behind `quendra convert gamut-map J A B --profile P [--intent N]`: the
// profile's colour data loaded into a colour engine of its own and, with an intent,
// the record for that intent installed, as a table build sees them. Colours are then
// mapped one at a time.

#include <filesystem>
#include <memory>
#include <optional>

#include "colour/ciecam97.h"

namespace quendra::colour {
struct ColourEngine;
}

namespace quendra::cli {

class GamutMapProbe {
public:
    // Throws CommandError: status 2 when there is no such profile file, status 1 when its
    // colour data is broken.
    GamutMapProbe(const std::filesystem::path& profile, std::optional<int> intent);
    ~GamutMapProbe();
    GamutMapProbe(GamutMapProbe&&) noexcept;
    GamutMapProbe& operator=(GamutMapProbe&&) noexcept;

    colour::Jab map(const colour::Jab& jab) const;

private:
    std::unique_ptr<colour::ColourEngine> engine_;
};

}  // namespace quendra::cli
