#pragma once
// The driver's windows by Choose_Plugin_Data selector, as the one selector table of
// boundary/windows.cpp lists them.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/bitmap.h"
#include "plugin/driver.h"

namespace quendra::boundary {

// The window of the selector, shown; nullopt when the selector table has no entry for it.
std::optional<bool> chooseWindow(plugin::Driver& driver, std::int32_t selector);

// Selectors 1 and 22: the settings dialog, opened on the page of that name ("" = the
// first); OK stores the record in the registry. True when it closed with OK.
bool showSettingsDialog(plugin::Driver& driver, std::string_view page);

// Selector 12: activates the current profile, edits a copy of `Ucr` in the black
// generation editor, copies it back on Accept, releases the colour engine's tables.
bool chooseBlackGeneration(plugin::Driver& driver);

// Selector 24: the profile manager on the current profile, pre-filtered for this
// printer; the chosen profile becomes the current one (true), else nothing changes.
bool chooseProfile(plugin::Driver& driver);

// Selector 11: the soft-proof window on the settings' `Gma`, with the driver's print
// callback registered, the page size handed over, the current profile active without
// tables and `Ucr` in the working copy; Accept takes the tuned record and the working
// block back into the settings.
bool chooseGmaPreview(plugin::Driver& driver);

// The print callback of the soft-proof window: kind 2 prints the picture as a colour
// mode 2 job (no gamut mapping) at that resolution, kind 3 opens the settings dialog;
// both activate the profile again afterwards. Other kinds do nothing.
void previewPrintCallback(plugin::Driver& driver, int kind, const platform::Bitmap& picture, int x, int y);

}  // namespace quendra::boundary
