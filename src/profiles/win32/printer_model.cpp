// The Windows plug-in has no printer models: they need the colour management library,
// which the Windows build leaves out. Opening one reports that; the driver's windows
// that would use one are not shown on Windows.
#include "profiles/printer_model.h"

namespace quendra::profiles {

colour::Lab PrinterModel::toLab(const Cmyk& inks) const {
    colour::Lab out;
    toLab(std::span<const Cmyk>(&inks, 1), std::span<colour::Lab>(&out, 1));
    return out;
}

std::unique_ptr<PrinterModel> openProfileModel(const std::filesystem::path& profile) {
    throw ModelError("The printer model of " + profile.string() + " cannot be opened by the Windows plug-in");
}

}  // namespace quendra::profiles
