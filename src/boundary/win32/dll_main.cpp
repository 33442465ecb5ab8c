// The DLL's own entry point. Loading needs nothing beyond the run time's start-up. When
// the host unloads the driver (FreeLibrary), no worker thread of the driver lives: they
// hold the DLL loaded while they do (platform/module_hold.h), so the run time's clean-up
// joins none. When the process ends with the driver still loaded, its other threads have
// been stopped wherever they were: the instance is left to the system instead of
// destroyed, as destroying it would wait for them.
#include <windows.h>

#include "plugin/driver.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) quendra::plugin::Driver::leaveInstance();
    return TRUE;
}
