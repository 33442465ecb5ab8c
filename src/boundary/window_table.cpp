#include "boundary/window_table.h"

#include <array>

#include "gamut_tools/forms/black_generation_form.h"
#include "plugin/activation.h"
#include "settings_ui/forms/settings_form.h"
#include "plugin/job.h"
#include "profiles/forms/profile_manager_form.h"
#include "profiles/profile_info.h"
#include "separation/separation_tables.h"

namespace quendra::boundary {

namespace {

struct WindowEntry {
    std::int32_t selector;
    bool (*open)(plugin::Driver&);
};

bool chooseSettings(plugin::Driver& driver) { return showSettingsDialog(driver, ""); }
// The host asks for the size page by its name "TabSize".
bool chooseSettingsSize(plugin::Driver& driver) { return showSettingsDialog(driver, "TabSize"); }

constexpr std::array kWindows{
    WindowEntry{1, &chooseSettings},
    WindowEntry{12, &chooseBlackGeneration},
    WindowEntry{22, &chooseSettingsSize},
    WindowEntry{24, &chooseProfile},
};

// Releases the colour engine's tables however the window ends.
struct ReleaseTables {
    plugin::Driver& driver;
    ~ReleaseTables() {
        try {
            plugin::releaseProfile(driver);
        } catch (...) {
        }
    }
};

}  // namespace

std::optional<bool> chooseWindow(plugin::Driver& driver, std::int32_t selector) {
    for (const WindowEntry& w : kWindows)
        if (w.selector == selector) return w.open(driver);
    return std::nullopt;
}

bool showSettingsDialog(plugin::Driver& driver, std::string_view page) {
    auto notAvailable = [&driver](std::string_view what) {
        driver.ui().messageDlg(std::string(what) + " is not available", platform::MsgType::Information,
                               platform::mbOK);
    };
    return settings_ui::runSettingsDialog(
        driver, page,
        // "Select Profile": the profile library of selector 24, when the window table has it.
        [&driver, notAvailable] {
            if (auto chosen = chooseWindow(driver, 24)) return *chosen;
            notAvailable("The profile library");
            return false;
        },
        // "Edit GMA Window": selector 11, the GMA preview.
        [&driver, notAvailable] {
            if (!chooseWindow(driver, 11)) notAvailable("Edit GMA Window");
        },
        [&driver] { chooseBlackGeneration(driver); });
}

bool chooseBlackGeneration(plugin::Driver& driver) {
    ReleaseTables release{driver};
    plugin::activateProfile(driver, driver.settings.ProfileName.view(), false, 0.0);
    driver.colour.workingUcr = driver.settings.Ucr;
    if (!gamut_tools::editBlackGeneration(driver.ui(), driver.colour)) return false;
    driver.settings.Ucr = driver.colour.workingUcr;
    return true;
}

bool chooseProfile(plugin::Driver& driver) {
    const std::string chosen =
        profiles::selectProfile(driver, driver.settings.ProfileName.view(), profiles::kPrinterCategory);
    if (chosen.empty()) return false;
    profiles::loadProfileAsCurrent(driver.settings, driver.colour.workingUcr, chosen, driver.folders());
    return true;
}

}  // namespace quendra::boundary
