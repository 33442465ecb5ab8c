#pragma once
// The settings record: defaults, reset, and its store in the current user's
// registry. The plug-in holds one record in memory; the store keeps the last
// saved state.

#include <array>
#include <string>
#include <string_view>

#include "colour/colour_engine.h"
#include "model/records.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace quendra::plugin {

constexpr std::string_view kSettingsKey = "\\software\\Corvane";
constexpr std::string_view kSettingsValue = "Quendra_Pro";

// Fills s from the store: a value of exactly 2248 binary bytes replaces the record and
// a bare profile file name becomes one in the host program directory's Profiles folder.
// A value that is missing, of another type or size, or in a file that cannot be parsed,
// changes nothing. True when a whole record was read.
bool loadSettings(const platform::Registry& registry, const platform::Folders& folders, DriverSettings& s);
// The same; a stored record that cannot be used for a reason the user must hear of (the
// settings file cannot be read, or the record does not carry the driver's signature)
// also changes nothing, returns false and says why in `warning`. A missing value, or
// one of the other type or size, leaves `warning` empty.
bool loadSettings(const platform::Registry& registry, const platform::Folders& folders, DriverSettings& s,
                  std::string& warning);

// The settings store locked for a read-modify-write of the record (load, change, save)
// that spans several calls, so that two programs changing two fields keep both.
platform::Registry::KeyLock lockSettingsStore(platform::Registry& registry);

// Writes the whole record. Throws platform::RegistryError; the stored value is then unchanged.
void saveSettings(platform::Registry& registry, const DriverSettings& s);

// Installs the defaults. The working UCR block of the engine is reset too (its MaxInk
// stays) and becomes the record's Ucr; Unidirectional and ScreenAngles are kept.
void resetSettings(DriverSettings& s, colour::ColourEngine& engine);
// The last step of the reset: identity, media, resolution, ink set, dot mode, passes,
// printer and page size (also what the custom media form falls back on).
void installPrintDefaults(DriverSettings& s);

// True when the record carries the driver's identity at offset 4, byte for byte.
bool hasDriverSignature(const DriverSettings& s);

// The five black-generation presets of the settings dialog and the black-generation editor.
constexpr int kUcrPresetCount = 5;
constexpr std::array<UcrSettings, kUcrPresetCount> kUcrPresets{{
    {0.0, 0.5, 0.0, 1.0, 1020, 1},
    {0.15, 0.7, 0.4, 1.0, 1020, 1},
    {0.4, 0.5, 0.7, 1.0, 1020, 1},
    {0.6, 0.5, 0.8, 0.6, 1020, 1},
    {1.0, 0.5, 1.0, 0.0, 1020, 1},
}};
// Labels of the settings dialog's GCR page (preset 1 is not offered there: "").
constexpr std::array<std::string_view, kUcrPresetCount> kUcrPresetDialogLabels{"Total", "", "Standard", "Light",
                                                                               "None"};
constexpr std::array<std::string_view, kUcrPresetCount> kUcrPresetEditorLabels{
    "Total BG (all CMY, no K)", "Heavy BG (more CMY)", "Standard Mode", "Light BG (small CMY)", "No BG ( K only)"};

// Copies a preset into the working block, keeping its MaxInk. Presets outside the table change nothing.
void chooseUcrPreset(UcrSettings& working, int preset);

}  // namespace quendra::plugin
