#include <dlfcn.h>

#include <filesystem>

#include "platform/ui/window_module.h"

namespace quendra::platform::ui {

namespace {

using Entry = const WindowModule* (*)(std::uint32_t layout);

WindowModuleLoad load() {
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&loadWindowModule), &self) || !self.dli_fname)
        return {nullptr, "the folder of the plug-in is not known", true};
    const std::string file = (std::filesystem::path(self.dli_fname).parent_path() / kWindowModuleFile).string();
    // Qt keeps the module's code (its widgets' classes, the message handler) for as long
    // as the process lives, and the module keeps forms of this file: neither is unloaded.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        return {nullptr, "the window module " + file + " cannot be loaded (" + (why ? why : "unknown error") + ")", true};
    }
    dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kWindowModuleEntry));
    const WindowModule* module = entry ? entry(windowModuleLayout()) : nullptr;
    if (!module) return {nullptr, "the window module " + file + " is not of this build of the plug-in", true};
    return {module, {}, true};
}

}  // namespace

const WindowModuleLoad& loadWindowModule() {
    static const WindowModuleLoad loaded = load();
    return loaded;
}

}  // namespace quendra::platform::ui
