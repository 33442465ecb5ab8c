// quendra-compile-profile PROFILE.icc ...: the profile compiler the profile manager
// starts. Rebuilds each profile's lookup table from the printer model it records.
#include <cstdio>
#include <string>
#include <vector>

#include "profiles/profile_compiler.h"

int main(int argc, char** argv) {
    std::vector<std::string> profiles(argv + 1, argv + argc);
    return quendra::profiles::compileProfileProgram(profiles, stdout, stderr);
}
