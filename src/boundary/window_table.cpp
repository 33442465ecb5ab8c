#include "boundary/window_table.h"

#include <array>

#include "gamut_tools/forms/black_generation_form.h"
#include "plugin/activation.h"
#include "plugin/job.h"
#include "separation/separation_tables.h"

namespace quendra::boundary {

namespace {

struct WindowEntry {
    std::int32_t selector;
    bool (*open)(plugin::Driver&);
};

constexpr std::array kWindows{
    WindowEntry{12, &chooseBlackGeneration},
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

bool chooseBlackGeneration(plugin::Driver& driver) {
    ReleaseTables release{driver};
    plugin::activateProfile(driver, driver.settings.ProfileName.view(), false, 0.0);
    driver.colour.workingUcr = driver.settings.Ucr;
    if (!gamut_tools::editBlackGeneration(driver.ui(), driver.colour)) return false;
    driver.settings.Ucr = driver.colour.workingUcr;
    return true;
}

}  // namespace quendra::boundary
