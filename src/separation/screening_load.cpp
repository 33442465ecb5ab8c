#include "separation/screening.h"

namespace quendra::separation {

void loadScreens(ScreeningState& state, int /*ditherType*/, const ScreenFiles& /*files*/) {
    for (auto& slot : state.slots) slot = MatrixSlot{};
    makeDefaultMatrix(*state.builtIn);
    state.currentSlot = -1;
    state.size1 = state.size2 = 16;
    state.accumulatorA = state.accumulatorB = 0;
}

}  // namespace quendra::separation
