#include "boundary/windows.h"

#include <array>

#include "boundary/window_table.h"
#include "plugin/driver.h"
#include "profiles/profile_info.h"
#include "quendra/plugin.h"

namespace quendra::plugin {

namespace {

// Selector 25: the profile's default gamut-mapping record into the settings, no window.
bool chooseDefaultGma(Driver& driver) {
    profiles::readDefaultGma(driver.settings.ProfileName.view(), driver.settings.Gma, driver.folders());
    return true;
}

bool chooseSettings(Driver& driver) { return boundary::showSettingsDialog(driver, ""); }
// The host asks for the size page by its name "TabSize".
bool chooseSettingsSize(Driver& driver) { return boundary::showSettingsDialog(driver, "TabSize"); }

// Every selector of Choose_Plugin_Data that does something.
constexpr std::array kWindows{
    SelectorWindow{QUENDRA_SELECT_SETTINGS_DIALOG, chooseSettings},
    SelectorWindow{QUENDRA_SELECT_GMA_PREVIEW, boundary::chooseGmaPreview},
    SelectorWindow{QUENDRA_SELECT_BLACK_GENERATION, boundary::chooseBlackGeneration},
    SelectorWindow{QUENDRA_SELECT_SETTINGS_SIZE_PAGE, chooseSettingsSize},
    SelectorWindow{QUENDRA_SELECT_PROFILE_LIBRARY, boundary::chooseProfile},
    SelectorWindow{QUENDRA_SELECT_DEFAULT_GMA, chooseDefaultGma},
};

}  // namespace

std::span<const SelectorWindow> selectorWindows() { return kWindows; }

const SelectorWindow* findSelectorWindow(std::int32_t selector) {
    for (const SelectorWindow& w : kWindows)
        if (w.selector == selector) return &w;
    return nullptr;
}

}  // namespace quendra::plugin
