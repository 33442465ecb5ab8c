#pragma once
// The GMA editor's reading and writing of one record section ("GMA_0" ... "GMA_9") of
// a profile file. Writing replaces only that section's lines: every other byte of the
// profile stays as it was, and the file is replaced in one rename, so a failed write
// leaves the old profile in place.

#include <filesystem>
#include <string>
#include <string_view>

#include "model/gma_record.h"

namespace quendra::profiles::gma_editor {

// Reads the section into rec (the record defaults first, then the keys). Returns what
// was wrong, as text for the user ("" when nothing was): a file that cannot be read, a
// missing section or keys, values that are not numbers. rec is usable in every case:
// what could not be read keeps its default.
std::string readGmaSection(const std::filesystem::path& profile, std::string_view section, colour::GmaRecord& rec);

// Writes DESC, RI#, M#, GMA and H#0 ... H#11 into the section, which is added at the end
// when the profile has none. Throws platform::FileError (nothing written) when there is
// no such profile or it cannot be read or replaced.
void writeGmaSection(const std::filesystem::path& profile, std::string_view section, const colour::GmaRecord& rec);

// The same on text: the profile with the section written, the rest byte for byte.
std::string withGmaSection(std::string_view profileText, std::string_view section, const colour::GmaRecord& rec);

}  // namespace quendra::profiles::gma_editor
