#pragma once
// The driver's windows by Choose_Plugin_Data selector: the exports ask this table first.

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugin/driver.h"

namespace quendra::boundary {

// The window of the selector, shown; nullopt when the selector opens no window of this table.
std::optional<bool> chooseWindow(plugin::Driver& driver, std::int32_t selector);

// Selectors 1 and 22: the settings dialog, opened on the page of that name ("" = the
// first); OK stores the record in the registry. True when it closed with OK.
bool showSettingsDialog(plugin::Driver& driver, std::string_view page);

// Selector 12: activates the current profile, edits a copy of `Ucr` in the black
// generation editor, copies it back on Accept, releases the colour engine's tables.
bool chooseBlackGeneration(plugin::Driver& driver);

}  // namespace quendra::boundary
