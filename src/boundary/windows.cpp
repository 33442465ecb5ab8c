#include "boundary/windows.h"

#include <array>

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

// The settings dialog (1), the GMA preview (11), the black-generation editor (12), the
// settings dialog's size page (22) and the profile library (24) join this table with
// their windows.
constexpr std::array kWindows{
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
