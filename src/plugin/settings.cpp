/*
 * Loads, saves and resets the settings record, which is stored as its raw bytes in one registry
 * value. A load checks the read status, the size and the driver's signature in turn before it
 * touches the caller's record. The reset writes that signature, so a record saved after it passes
 * the check.
 */
#include "plugin/settings.h"

#include <cstring>
#include <span>

#include "colour/gma_select.h"
#include "model/ink_tables.h"
#include "model/profile_name.h"

namespace quendra::plugin {

bool hasDriverSignature(const DriverSettings& s) {
    // The field is compared as raw bytes, a length byte followed by the characters. Testing the
    // length too refuses a longer name that merely begins with the driver's.
    const auto* field = reinterpret_cast<const std::uint8_t*>(&s.DriverName);
    return field[0] == kDriverName.size() && std::memcmp(field + 1, kDriverName.data(), kDriverName.size()) == 0;
}

bool loadSettings(const platform::Registry& registry, const platform::Folders& folders, DriverSettings& s) {
    std::string warning;
    return loadSettings(registry, folders, s, warning);
}

bool loadSettings(const platform::Registry& registry, const platform::Folders& folders, DriverSettings& s,
                  std::string& warning) {
    warning.clear();
    const auto value = registry.readBinaryValue(kSettingsKey, kSettingsValue);
    if (value.status == platform::Registry::ReadStatus::Unreadable) {
        warning = "the settings file cannot be read (" + value.reason + ")";
        return false;
    }
    // A missing value is normal before the first save, so this case gives no warning.
    if (value.status != platform::Registry::ReadStatus::Ok || value.data.size() != sizeof(DriverSettings))
        return false;
    // The bytes go into a local record first, so a refusal below leaves s unchanged.
    DriverSettings stored;
    std::memcpy(&stored, value.data.data(), sizeof(DriverSettings));
    // A record of another driver, or bytes that only have the size of one, would set
    // every field to whatever they hold.
    if (!hasDriverSignature(stored)) {
        warning = "the stored settings record does not carry the driver's signature \"" + std::string(kDriverName) +
                  "\"";
        return false;
    }
    s = stored;
    // The record holds 255 characters of the path at most.
    s.ProfileName.assign(model::profilePath(s.ProfileName.view(), folders).string());
    return true;
}

platform::Registry::KeyLock lockSettingsStore(platform::Registry& registry) { return registry.lockKey(kSettingsKey); }

void saveSettings(platform::Registry& registry, const DriverSettings& s) {
    registry.writeBinary(kSettingsKey, kSettingsValue,
                         std::span(reinterpret_cast<const std::uint8_t*>(&s), sizeof(DriverSettings)));
}

void resetSettings(DriverSettings& s, colour::ColourEngine& engine) {
    s.ProfileName.assign("");

    // This is a reference: the assignments change the engine's own block. MaxInk is not assigned,
    // so the copy into s.Ucr below carries the engine's present value.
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
    // hasDriverSignature tests this name; without it loadSettings would refuse the saved record.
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
    // The assignment replaces the whole block, so the ink limit is set aside and put back: a
    // working MaxInk of 900 is still 900 whichever preset is chosen.
    const std::int32_t maxInk = working.MaxInk;
    working = kUcrPresets[preset];
    working.MaxInk = maxInk;
}

}  // namespace quendra::plugin
