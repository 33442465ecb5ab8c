#include "boundary/profile_loader.h"

#include <cstdio>
#include <string_view>

#include "plugin/activation.h"
#include "plugin/driver.h"

namespace quendra::plugin {

extern "C" void quendraGmaLoadProfile(const std::uint8_t* profileName, std::uint8_t withLookupTable,
                                      double curveGamma) noexcept {
    if (!profileName) return;
    try {
        const std::string_view name(reinterpret_cast<const char*>(profileName + 1), profileName[0]);
        activateProfile(Driver::instance(), name, withLookupTable != 0, curveGamma);
    } catch (...) {
        // Other components call this directly: a profile that cannot be read leaves the
        // engine with what it loaded, and nothing is thrown across the boundary.
    }
}

std::string loadProfileAddressText() {
    const QuendraLoadProfileFn fn = &quendraGmaLoadProfile;
    char text[2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fn)));
    return text;
}

}  // namespace quendra::plugin
