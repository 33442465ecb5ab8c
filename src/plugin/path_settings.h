#pragma once
// The ten folder settings the driver shares with the host: string values under
// "\software\Corvane", each a folder path ending with "/". A value that is empty
// or names no existing folder falls back to the folder's default.

#include <array>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/registry.h"

namespace quendra::plugin {

constexpr std::array<std::string_view, 10> kPathSettings{"DocumentDir", "ImageDir", "EMFDir",  "ProfileDir",
                                                         "DataDir",     "CacheDir", "TempDir", "RipDir",
                                                         "CutDir",      "SpoolDir"};

// The spooler's own folder (CUPS keeps its queued documents here).
constexpr std::string_view kSpoolDir = "/var/spool/cups/";

// The folder used when the value is empty or names no existing folder: a folder of the
// host program directory, or the temporary folder for "TempDir".
std::string defaultPath(const platform::Folders& folders, std::string_view valueName);

// The folder for a path setting, always with a trailing "/".
std::string getPath(const platform::Registry& registry, const platform::Folders& folders, std::string_view valueName);

// Stores a folder: a non-empty text gets a trailing "/", a missing folder is created with
// its parents, and a folder that cannot be created is stored as "". Returns what was
// stored. Throws platform::RegistryError when the registry cannot be written.
std::string savePath(platform::Registry& registry, std::string_view valueName, std::string_view text);

}  // namespace quendra::plugin
