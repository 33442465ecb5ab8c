#include "plugin/driver.h"

#include <exception>
#include <filesystem>

namespace quendra::plugin {

namespace {

std::unique_ptr<Driver>& slot() {
    static std::unique_ptr<Driver> driver;
    return driver;
}

}  // namespace

Driver::Driver(Services services) : services_(std::move(services)) {
    // The monitor record of [MON_0] beside the host program; without a host program
    // folder the defaults drive the soft proofs.
    std::filesystem::path folder;
    try {
        folder = services_.folders.hostProgram();
    } catch (const std::exception&) {
    }
    startMonitorSettings(monitor, folder, colour);
}

Driver& Driver::instance() {
    auto& d = slot();
    if (!d) d = std::make_unique<Driver>(Services::system());
    return *d;
}

void Driver::setInstance(std::unique_ptr<Driver> driver) { slot() = std::move(driver); }

void Driver::leaveInstance() { static_cast<void>(slot().release()); }

}  // namespace quendra::plugin
