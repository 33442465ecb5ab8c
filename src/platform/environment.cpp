/*
 * Keeps one process-wide settings value in a function-local static, which setting overwrites under
 * references already given out.
 */
#include "platform/environment.h"

#include <utility>

namespace quendra::platform {

namespace {
Environment& installed() {
    static Environment e;
    return e;
}
}  // namespace

const Environment& environment() { return installed(); }

void setEnvironment(Environment environment) { installed() = std::move(environment); }

}  // namespace quendra::platform
