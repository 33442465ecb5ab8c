/*
 * Turns the text of a profile argument into a path, in a lenient and a strict form that share one
 * folder search. namedProfile hands back text it cannot place, leaving the failure to its caller,
 * while findProfile throws a CommandError. profileOrCurrent goes through findProfile when text is
 * given and otherwise takes the name from the stored settings.
 */
#include "profile_name.h"

#include "model/profile_name.h"
#include "plugin/settings.h"
#include "plugin_session.h"
#include "profiles/profile_info.h"

namespace quendra::cli {

std::filesystem::path namedProfile(const std::string& text) {
    namespace fs = std::filesystem;
    const fs::path given(text);
    std::error_code ec;
    // exists looks relative to the working directory, so a bare name that is present there wins
    // over the profile folders.
    if (text.empty() || given.has_parent_path() || fs::exists(given, ec)) return given;
    ProfileSearch search = searchProfileFolders(text);
    return search.found.empty() ? given : std::move(search.found);
}

std::filesystem::path findProfile(const std::string& text) {
    namespace fs = std::filesystem;
    if (text.empty()) throw CommandError("give a profile: a file, or a name that quendra profile list shows", 2);
    std::error_code ec;
    const fs::path given(text);
    // "./matte.icc" has a folder part and is taken as a path; plain "matte.icc" goes to the folder
    // search below, even if such a file lies in the working directory.
    if (given.has_parent_path()) {
        const fs::path path = fs::absolute(given, ec).lexically_normal();
        // Tested ahead of the regular-file check, which would turn a folder down too, but with the
        // message for a missing file.
        if (fs::is_directory(path, ec))
            throw CommandError(cli::quoted(text) + " is a folder, not a profile file: give a file in it", 2);
        if (ec || !fs::is_regular_file(path, ec))
            throw CommandError("no profile " + cli::quoted(text) +
                                   ": there is no such file; give an existing file or a name that quendra profile "
                                   "list shows",
                               2);
        return path;
    }
    ProfileSearch search = searchProfileFolders(text);
    if (!search.found.empty()) return fs::absolute(search.found, ec).lexically_normal();
    // On an error equivalent gives false, so the message then names both folders.
    const bool oneFolder = fs::equivalent(search.folder, search.samples, ec);
    throw CommandError("no profile " + cli::quoted(text) + " in " + cli::quoted(search.folder.string()) +
                           (oneFolder ? std::string() : " or " + cli::quoted(search.samples.string())) +
                           " (quendra profile list shows them)",
                       2);
}

std::filesystem::path profileOrCurrent(const std::string& text) {
    if (!text.empty()) return findProfile(text);
    plugin::DriverSettings s{};
    // A failed load counts as no name at all, and s is read only after success.
    const bool stored = plugin::loadSettings(userRegistry(), userFolders(), s);
    const std::string name = stored ? std::string(s.ProfileName.view()) : std::string();
    if (name.empty())
        throw CommandError("No profile selected: give --profile P or choose one with quendra profile select "
                           "(quendra profile list shows them)",
                           2);
    std::error_code ec;
    const std::filesystem::path path = model::profilePath(name, userFolders());
    if (!std::filesystem::is_regular_file(path, ec))
        throw CommandError("the current profile " + cli::quoted(path.string()) +
                               " is not there: give --profile P or choose one with quendra profile select",
                           2);
    return path;
}

ProfileSearch searchProfileFolders(const std::string& name) {
    namespace fs = std::filesystem;
    ProfileSearch search;
    search.folder = profiles::profileDirectory(userRegistry(), userFolders());
    search.samples = fs::path(profiles::resolveProfileName(name, userFolders())).parent_path();
    const fs::path given(name);
    const std::string withExtension = name + std::string(profiles::kProfileExtension);
    std::error_code ec;
    // For "matte" the order is folder/matte, folder/matte.icc, samples/matte, samples/matte.icc,
    // so the first folder wins for either spelling. An empty folder is skipped because its
    // candidates would be relative to the working directory.
    for (const fs::path& dir : {search.folder, search.samples})
        for (const fs::path& candidate : {dir / given, dir / withExtension})
            if (!dir.empty() && fs::is_regular_file(candidate, ec)) {
                search.found = candidate;
                return search;
            }
    return search;
}

}  // namespace quendra::cli
