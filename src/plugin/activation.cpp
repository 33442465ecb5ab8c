/*
 * Passes the driver's colour engine, separation state, settings and profile path to the separation
 * functions, and resets the print job's walker before the tables are built, freed or changed,
 * because the walker holds a copy of them.
 */
#include "plugin/activation.h"

#include "model/profile_name.h"
#include "plugin/driver.h"
#include "plugin/path_settings.h"

namespace quendra::plugin {

std::filesystem::path profilePath(const Driver& driver, std::string_view name) {
    return model::profilePath(name, driver.folders());
}

void activateProfile(Driver& driver, std::string_view name, bool withLookupTable, double gamma) {
    separation::activateProfile(driver.colour, driver.separation, profilePath(driver, name), withLookupTable, gamma);
}

void releaseProfile(Driver& driver) { separation::releaseProfile(driver.colour, driver.separation); }

separation::BuildOutcome buildSeparationTables(Driver& driver, int colourMode, int channels) {
    driver.printJob.walker = {};
    // The two folders go in as functions, so each is looked up when the build calls for it and not
    // while the request is filled. They hold the driver by reference, which is enough because the
    // request ends with this call.
    const separation::TableBuildRequest request{
        driver.settings,
        profilePath(driver, driver.settings.ProfileName.view()),
        driver.colour,
        driver.separation,
        driver.ui(),
        [&driver] { return driver.folders().cache(); },
        [&driver] { return std::filesystem::path(getPath(driver.registry(), driver.folders(), "TempDir")); },
        colourMode,
        channels};
    return separation::buildSeparationTables(request);
}

void freeSeparationTables(Driver& driver) {
    driver.printJob.walker = {};
    driver.separation.tables.free();
}

void insertSpotColor(Driver& driver, const separation::SpotColour& spot) {
    // The walk's copy of the tables is made again from the changed cells.
    driver.printJob.walker = {};
    separation::insertSpotColor(driver.colour, driver.separation, driver.settings.Gma,
                                profilePath(driver, driver.settings.ProfileName.view()), spot);
}

}  // namespace quendra::plugin
