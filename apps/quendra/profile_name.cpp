#include "profile_name.h"

#include "plugin_session.h"
#include "profiles/profile_info.h"

namespace quendra::cli {

std::filesystem::path namedProfile(const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path given(text);
    std::error_code ec;
    if (text.empty() || given.has_parent_path() || fs::exists(given, ec)) return given;
    ProfileSearch search = searchProfileFolders(text);
    return search.found.empty() ? given : std::move(search.found);
}

ProfileSearch searchProfileFolders(const std::string& name) {
    namespace fs = std::filesystem;
    ProfileSearch search;
    search.folder = profiles::profileDirectory(userRegistry(), userFolders());
    search.samples = fs::path(profiles::resolveProfileName(name, userFolders())).parent_path();
    const fs::path given(name);
    const std::string withExtension = name + std::string(profiles::kProfileExtension);
    std::error_code ec;
    for (const fs::path& dir : {search.folder, search.samples})
        for (const fs::path& candidate : {dir / given, dir / withExtension})
            if (!dir.empty() && fs::is_regular_file(candidate, ec)) {
                search.found = candidate;
                return search;
            }
    return search;
}

}  // namespace quendra::cli
