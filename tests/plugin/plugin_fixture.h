#pragma once
// A plug-in instance of its own for each test: registry, host program directory,
// Windows directory and temporary folder in a private folder, a manual clock and
// a scripted user.

#include <filesystem>
#include <memory>

#include "platform/registry.h"
#include "platform/tick_clock.h"
#include "platform/ui.h"
#include "plugin/driver.h"
#include "separation/separation_tables.h"
#include "support/test_support.h"

namespace quendra::test {

struct PluginWorld {
    TempDir dir;
    std::filesystem::path home = made(dir / "home");
    std::filesystem::path windir = made(dir / "windows");
    std::filesystem::path registryRoot = dir / "registry";
    std::filesystem::path tmp = made(dir / "tmp");

    std::shared_ptr<platform::Registry> registry = std::make_shared<platform::Registry>(registryRoot);
    std::shared_ptr<platform::ManualTickClock> clock = std::make_shared<platform::ManualTickClock>(1000);
    std::shared_ptr<platform::ScriptedUi> ui = std::make_shared<platform::ScriptedUi>();
    platform::Folders folders = platform::Folders::fixed(home, windir, tmp, separation::cacheFolder(tmp));
    plugin::Driver driver{plugin::Services{registry, clock, ui, nullptr, folders}};

    static std::filesystem::path made(const std::filesystem::path& p) {
        std::filesystem::create_directories(p);
        return p;
    }
};

}  // namespace quendra::test
