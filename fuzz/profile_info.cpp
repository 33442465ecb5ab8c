// Read profile information and Load profile as current: any profile text reads as a
// record whose categories fit their 20 characters and loads into the settings without
// failing, with an ink set of the table, equal resolutions, the print mode of its
// output category and the UCR block copied into the settings; the check against the
// settings and the information lines take it as well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "model/ink_tables.h"
#include "model/records.h"
#include "platform/folders.h"
#include "scratch.h"
#include "profiles/profile_info.h"

namespace {

namespace fs = std::filesystem;

// The profile is written to a private folder made once per run.
const fs::path& profileFile() {
    static const fs::path file = quendra::fuzz::scratchFolder("fuzz_profile_info") / "fuzz.icc";
    return file;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plugin::UcrSettings working0{0.125, 0.25, 0.75, 1.0, 900, 1};

    const profiles::ProfileInfo info = profiles::readProfileInfo(platform::IniFile(text), working0);
    for (const auto* c : {&info.profileCategory, &info.printerCategory, &info.inkSetName, &info.inkCategory,
                          &info.mediaCategory, &info.outputCategory})
        check(c->view().size() <= profiles::kCategoryLength);
    check(info.xResolution == info.yResolution);
    profiles::ProfileInfo wanted = info;
    wanted.xResolution = 300;
    const int score = profiles::scoreProfile(wanted, info);
    check(score >= -1 && score <= 5);

    const fs::path& file = profileFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    plugin::DriverSettings s{};
    s.Passes = 7;
    s.DotMode = 3;
    plugin::UcrSettings working = working0;
    const fs::path folder = file.parent_path();
    const platform::Folders folders = platform::Folders::fixed(folder, folder, folder, folder);
    profiles::loadProfileAsCurrent(s, working, file.string(), folders);
    check(s.ProfileName.view() == file.string());
    check(s.XResolution == s.YResolution);
    check(s.InkSet >= 0 && s.InkSet <= 10);
    check(working.Mode == working0.Mode);
    check(std::memcmp(&s.Ucr, &working, sizeof working) == 0);
    const std::string_view output = info.outputCategory.view();
    if (output == "CUSTOM") {
        check(s.XResolution == info.xResolution && s.Passes == 7 && s.DotMode == 3);
    } else {
        check(s.XResolution == (output == "DRAFT" ? 150 : 300) && s.DotMode == 0);
    }

    const profiles::ProfileCheck c = profiles::checkProfileAgainstSettings(s, working, folders);
    check(!c.description.empty() && !c.profileLabel.empty());
    check(profiles::informationLines(file).size() == 12);
    try {
        colour::GmaRecord rec{};
        profiles::readDefaultGma(file.string(), rec, folders);
        check(rec.description.view().size() <= 40);
    } catch (const platform::ConvertError&) {
        // A GMA item that is not a number fails the reader, as it should.
    }
    return 0;
}
