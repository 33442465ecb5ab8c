/*
 * Fills the flags once, on the first call, from the compiler's processor check; on builds for
 * other targets they stay false.
 */
#include "platform/cpu_features.h"

namespace quendra::platform {

namespace {

CpuFeatures probe() {
    CpuFeatures f;
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    f.ssse3 = __builtin_cpu_supports("ssse3");
    f.sse41 = __builtin_cpu_supports("sse4.1");
#endif
    return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = probe();
    return features;
}

}  // namespace quendra::platform
