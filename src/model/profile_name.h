#pragma once
// How the settings record's ProfileName names a file: a bare name lies in the
// "Profiles" folder of the host program directory; a name with a folder part is a
// path of its own; "" is no profile. The plug-in (settings, table build, default
// GMA) and the command line find a profile by this one rule.

#include <filesystem>
#include <string_view>

#include "platform/folders.h"

namespace quendra::model {

inline constexpr std::string_view kProfilesFolder = "Profiles";

// True when the name has a folder part ("/" anywhere in it).
constexpr bool hasFolderPart(std::string_view name) { return name.find('/') != std::string_view::npos; }

// The file a profile name names; "" stays "". The host program folder is asked for only
// for a bare name.
inline std::filesystem::path profilePath(std::string_view name, const platform::Folders& folders) {
    if (name.empty() || hasFolderPart(name)) return std::filesystem::path(name);
    return folders.hostProgram() / kProfilesFolder / std::filesystem::path(name);
}

}  // namespace quendra::model
