#include "colour/gma_select.h"

namespace quendra::colour {

void selectGmaByIntent(const ColourEngine& engine, std::int32_t intent, GmaRecord& rec) {
    (void)engine;  // no profile is ever loaded yet: nothing to search
    setGmaDefaults(rec);
    rec.intent = intent;
}

}  // namespace quendra::colour
