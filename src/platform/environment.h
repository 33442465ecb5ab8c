#pragma once
// The environment settings the platform layer acts on, as one value. The process reads
// them once (plugin::Services::system() and the hosts' start: Services::readEnvironment)
// and installs them here; the platform code asks environment() and never the process
// environment itself, so a test installs the values it wants.

#include <string>

namespace quendra::platform {

struct Environment {
    // The window backend's choice: QUENDRA_UI, DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM
    // (empty: not set).
    std::string quendraUi, display, waylandDisplay, qpaPlatform;
    // QUENDRA_ASSUME_YES set (and not "0"): the terminal's Abort question is answered Yes.
    bool assumeYes = false;
    // QUENDRA_MAX_IMAGE_BYTES as it stands (maxImageBytes() checks it), empty: the default.
    std::string maxImageBytes;
    // QUENDRA_SPOOL_TIMEOUT as it stands (spoolTimeout() checks it), empty: the default.
    std::string spoolTimeout;
    // CUPS_SERVER, for the print server's web pages; empty: the local server.
    std::string cupsServer;
};

// The installed settings; before any was installed, all unset. Installed when the
// process starts, before it starts threads.
const Environment& environment();
void setEnvironment(Environment environment);

}  // namespace quendra::platform
