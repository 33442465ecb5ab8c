#pragma once
// The driver's windows by Choose_Plugin_Data selector: the exports ask this table first.

#include <cstdint>
#include <optional>

#include "plugin/driver.h"

namespace quendra::boundary {

// The window of the selector, shown; nullopt when the selector opens no window of this table.
std::optional<bool> chooseWindow(plugin::Driver& driver, std::int32_t selector);

// Selector 12: activates the current profile, edits a copy of `Ucr` in the black
// generation editor, copies it back on Accept, releases the colour engine's tables.
bool chooseBlackGeneration(plugin::Driver& driver);

}  // namespace quendra::boundary
