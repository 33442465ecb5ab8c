#include "separation/separation_tables.h"

#include <stdexcept>

#include "colour/colour_engine.h"
#include "plugin/driver.h"

namespace quendra::separation {

void SeparationTables::allocate(int channels) {
    if (channels < 0 || channels > kTableSlots)
        throw std::invalid_argument("Separation tables for " + std::to_string(channels) + " channels");
    free();
    storage_.assign(std::size_t(channels) * kTableSize, 0);
    channels_ = channels;
}

void SeparationTables::free() {
    storage_ = {};
    channels_ = 0;
}

std::filesystem::path resolveProfilePath(std::string_view name) { return std::filesystem::path(name); }

void activateProfile(colour::ColourEngine&, SeparationState& state, std::string_view, bool, double) {
    state.profileActive = true;
}
void activateProfile(plugin::Driver& driver, std::string_view name, bool withLookupTable, double gamma) {
    activateProfile(driver.colour, driver.separation, name, withLookupTable, gamma);
}
void releaseProfile(colour::ColourEngine&, SeparationState& state) { state.profileActive = false; }
void releaseProfile(plugin::Driver& driver) { releaseProfile(driver.colour, driver.separation); }

BuildOutcome buildSeparationTables(plugin::Driver& driver, int colourMode, int channels) {
    driver.separation.tables.free();
    BuildOutcome out;
    if (colourMode > 2) return out;
    driver.separation.tables.allocate(channels);
    out.tablesAllocated = true;
    return out;
}

void freeSeparationTables(plugin::Driver& driver) { driver.separation.tables.free(); }

}  // namespace quendra::separation
