/*
 * Fills the driver's job record for a new job: counters and status are reset, the print settings
 * copied, and the channel count and bits per pixel derived from the ink set and the dot mode.
 */
#include "plugin/job_record.h"

#include <algorithm>

#include "plugin/driver.h"
#include "model/ink_tables.h"

namespace quendra::plugin {

void initJobRecord(Driver& driver) {
    const DriverSettings& s = driver.settings;
    RenderSettings& job = driver.job;

    job.Status = 0;
    job.PageStartTicks = driver.clock().now();
    job.PageNumber = 0;
    job.BytesSent = 0;
    job.CurrentRow = 0;
    platform::writeShortString(job.StageText, 255, "Initializing Printjob...");

    job.XResolution = s.XResolution;
    job.YResolution = s.YResolution;
    // The host's products; wrap like the 32-bit arithmetic they come from.
    job.XResolution210 = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.XResolution) * 210u);
    // For example 720 * 297 = 213840; the unsigned product makes an overflow wrap, where a signed
    // one would be undefined.
    job.YResolution297 = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.YResolution) * 297u);

    // Zeroed so that no size of the previous job stays in the record.
    job.SourceWidth = job.SourceHeight = job.OutputWidth = job.OutputHeight = 0;
    job.Reserved564 = 0;
    job.Reserved568 = 1;
    job.Reserved569 = 0;

    job.InkSet = s.InkSet;
    job.ColourMode = 1;
    job.PageTotal = 1;
    job.DotMode = s.DotMode;
    job.Reserved588 = 4;

    // 1 for DitherType 0 and 0 for any other; both fields follow the one setting.
    job.ErrorDiffusion = s.DitherType == 0 ? 1 : 0;
    job.NoiseAmount = s.NoiseAmount;
    job.DitherType = s.DitherType;
    std::copy(std::begin(s.ScreenAngles), std::end(s.ScreenAngles), std::begin(job.ScreenAngles));
    job.PrinterIndex = s.PrinterIndex;
    platform::writeShortString(job.OutputFile, 255, s.OutputFile.view());

    job.Channels = separationChannels(s.InkSet);
    job.BitsPerPixel = bitsPerPixel(s.DotMode);
}

}  // namespace quendra::plugin
