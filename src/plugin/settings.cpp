#include "plugin/settings.h"

#include <cstring>
#include <span>

#include "colour/gma_select.h"
#include "model/ink_tables.h"
#include "model/profile_name.h"

namespace quendra::plugin {

bool hasDriverSignature(const DriverSettings& s) {
    const auto* field = reinterpret_cast<const std::uint8_t*>(&s.DriverName);
    return field[0] == kDriverName.size() && std::memcmp(field + 1, kDriverName.data(), kDriverName.size()) == 0;
}

bool loadSettings(const platform::Registry& registry, const platform::Folders& folders, DriverSettings& s) {
    const auto value = registry.readBinary(kSettingsKey, kSettingsValue);
    if (!value || value->size() != sizeof(DriverSettings)) return false;
    std::memcpy(&s, value->data(), sizeof(DriverSettings));
    // The record holds 255 characters of the path at most.
    s.ProfileName.assign(model::profilePath(s.ProfileName.view(), folders).string());
    return true;
}

void saveSettings(platform::Registry& registry, const DriverSettings& s) {
    registry.writeBinary(kSettingsKey, kSettingsValue,
                         std::span(reinterpret_cast<const std::uint8_t*>(&s), sizeof(DriverSettings)));
}

void resetSettings(DriverSettings& s, colour::ColourEngine& engine) {
    s.ProfileName.assign("");

    UcrSettings& working = engine.workingUcr;
    working.X1 = 0.0;
    working.Y1 = 0.0;
    working.X2 = 1.0;
    working.Y2 = 1.0;
    working.Mode = 1;
    s.Ucr = working;

    colour::selectGmaByIntent(engine, 0, s.Gma);

    s.DitherType = 0;
    s.NoiseAmount = 5;

    installPrintDefaults(s);
}

void installPrintDefaults(DriverSettings& s) {
    s.RecordSize = kSettingsSize;
    s.DriverName.assign(kDriverName);
    s.reserved33 = 0;
    s.RollWidthIndex = 2;
    s.RollMedia = 1;
    s.XResolution = 300;
    s.YResolution = 300;
    s.InkSet = 0;
    s.DotMode = 0;
    s.Passes = 4;
    s.PrinterIndex = -1;
    s.OutputFile.assign("");
    s.PageWidth = 1500.0f;
    s.PageHeight = 0.0f;
}

void chooseUcrPreset(UcrSettings& working, int preset) {
    if (preset < 0 || preset >= kUcrPresetCount) return;
    const std::int32_t maxInk = working.MaxInk;
    working = kUcrPresets[preset];
    working.MaxInk = maxInk;
}

}  // namespace quendra::plugin
