/*
 * Passes window creation and PNG rendering to the loaded module together with this side's
 * environment, and falls back to terminal windows that answer Cancel when a module that was built
 * fails to load.
 */
#include "platform/ui/window_module.h"

#include <cstdio>
#include <stdexcept>

namespace quendra::platform::ui {

namespace {

// The terminal, whose windows say that the module is missing: the job goes on without them.
class NoWindowsUi : public TerminalUi {
public:
    explicit NoWindowsUi(std::string error) : error_(std::move(error)) {}

    ModalResult showModal(Form& form) override {
        const std::string what = form.description.empty() ? "\"" + form.caption + "\" window" : form.description;
        std::fprintf(stderr, "The %s cannot open: %s\n", what.c_str(), error_.c_str());
        // Set on the form as well as returned, so a caller reading either one sees Cancel.
        form.modalResult = ModalResult::Cancel;
        return ModalResult::Cancel;
    }

private:
    std::string error_;
};

}  // namespace

std::shared_ptr<Ui> makeModuleUi() {
    const WindowModuleLoad& load = loadWindowModule();
    if (!load.module) return load.built ? std::make_shared<NoWindowsUi>(load.error) : nullptr;
    return load.module->makeUi(environment());
}

void saveModuleScreenshot(Form& form, const std::string& pngPath) {
    const WindowModuleLoad& load = loadWindowModule();
    if (!load.module)
        throw std::runtime_error("Cannot write " + pngPath + ": " + load.error);
    Environment e = environment();
    load.module->saveScreenshot(form, pngPath, e);
    // The module works on e, so its changes take effect here only now; a throw from saveScreenshot
    // skips this step.
    setEnvironment(std::move(e));
}

}  // namespace quendra::platform::ui
