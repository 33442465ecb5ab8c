// The one export of the window module: the table the plug-in calls its Qt windows through.
// The module has its own copy of the platform code, so the plug-in's environment is
// installed here before each call.
#include <cstdint>

#include "platform/qt/qt_ui.h"
#include "platform/ui/window_module.h"

namespace {

using namespace quendra::platform;

std::shared_ptr<Ui> makeUi(const Environment& environment) {
    setEnvironment(environment);
    return qt::makeQtUi();
}

void saveScreenshot(ui::Form& form, const std::string& pngPath, Environment& environment) {
    setEnvironment(environment);
    qt::saveScreenshot(form, pngPath);
    environment = quendra::platform::environment();
}

constexpr ui::WindowModule kModule{&makeUi, &saveScreenshot};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ui::WindowModule* Quendra_Window_Module(std::uint32_t layout) {
    return layout == ui::windowModuleLayout() ? &kModule : nullptr;
}
