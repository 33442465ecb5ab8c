/*
 * Carries out the plug-in's calls as functions on one Driver, which keeps the settings record,
 * colour engine, separation state and job record between calls. initializePlugin comes first,
 * since it fills the settings record that the data, datatype and preset functions then read or
 * change. Pictures from getGmaData depend on earlier calls: they need an active profile, and the
 * preview also a host bitmap. finalizePlugin ends the cycle by releasing the profile, the preview
 * and the worker threads.
 */
#include "boundary/boundary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "boundary/bitmap_handle.h"
#include "boundary/profile_loader.h"
#include "boundary/windows.h"
#include "colour/gma_select.h"
#include "colour/image_preview.h"
#include "colour/ulut.h"
#include "platform/temporary_files.h"
#include "platform/ini_file.h"
#include "platform/short_string.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "plugin/activation.h"
#include "plugin/job_record.h"
#include "plugin/presets.h"
#include "plugin/settings.h"

namespace quendra::plugin {

namespace {

// Round(value) stored as a single; false for text that is no number or no integer Round can give.
bool parseRoundedSingle(std::string_view text, float& out) {
    const auto v = platform::parseFloat(text);
    // The bound lies just under 2^63, the limit of a signed 64-bit integer. Ties then round to the
    // even neighbour: 210.5 gives 210 and 211.5 gives 212.
    if (!v || !std::isfinite(*v) || std::fabs(*v) >= 9.2e18) return false;
    out = static_cast<float>(platform::roundHalfEven(*v));
    return true;
}

// Writes out only on success, so a caller can pass a settings field directly and keep its old
// value when parsing fails.
bool parseInteger(std::string_view text, std::int32_t& out) {
    const auto v = platform::parseInt(text);
    if (!v) return false;
    out = *v;
    return true;
}

}  // namespace

void queryPrinter(const Driver& driver, PrinterInfo& info) {
    const DriverSettings& s = driver.settings;
    std::memset(&info, 0, sizeof info);
    info.Version = 100;
    // Each capacity is one less than its array because the first byte holds the length: 255
    // characters in 256 bytes, 15 in 16.
    platform::writeShortString(info.Model, 255, "Quendra Pro");
    platform::writeShortString(info.Description, 255, "Talmer Quendra Pro Driver V2.0");
    platform::writeShortString(info.DriverName, 15, kDriverName);
    platform::writeShortString(info.DriverName2, 15, kDriverName);
    info.Reserved1 = 5;
    info.Reserved2 = 215;
    if (s.RollMedia) {
        info.MediaWidth = rollWidth(s.RollWidthIndex);
        info.MediaLength = 0.0;
    } else {
        info.MediaWidth = s.PageWidth;
        info.MediaLength = s.PageHeight;
    }
    // The reported resolution is fixed, whatever XResolution and YResolution in the settings hold.
    info.XResolution = 300;
    info.YResolution = 300;
    info.SettingsSize = kSettingsSize;
}

void initializePlugin(Driver& driver) {
    platform::installTemporaryFileCleanup();
    // Publishing the address is a courtesy to other components; a Windows directory we
    // cannot write must not keep the settings from loading.
    try {
        platform::writePrivateProfileString(driver.folders().windows() / std::string(kLogFileName), "ADDRESS",
                                            "@GMA_LOAD_PROFILE", loadProfileAddressText());
    } catch (const std::exception&) {
    }
    // Tells two load failures apart: left empty, the defaults are also saved to the registry; with
    // a text, they apply in memory only and the text goes to stderr.
    std::string warning;
    if (!loadSettings(driver.registry(), driver.folders(), driver.settings, warning)) {
        resetSettings(driver.settings, driver.colour);
        // A record we could not use stays as it was, for the user to look at; the next
        // deliberate save replaces it.
        if (warning.empty()) saveSettings(driver.registry(), driver.settings);
        else
            std::fprintf(stderr, "%s: warning: %s; the default settings are used\n",
                         std::string(kDriverName).c_str(), warning.c_str());
    }
}

// Overlays the first size bytes of the record, so a shorter block leaves the remaining fields as
// they are. A null pointer or a size outside 1 to kSettingsSize changes nothing.
void setPluginData(Driver& driver, const void* data, std::int32_t size) {
    if (!data || size <= 0 || size > kSettingsSize) return;
    const DriverSettings kept = driver.settings;
    std::memcpy(&driver.settings, data, static_cast<std::size_t>(size));
    // The signature is checked on the merged record, so a refused block is undone from the copy
    // taken before it.
    if (!hasDriverSignature(driver.settings)) driver.settings = kept;
}

// A null dest copies nothing but still returns the size, so a host can ask for it before
// allocating.
std::int32_t getPluginData(const Driver& driver, void* dest) {
    if (dest) std::memcpy(dest, &driver.settings, sizeof driver.settings);
    return kSettingsSize;
}

// False means the text of a numeric kind did not parse; an unknown kind is ignored and returns
// true.
bool setPluginDatatype(Driver& driver, std::int32_t kind, std::string_view value) {
    DriverSettings& s = driver.settings;
    switch (kind) {
        case QUENDRA_KIND_PROFILE_NAME: s.ProfileName.assign(value); return true;
        case QUENDRA_KIND_OUTPUT_FILE: s.OutputFile.assign(value); return true;
        case QUENDRA_KIND_PRINTER_INDEX: return parseInteger(value, s.PrinterIndex);
        case QUENDRA_KIND_X_RESOLUTION: return parseInteger(value, s.XResolution);
        case QUENDRA_KIND_Y_RESOLUTION: return parseInteger(value, s.YResolution);
        case QUENDRA_KIND_PAGE_WIDTH: return parseRoundedSingle(value, s.PageWidth);
        case QUENDRA_KIND_PAGE_HEIGHT: return parseRoundedSingle(value, s.PageHeight);
        case QUENDRA_KIND_RENDERING_INTENT: {
            std::int32_t intent = 0;
            if (!parseInteger(value, intent)) return false;
            colour::selectGmaByIntent(driver.colour, intent, s.Gma);
            return true;
        }
        case QUENDRA_KIND_HOST_WINDOW: {
            std::int32_t window = 0;
            if (!parseInteger(value, window)) return false;
            driver.hostWindow = window;
            return true;
        }
        default: return true;
    }
}

std::string getPluginDatatype(const Driver& driver, std::int32_t kind) {
    const DriverSettings& s = driver.settings;
    switch (kind) {
        case QUENDRA_KIND_PROFILE_NAME: return s.ProfileName.str();
        case QUENDRA_KIND_OUTPUT_FILE: return s.OutputFile.str();
        case QUENDRA_KIND_PRINTER_INDEX: return std::to_string(s.PrinterIndex);
        case QUENDRA_KIND_X_RESOLUTION: return std::to_string(s.XResolution);
        case QUENDRA_KIND_Y_RESOLUTION: return std::to_string(s.YResolution);
        case QUENDRA_KIND_PAGE_WIDTH: return platform::floatToStr(s.PageWidth);
        case QUENDRA_KIND_PAGE_HEIGHT: return platform::floatToStr(s.PageHeight);
        // Rendering intent and host window can be set but not read back: like unknown kinds, they
        // give an empty string.
        default: return {};
    }
}

bool choosePluginData(Driver& driver, std::int32_t selector) {
    const SelectorWindow* window = findSelectorWindow(selector);
    return window && window->choose(driver);
}

void setPluginPreview(Driver& driver, const platform::Bitmap* bitmap) {
    colour::setPreviewFromHostBitmap(driver.colour, bitmap);
}

// The caller owns the result; null means a size out of range, an unknown kind or no picture
// available. The size limit counts 3 bytes a pixel: 18000 by 18000 needs 972,000,000 and passes,
// 20000 by 20000 needs 1,200,000,000 and exceeds 2^30.
std::unique_ptr<platform::Bitmap> getGmaData(Driver& driver, std::int32_t kind, std::int32_t width,
                                             std::int32_t height) {
    colour::ColourEngine& engine = driver.colour;
    // Between Plugin_Load_Profile (or a job's activation) and Plugin_Free_Profile.
    const bool profileActive = driver.separation.profileActive;
    // Negative sizes first: INT_MIN × INT_MIN × 3 would overflow even 64 bits.
    if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3 > static_cast<std::uint64_t>(kMaxBitmapBytes))
        return nullptr;
    std::optional<platform::Bitmap> picture;
    switch (kind) {
        case 1:
            // The renderer's other two arguments (Width * 90 div 100 and 1) shape nothing of the diagram.
            if (profileActive) picture = colour::renderGamutDiagram(engine, width, height);
            break;
        case 2:
            if (!profileActive || !engine.preview.exists()) break;
            // Must precede the rendering, as the settings may have gained another GMA record since
            // the last picture.
            colour::setActiveGmaRecord(engine, driver.settings.Gma);
            picture = colour::renderPreview(engine, width, height);
            break;
        default:
            break;
    }
    if (!picture) return nullptr;
    return std::make_unique<platform::Bitmap>(std::move(*picture));
}

