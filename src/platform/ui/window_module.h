#pragma once
// The Qt windows are a module of their own beside the plug-in (kWindowModuleFile), loaded
// when the first window opens, so that a process that opens none never maps Qt. The
// module holds its own copy of the platform code it draws with; the environment it acts
// on is handed over on every call.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::platform::ui {

inline constexpr const char* kWindowModuleFile = "Quendra_Pro_Qt.so";
inline constexpr const char* kWindowModuleEntry = "Quendra_Window_Module";

// What the module hands over (the entry: const WindowModule* (std::uint32_t layout)).
struct WindowModule {
    // The Qt windows for this environment; nullptr when no QApplication can be made.
    std::shared_ptr<Ui> (*makeUi)(const Environment& environment);
    // Renders the form (offscreen when there is nothing to show on) into a PNG; the
    // environment comes back as the module left it. Throws std::runtime_error when the
    // file cannot be written.
    void (*saveScreenshot)(Form& form, const std::string& pngPath, Environment& environment);
};

// The records both sides share, in one figure: a module of another build answers the
// entry's call with nullptr.
constexpr std::uint32_t windowModuleLayout() {
    return static_cast<std::uint32_t>(1u + 31u * (sizeof(WindowModule) + 31u * (sizeof(Form) +
                                      31u * (sizeof(Control) + 31u * (sizeof(Environment) + 31u * sizeof(TerminalUi))))));
}

struct WindowModuleLoad {
    const WindowModule* module = nullptr;
    // Why there is no module.
    std::string error;
    // false where the build has no module (the Windows DLL): its windows are not shown,
    // as without a display.
    bool built = true;
};

// The module beside the file of this code (the plug-in), loaded at the first call; later
// calls give the first answer.
const WindowModuleLoad& loadWindowModule();

// The Qt windows. Where the module cannot be loaded, a terminal whose windows say so
// when they are opened; nullptr when the module makes none (no display) or the build has
// no module.
std::shared_ptr<Ui> makeModuleUi();

// The form as a PNG, through the module. Throws std::runtime_error when the module cannot
// be loaded or the file cannot be written.
void saveModuleScreenshot(Form& form, const std::string& pngPath);

}  // namespace quendra::platform::ui
