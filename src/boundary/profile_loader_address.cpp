/*
 * Turns the address of quendraGmaLoadProfile itself, with no thunk between, into text; shorter
 * values get leading zeros up to eight digits.
 */
#include "boundary/profile_loader.h"

#include <cstdio>

namespace quendra::plugin {

std::string loadProfileAddressText() {
    const QuendraLoadProfileFn fn = &quendraGmaLoadProfile;
    char text[2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(fn)));
    return text;
}

}  // namespace quendra::plugin
