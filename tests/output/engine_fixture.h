#pragma once
// An engine with its own spooler, screening state, UI and settings record, set up
// the way a job prepares it.

#include <array>
#include <cstring>
#include <memory>

#include "output/print_engine_multi.h"
#include "platform/memory_spooler.h"
#include "platform/ui.h"
#include "model/records.h"
#include "separation/screening.h"

namespace quendra::output::test {

struct EngineJob {
    int inkSet = 0;
    int dotMode = 0;
    int ditherType = 1;
    int width = 64;
    int height = 8;
    int noise = 2;
    int bits = 0;   // bits per pixel forced after SetInkSet (the generic engine does not follow the dot mode)
    std::array<double, 8> angles{45, 15, 75, 90, 15, 45, 55, 75};
};

struct EngineFixture {
    platform::MemorySpooler spooler;
    separation::ScreeningState screening;
    platform::ScriptedUi ui;
    plugin::DriverSettings settings{};
    std::unique_ptr<TPrintEngine> engine;

    EngineServices services() { return {spooler, screening, ui, settings.Unidirectional, settings.Passes}; }

    TPrintEngine& make(const PrintEngineClass& cls = TPrintEngine_Multi::Class) {
        engine = cls.create(services());
        return *engine;
    }

    // The preparation sequence of a job.
    TPrintEngine& prepare(const EngineJob& job, const PrintEngineClass& cls = TPrintEngine_Multi::Class) {
        settings.Passes = 4;
        TPrintEngine& e = make(cls);
        e.XResolution = 300;
        e.YResolution = 300;
        e.Reserved2 = 4;
        e.DotMode = job.dotMode;
        e.SetInkSet(job.inkSet);
        if (job.bits) e.BitsPerPixel = job.bits;
        separation::loadScreens(screening, job.ditherType);
        e.SetDitherType(job.ditherType);
        separation::makeNoiseTable(screening, job.noise);
        e.OutputWidth = job.width;
        e.OutputHeight = job.height;
        e.SetupRow(e.Planes, e.BitsPerPixel, job.width, job.ditherType == 0);
        e.SetupPlanes();
        e.SetScreenAngles(job.angles);
        return e;
    }

    // Plane values of row y the way the job transfers them: ClearPlanes, then the channels.
    static void fillRow(TPrintEngine& e, int y, int channels) {
        e.ClearPlanes();
        for (int p = 0; p < channels && p < e.Row->PlaneCount; ++p)
            for (int x = 0; x < e.Row->Width; ++x)
                e.Row->PlaneBuffer[static_cast<std::size_t>(p)][x] =
                    static_cast<std::uint8_t>((x * 7 + y * 13 + p * 41 + (x * y) % 17) % 256);
    }

    static void nextRow(TPrintEngine& e, int y) {
        e.Row->Direction = -e.Row->Direction;
        e.Row->RowIndex = y;
        e.PrintRow(*e.Row);
    }
};

// Separation channels of an ink set: the planes the job fills from the separation.
inline int channelsOf(int inkSet) { return inkSet == 1 || inkSet == 3 ? 6 : 4; }

}  // namespace quendra::output::test
