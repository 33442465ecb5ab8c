// Read GMA record: any profile text either reads or raises the number-conversion error;
// the record read so far then maps colours without harm.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace {

quendra::colour::ColourEngine& engine() {
    static const auto e = [] {
        auto made = std::make_unique<quendra::colour::ColourEngine>();
        made->gamut.printer = made->gamut.monitor;
        made->gamut.destinationBlackJ = made->gamut.monitorBlackJ;
        return made;
    }();
    return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quendra;
    const platform::IniFile ini(std::string_view(reinterpret_cast<const char*>(data), size));
    colour::ColourEngine& e = engine();
    colour::GmaRecord& rec = e.gma.active;
    try {
        colour::readGmaRecord(e, ini, "GMA_0", rec);
    } catch (const platform::ConvertError&) {
    }
    if (rec.description.length > 40) __builtin_trap();   // the reader cuts descriptions to 40
    colour::buildAdjustedMonitorBoundary(e);
    for (double J : {0.0, 30.0, 70.0, 100.0})
        for (double a : {-60.0, 0.0, 0.5, 90.0}) (void)colour::gamutMap(e, {J, a, 40.0 - a});
    return 0;
}
