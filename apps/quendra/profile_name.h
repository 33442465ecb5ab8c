#pragma once
// The --profile argument of the colour commands (convert, proof): a path, or a bare
// name (with or without ".icc") of a profile in the profile directory or in the Profiles
// folder of the host program directory, as quendra print takes it.

#include <filesystem>
#include <string>

namespace quendra::cli {

// The file a --profile text names. A text with a folder part, or the name of a file
// that is there, is kept; a bare name found in neither folder is kept too, so that the
// command reports it as a file that is not there.
std::filesystem::path namedProfile(const std::string& text);

// Where a bare profile name is looked for: the profile directory, then the Profiles folder
// of the host program directory; found is the first file there named so (with or without
// ".icc"), empty when neither holds one.
struct ProfileSearch {
    std::filesystem::path found;
    std::filesystem::path folder, samples;
};
ProfileSearch searchProfileFolders(const std::string& name);

// The profile a command's argument names, as every command takes it: a path (made
// absolute), or a bare name found by searchProfileFolders. Anything else is a
// CommandError of status 2 that says where it was looked for.
std::filesystem::path findProfile(const std::string& text);

// The same for an option that may be left out: without it, the current profile of the
// stored settings, as print takes it; none is a CommandError of status 2 that says how to
// choose one.
std::filesystem::path profileOrCurrent(const std::string& text);

}  // namespace quendra::cli