std::vector<std::string> presetNames(Driver& driver) { return loadPresetList(driver.registry()).names; }

bool storePresetNamed(Driver& driver, std::string_view name) {
    if (name.empty()) return false;
    PresetList list = loadPresetList(driver.registry());
    storePresetAs(driver.registry(), list, name, driver.settings);
    return true;
}

std::int32_t selectPresetNamed(Driver& driver, std::string_view name) {
    // Loads into a local record first, so a missing preset or one without the driver's signature
    // leaves driver.settings untouched.
    DriverSettings preset{};
    if (!selectPreset(driver.registry(), name, preset)) return 1;
    if (!hasDriverSignature(preset)) return 2;
    driver.settings = preset;
    return 0;
}

std::int32_t deletePresetNamed(Driver& driver, std::string_view name, bool confirmed) {
    PresetList list = loadPresetList(driver.registry());
    // Both ways of deleting below take the list, not the name, so the entry has to be selected
    // first; a negative index means no match.
    list.selected = list.indexOf(name);
    if (list.selected < 0) return 1;
    // Only the unconfirmed path is given the user interface to ask with; an entry that is not
    // deleted gives 2.
    const bool deleted =
        confirmed ? removeSelectedPreset(driver.registry(), list) : deletePreset(driver.registry(), driver.ui(), list);
    return deleted ? 0 : 2;
}

void finalizePlugin(Driver& driver) {
    // The lookup table, curves and lightness tables; no profile is active afterwards.
    releaseProfile(driver);
    colour::releasePreview(driver.colour);
    // The table build's worker threads end here, so that the host's FreeLibrary unloads the
    // driver: while they live they hold it loaded (a Windows DLL cannot wait for its threads
    // while it is being unloaded). The next build starts them again.
    driver.separation.buildWorkers.reset();
}

void getPluginSettings(Driver& driver, RenderSettings& dest) {
    // Runs before the copy, so the host gets the job record as this call leaves it. The copy is
    // bytewise, so driver.job must keep the layout of RenderSettings.
    initJobRecord(driver);
    std::memcpy(&dest, &driver.job, sizeof dest);
}

}  // namespace quendra::plugin
