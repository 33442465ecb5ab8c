#pragma once
// The processor's vector features, probed once for the whole process. The kernels that
// use them are chosen from these flags; each has a plain twin proven equal by its tests.

namespace quendra::platform {

struct CpuFeatures {
    bool ssse3 = false;    // byte shuffles: the 16-pixel table walk
    bool sse41 = false;    // 32-bit lane minimum and maximum: error diffusion in vector lanes
};

const CpuFeatures& cpuFeatures();

}  // namespace quendra::platform
