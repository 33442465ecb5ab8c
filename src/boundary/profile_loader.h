#pragma once
// The profile-activation routine that other components of the host process call
// directly: Initialize_Plugin publishes its address in CORVANELOG.INI, section
// "ADDRESS", key "@GMA_LOAD_PROFILE".

#include <cstdint>
#include <string>

extern "C" {
// Activates the named profile (a short string) in the colour engine of the process-wide
// instance, with or without its lookup table, with the given curve gamma.
using QuendraLoadProfileFn = void (*)(const std::uint8_t* profileName, std::uint8_t withLookupTable,
                                      double curveGamma);
}

namespace quendra::plugin {

// The routine itself; it never lets an exception out.
extern "C" void quendraGmaLoadProfile(const std::uint8_t* profileName, std::uint8_t withLookupTable,
                                      double curveGamma) noexcept;

// The routine's address as CORVANELOG.INI holds it: uppercase hexadecimal, at least 8 digits.
std::string loadProfileAddressText();

}  // namespace quendra::plugin
