#pragma once
// Starting external programs: an argument vector, never a shell, without waiting.

#include <string>
#include <vector>

namespace quendra::platform {

// Starts argv[0] (looked up in PATH when it has no slash) with the arguments argv[1...];
// the child is not waited for (it is reaped later). False, with errno set, when it
// could not be started (no such program, argv empty).
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace quendra::platform
