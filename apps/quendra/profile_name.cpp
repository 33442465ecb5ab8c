#include "profile_name.h"

#include "plugin_session.h"
#include "profiles/profile_info.h"

namespace quendra::cli {

std::filesystem::path namedProfile(const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path given(text);
    std::error_code ec;
    if (text.empty() || given.has_parent_path() || fs::exists(given, ec)) return given;
    const std::string withExtension = text + std::string(profiles::kProfileExtension);
    const fs::path folder = profiles::profileDirectory(userRegistry());
    const fs::path samples = fs::path(profiles::resolveProfileName(text)).parent_path();
    for (const fs::path& dir : {folder, samples})
        for (const fs::path& candidate : {dir / given, dir / withExtension})
            if (!dir.empty() && fs::is_regular_file(candidate, ec)) return candidate;
    return given;
}

}  // namespace quendra::cli
