#pragma once
// A driver with the preview fixture's profile loaded and a small gradient as the host's
// preview image, and GMA variants that map it differently.

#include <string>
#include <vector>

#include "boundary/boundary.h"
#include "colour/image_preview_fixture.h"
#include "plugin/job.h"
#include "plugin/plugin_fixture.h"

namespace quendra::test {

inline platform::Bitmap gradient(int w, int h) {
    platform::Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(255 * y / std::max(1, h - 1));
            p[1] = static_cast<std::uint8_t>(255 - 255 * x / std::max(1, w - 1));
            p[2] = static_cast<std::uint8_t>(255 * x / std::max(1, w - 1));
        }
    return b;
}

struct GmaWorld : PluginWorld {
    std::filesystem::path profile = writePreviewProfile(home, "Fixture");
    explicit GmaWorld(int w = 40, int h = 30) {
        driver.settings.ProfileName.assign(profile.string());
        plugin::loadProfile(driver);
        const platform::Bitmap picture = gradient(w, h);
        plugin::setPluginPreview(driver, &picture);
    }
};

// n records: descriptions "V0", "V1", ... with growing saturation and contrast.
inline std::vector<colour::GmaRecord> variants(int n) {
    std::vector<colour::GmaRecord> out;
    for (int i = 0; i < n; ++i) {
        colour::GmaRecord r{};
        colour::setGmaDefaults(r);
        r.description.assign("V" + std::to_string(i));
        r.global[colour::kSaturation] += 0.3 * i;
        r.global[colour::kContrast] += 0.1 * i;
        r.anchors[i % colour::kHueAnchors].H[0] = 0.05 * i;
        out.push_back(r);
    }
    return out;
}

}  // namespace quendra::test
