#pragma once
// The PAPPL side of the printer application: the driver description, the raster
// callbacks that print through the plug-in, the driver settings page and the system.

#include <filesystem>

#include <pappl/pappl.h>

namespace quendra::printer_app {

inline constexpr const char* kDriverName = "quendra_pro";
inline constexpr const char* kSettingsPath = "/quendra/settings";

// The private folder of this run: state, spool, socket and the print files in the making.
void setPrivateFolder(const std::filesystem::path& folder);
const std::filesystem::path& privateFolder();

// papplMainloop's driver callback.
bool driverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* cbdata);
// Printer creation: the link to the driver settings page.
void printerCreated(pappl_printer_t* printer, void* data);
// The printers' -default values of the vendor attributes, as the stored record has them.
void publishDefaults(pappl_system_t* system);
// PAPPL's save callback: the printers' vendor -defaults (PAPPL's printing defaults page
// changes them too) go to the settings store, then the state to `stateFile`.
bool saveState(pappl_system_t* system, void* stateFile);
// Ended jobs that PAPPL aborted before the driver saw them get a message that says why.
void watchEndedJobs(pappl_system_t* system);
// The driver settings page (a resource callback).
bool settingsPage(pappl_client_t* client, void* data);

}  // namespace quendra::printer_app
