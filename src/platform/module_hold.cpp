// A shared object that owns threads may be unloaded once they are joined: nothing to hold.
#include "platform/module_hold.h"

namespace quendra::platform {

ModuleHold::ModuleHold() = default;
ModuleHold::~ModuleHold() = default;

}  // namespace quendra::platform
