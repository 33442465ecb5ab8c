#pragma once
// A profile of this driver as a standard ICC v4 output profile (CMYK <-> L*a*b* D50),
// so that colour-managed programs soft-proof and separate as the driver prints:
// - A2B0 and A2B1: the printer model, ink amounts -> print Lab, on a 17-point grid;
// - B2A0: print Lab through the driver's gamut mapping with the record of an intent,
//   then the profile's compiled lookup table, on a 33-point grid;
// - B2A1: the same without the mapping (relative colorimetric).
// The profile is made with LittleCMS and read back with it before it is written.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "profiles/printer_model.h"

namespace quendra::colour {
struct ColourEngine;
}

namespace quendra::profiles {

// The ICC profile cannot be made or does not read back (the reason is the message).
class IccExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The print Lab the driver's lookup gives ink amounts for, as B2A0 and B2A1 do: through
// the engine's active record unless it is disabled (the engine needs its profile's colour
// data and lookup table), with the lookup's ink bytes as amounts 0 ... 1.
Cmyk driverInksForLab(const colour::ColourEngine& engine, const colour::Lab& lab, bool mapped);

// The ICC profile's bytes. engine holds the driver profile with its lookup table and
// the intent's record as the active one; description is the profile's text.
std::vector<std::uint8_t> makeIccProfile(const PrinterModel& model, const colour::ColourEngine& engine,
                                         const std::string& description);

}  // namespace quendra::profiles
