#include "platform/ui/backend.h"

#include <cstdlib>
#include <string_view>

#include "platform/environment.h"

namespace quendra::platform::ui {

namespace {
UiFactory installedQt = nullptr;

bool set(const char* v) { return v && *v; }
}  // namespace

Backend chooseBackend(const char* quendraUi, const char* display, const char* waylandDisplay,
                      const char* qpaPlatform) {
    if (set(quendraUi)) {
        const std::string_view forced(quendraUi);
        if (forced == "qt") return Backend::Qt;
        if (forced == "terminal") return Backend::Terminal;
    }
    return set(display) || set(waylandDisplay) || set(qpaPlatform) ? Backend::Qt : Backend::Terminal;
}

Backend systemBackend() {
    const Environment& e = environment();
    const auto value = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    return chooseBackend(value(e.quendraUi), value(e.display), value(e.waylandDisplay), value(e.qpaPlatform));
}

void setQtUiFactory(UiFactory factory) { installedQt = factory; }
UiFactory qtUiFactory() { return installedQt; }

std::shared_ptr<Ui> makeSystemUi() {
    if (installedQt && systemBackend() == Backend::Qt)
        if (auto ui = installedQt()) return ui;
    return std::make_shared<TerminalUi>();
}

}  // namespace quendra::platform::ui
