#include "plugin/driver.h"

namespace quendra::plugin {

namespace {

std::unique_ptr<Driver>& slot() {
    static std::unique_ptr<Driver> driver;
    return driver;
}

}  // namespace

Driver::Driver(Services services) : services_(std::move(services)) {}

Driver& Driver::instance() {
    auto& d = slot();
    if (!d) d = std::make_unique<Driver>(Services::system());
    return *d;
}

void Driver::setInstance(std::unique_ptr<Driver> driver) { slot() = std::move(driver); }

}  // namespace quendra::plugin
