#pragma once
// Named copies of the settings record, one registry value per preset under
// "\software\Corvane\Quendra_Pro". A preset's name is whatever the user typed; the
// registry never turns a value name into a file name, so no name can redirect a write.

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/ui.h"
#include "model/records.h"

namespace quendra::plugin {

constexpr std::string_view kPresetsKey = "\\software\\Corvane\\Quendra_Pro";

// The preset list a dialog shows, with its selection (-1 = none).
struct PresetList {
    std::vector<std::string> names;
    int selected = -1;

    int indexOf(std::string_view name) const;      // case-insensitive, like registry names; -1 when absent
    std::string selectedName() const;              // "" when none
};

PresetList loadPresetList(const platform::Registry& registry);

// Asks for a name (input box "Remember Printer Settings", default text the selected
// preset's name) and stores `s` under it, overwriting a preset of the same name; a new
// name is appended to the list and selected. Beeps when stored. Returns false when the
// answer was empty or cancelled. Throws platform::RegistryError when the store cannot be written.
bool storePreset(platform::Registry& registry, platform::Ui& ui, PresetList& list, const DriverSettings& s);
// The same under a name given without asking (a host's), and without the beep.
void storePresetAs(platform::Registry& registry, PresetList& list, std::string_view name, const DriverSettings& s);

// Asks "Delete Preset setting for <name>" for the selected preset; unless the answer is
// No, removes it from the list and the store and beeps. False when nothing was deleted.
bool deletePreset(platform::Registry& registry, platform::Ui& ui, PresetList& list);
// The selected preset removed without asking; false when none is selected.
bool removeSelectedPreset(platform::Registry& registry, PresetList& list);

// Reads the named preset into s. A preset that is missing, not binary or not exactly
// 2248 bytes leaves s as it was and gives false.
bool selectPreset(const platform::Registry& registry, std::string_view name, DriverSettings& s);

}  // namespace quendra::plugin
