#pragma once
// The driver's side of the separation: Activate profile and Release profile on the
// driver's colour engine, the job's table build and the spot colours, each handing
// the separation the parts it reads (the profile file the settings' name names, the
// engine, the separation state, the Ui and the folders).

#include <filesystem>
#include <string_view>

#include "separation/separation.h"
#include "separation/separation_tables.h"

namespace quendra::plugin {

class Driver;

// The file a profile name names, in the driver's host program folder.
std::filesystem::path profilePath(const Driver& driver, std::string_view name);

void activateProfile(Driver& driver, std::string_view name, bool withLookupTable, double gamma);
void releaseProfile(Driver& driver);

// The job's tables from the settings record's profile, GMA record and UCR block; the
// cache in the driver's cache folder, saved when the drive of the "TempDir" setting has room.
separation::BuildOutcome buildSeparationTables(Driver& driver, int colourMode, int channels);
// Frees all eight slots.
void freeSeparationTables(Driver& driver);

// Insert_SpotColor on the job's tables, with the settings' profile and GMA record.
void insertSpotColor(Driver& driver, const separation::SpotColour& spot);

}  // namespace quendra::plugin
