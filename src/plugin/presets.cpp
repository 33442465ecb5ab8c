/*
 * Keeps named raw copies of the settings record in the registry, together with the list of names a
 * dialog shows. Storing and removing change the registry first and the list after it, so an
 * exception from the registry leaves the list as it was. The asking variants settle the name or
 * the confirmation and then call the silent ones.
 */
#include "plugin/presets.h"

#include <cstring>
#include <span>

#include "platform/text.h"

namespace quendra::plugin {

int PresetList::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (platform::equalsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

// A selection outside the list reads as none, so callers test for an empty name instead of
// checking the index.
std::string PresetList::selectedName() const {
    return selected >= 0 && selected < static_cast<int>(names.size()) ? names[selected] : std::string();
}

PresetList loadPresetList(const platform::Registry& registry) {
    PresetList list;
    list.names = registry.valueNames(kPresetsKey);
    return list;
}

void storePresetAs(platform::Registry& registry, PresetList& list, std::string_view name, const DriverSettings& s) {
    registry.writeBinary(kPresetsKey, name, std::span(reinterpret_cast<const std::uint8_t*>(&s), sizeof s));
    // Overwriting leaves the list alone, including the old spelling and the selection. A new name
    // in a list of three gets index 3.
    if (list.indexOf(name) < 0) {
        list.names.emplace_back(name);
        list.selected = static_cast<int>(list.names.size()) - 1;
    }
}

bool storePreset(platform::Registry& registry, platform::Ui& ui, PresetList& list, const DriverSettings& s) {
    // The name goes in as the default text and comes back as the answer.
    std::string name = list.selectedName();
    if (!ui.inputQuery("Remember Printer Settings", "Select a name to describe the current printer settings", name) ||
        name.empty())
        return false;
    storePresetAs(registry, list, name, s);
    ui.beep();
    return true;
}

bool removeSelectedPreset(platform::Registry& registry, PresetList& list) {
    const std::string name = list.selectedName();
    if (name.empty()) return false;
    registry.deleteValue(kPresetsKey, name);
    // The non-empty name above proves that selected is a valid index for this erase.
    list.names.erase(list.names.begin() + list.selected);
    // Otherwise the index would now point at the following preset.
    list.selected = -1;
    return true;
}

bool deletePreset(platform::Registry& registry, platform::Ui& ui, PresetList& list) {
    const std::string name = list.selectedName();
    if (name.empty()) return false;
    if (ui.messageDlg("Delete Preset setting for " + name, platform::MsgType::Confirmation, platform::mbYesNo) ==
        platform::ModalResult::No)
        return false;
    removeSelectedPreset(registry, list);
    ui.beep();
    return true;
}

bool selectPreset(const platform::Registry& registry, std::string_view name, DriverSettings& s) {
    const auto value = registry.readBinary(kPresetsKey, name);
    // The exact size is required before the copy, which fills the whole record.
    if (!value || value->size() != sizeof(DriverSettings)) return false;
    std::memcpy(&s, value->data(), sizeof s);
    return true;
}

}  // namespace quendra::plugin
