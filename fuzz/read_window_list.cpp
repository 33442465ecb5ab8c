// Window-list and spot colour list files: any bytes read without harm; what is read is
// whole records and whole colours, and never more windows than the file has sections.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "platform/ini_file.h"
#include "profiles/gma_windows/colour_chart.h"
#include "profiles/gma_windows/gma_window_list.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra;
    static fuzz::ScratchFolder folder("read_window_list");
    const std::filesystem::path file = folder.path() / "input";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    const profiles::WindowListRecords list = profiles::readWindowListRecords(file);
    const platform::IniFile ini(std::string_view(reinterpret_cast<const char*>(data), size));
    if (list.records.size() > ini.sections().size()) __builtin_trap();
    for (const colour::GmaRecord& r : list.records)
        if (r.description.length > 40) __builtin_trap();
    const profiles::SpotListFile spots = profiles::readSpotList(file);
    for (const profiles::SpotEntry& e : spots.entries)
        if (e.name.empty()) __builtin_trap();
    (void)profiles::spotColoursOf(spots.entries);
    return 0;
}
