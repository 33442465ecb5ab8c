// One reference to the DLL (or program) this code is linked into, taken by address.
// It is given back on a thread of the host's call, which holds a reference of its own,
// so that the count never reaches nought here: the module never unloads under its code.
#include "platform/module_hold.h"

#include <windows.h>

namespace quendra::platform {

namespace {

const char anchor = 0;   // an address inside this module

}  // namespace

ModuleHold::ModuleHold() {
    HMODULE module = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &anchor, &module)) module_ = module;
}

ModuleHold::~ModuleHold() {
    if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

}  // namespace quendra::platform
