/*
 * Resolves a folder setting by name to a path, and stores a new one. Reading prefers the registry
 * value while it names an existing folder and otherwise works out a default from the value's name.
 * Saving creates a missing folder first and stores an empty value on failure, which sends later
 * reads back to the default.
 */
#include "plugin/path_settings.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"
#include "plugin/settings.h"

namespace quendra::plugin {

namespace {

namespace fs = std::filesystem;

// The error_code overload does not throw: a path that cannot be examined counts as no folder.
bool isFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The host program directory's subfolder when it exists, else the host program directory.
std::string hostFolder(const platform::Folders& folders, std::string_view subfolder) {
    // The subfolder is looked for but not created.
    const fs::path home = folders.hostProgram();
    const fs::path sub = home / std::string(subfolder);
    return platform::withTrailingSeparator((isFolder(sub) ? sub : home).string());
}

struct PathDefault {
    std::string_view value, subfolder;
};
constexpr std::array<PathDefault, 7> kHostFolders{{{"DocumentDir", "Documents"},
                                                   {"ImageDir", "Images"},
                                                   {"EMFDir", "Layers"},
                                                   {"ProfileDir", "Profiles"},
                                                   {"DataDir", "Data"},
                                                   {"CacheDir", "Cache"},
                                                   {"RipDir", "Ripped"}}};

}  // namespace

std::string defaultPath(const platform::Folders& folders, std::string_view valueName) {
    for (const auto& d : kHostFolders)
        if (platform::equalsIgnoreCase(d.value, valueName)) return hostFolder(folders, d.subfolder);
    if (platform::equalsIgnoreCase(valueName, "TempDir"))
        return platform::withTrailingSeparator(folders.temporary().string());
    if (platform::equalsIgnoreCase(valueName, "CutDir")) return hostFolder(folders, "Cutfiles");
    if (platform::equalsIgnoreCase(valueName, "SpoolDir")) return std::string(kSpoolDir);
    // A name not matched above gets the host program directory.
    return hostFolder(folders, "");
}

std::string getPath(const platform::Registry& registry, const platform::Folders& folders, std::string_view valueName) {
    const auto stored = registry.readString(kSettingsKey, valueName);
    // The folder is tested at each call and a stale value is left in the registry, so a folder
    // that comes back, such as one on a removable disk, is used again.
    if (stored && isFolder(*stored)) return platform::withTrailingSeparator(*stored);
    return defaultPath(folders, valueName);
}

std::string savePath(platform::Registry& registry, std::string_view valueName, std::string_view text) {
    std::string folder;
    if (!text.empty()) {
        folder = platform::withTrailingSeparator(std::string(text));
        std::error_code ec;
        if (!isFolder(folder)) {
            fs::create_directories(folder, ec);
            // Clearing the text here means that a failed save also replaces the folder stored
            // before.
            if (ec || !isFolder(folder)) folder.clear();
        }
    }
    registry.writeString(kSettingsKey, valueName, folder);
    return folder;
}

}  // namespace quendra::plugin
