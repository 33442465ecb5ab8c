#pragma once
// Which backend shows the windows: Qt when a display is available (DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM set), else the terminal; QUENDRA_UI=qt|terminal
// forces one. The Qt backend lives outside the core: the plug-in installs its factory.

#include <memory>

#include "platform/ui.h"

namespace quendra::platform::ui {

enum class Backend { Terminal, Qt };

// The choice for these environment values (nullptr = not set).
Backend chooseBackend(const char* quendraUi, const char* display, const char* waylandDisplay, const char* qpaPlatform);
// The choice for the installed environment (platform/environment.h).
Backend systemBackend();

using UiFactory = std::shared_ptr<Ui> (*)();
// The Qt windows (set by the plug-in, which links them).
void setQtUiFactory(UiFactory factory);
UiFactory qtUiFactory();

// The Qt backend when it is the choice and installed (made when first used, so that
// Qt is loaded with the first window), else the terminal.
std::shared_ptr<Ui> makeSystemUi();

}  // namespace quendra::platform::ui
