// The print callback that selector 11 registers with the preview window: the host
// calls it in the register convention (its thunk is made from the export table).
#include <cstdint>

#include "quendra/plugin.h"

extern "C" void quendraPrintCallback(std::int32_t kind, Quendra_BitmapHandle bitmap, std::int32_t x,
                                     std::int32_t y) noexcept {
    static const std::uint8_t empty[1] = {0};
    switch (kind) {
        case 2: {
            const Quendra_Point resolution{x, y};
            Plugin_Rip_BMP(bitmap, QUENDRA_COLOUR_MODE_LAB, &resolution, 0, empty, empty);
            Plugin_Load_Profile();
            break;
        }
        case 3:
            Choose_Plugin_Data(QUENDRA_SELECT_SETTINGS_DIALOG);
            Plugin_Load_Profile();
            break;
        default:
            break;
    }
}
