#include "plugin/profile_loader.h"

#include <cstdio>

namespace quendra::plugin {

extern "C" void quendraGmaLoadProfile(const std::uint8_t* profileName, std::uint8_t withLookupTable,
                                      double curveGamma) noexcept {
    // Profiles cannot be activated yet: the colour engine has no profile tables to fill.
    (void)profileName;
    (void)withLookupTable;
    (void)curveGamma;
}

std::string loadProfileAddressText() {
    const QuendraLoadProfileFn fn = &quendraGmaLoadProfile;
    char text[2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fn)));
    return text;
}

}  // namespace quendra::plugin
