// Other components of a Windows host call the profile loader in the register
// convention, so the address published is that of its thunk.
#include "boundary/profile_loader.h"

#include <cstdint>
#include <cstdio>

extern "C" void thunk_quendra_gma_load_profile();

namespace quendra::plugin {

std::string loadProfileAddressText() {
    const void* fn = reinterpret_cast<const void*>(&thunk_quendra_gma_load_profile);
    char text[2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fn)));
    return text;
}

}  // namespace quendra::plugin
