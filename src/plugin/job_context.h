#pragma once
// What the commands above the job layer (the test charts and the profile sheets) read
// and start, without the Driver itself: the settings record they print with, the Ui
// their questions go to, the registry and folders of the path settings, the spooler,
// and the jobs. jobContext(driver) binds them to one driver.

#include <cstdint>
#include <functional>
#include <string_view>

#include "colour/colour_engine.h"
#include "model/records.h"
#include "platform/bitmap.h"
#include "quendra/plugin.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "separation/separation.h"

namespace quendra::plugin {

class Driver;

struct JobContext {
    DriverSettings& settings;   // a command may change it for its job (and restore it)
    platform::Ui& ui;
    platform::Registry& registry;
    const platform::Folders& folders;
    // Throws std::runtime_error when there is no spooler.
    std::function<platform::Spooler&()> spooler;
    // The bitmap jobs of job.h: true when the job failed.
    std::function<bool(const platform::Bitmap&, Quendra_Point resolution, std::int32_t colourMode, float curveGamma,
                       std::string_view title, std::string_view docName)>
        printBitmap;
    std::function<bool(const platform::Bitmap& a, const platform::Bitmap& b, Quendra_Point resolution,
                       std::string_view title, std::string_view docName)>
        printTwoBitmaps;
    // A print file sent to the settings' printer: 1 when it was sent.
    std::function<std::int32_t(std::string_view file)> spool;
    // One chart pixel separated with the settings' profile (activated at the gamma),
    // black generation and ink limit, as a print of it would be.
    std::function<separation::PlaneValues(int c0, int c1, int c2, int tag, double gamma)> separatePixel;
    // The colour engine of the soft-proof tools (the preview image, the active record).
    colour::ColourEngine& colour;
    // An L*a*b* byte picture printed as a job at (x, y) pixels per inch without gamut
    // mapping, as the GMA preview's print callback prints it; true when the job failed.
    std::function<bool(const platform::Bitmap& lab, Quendra_Point resolution)> printLabPicture;
    // Loads the settings' profile again (after a job that printed with another record).
    std::function<void()> reloadProfile;
};

JobContext jobContext(Driver& driver);

}  // namespace quendra::plugin
