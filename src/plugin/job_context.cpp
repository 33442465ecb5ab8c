/*
 * Binds the job functions to one driver: the records and services go into the context as
 * references, the spooler and the jobs as callbacks that reach the driver only when they are
 * called.
 */
#include "plugin/job_context.h"

#include "plugin/activation.h"
#include "plugin/driver.h"
#include "plugin/job.h"

namespace quendra::plugin {

JobContext jobContext(Driver& driver) {
    // The callbacks copy this pointer, not the driver, so neither the context nor a copy of it may
    // outlive the driver.
    Driver* d = &driver;
    return JobContext{
        driver.settings,
        driver.ui(),
        driver.registry(),
        driver.folders(),
        [d]() -> platform::Spooler& { return d->spooler(); },
        [d](const platform::Bitmap& bitmap, Quendra_Point resolution, std::int32_t colourMode, float curveGamma,
            std::string_view title, std::string_view docName) {
            return printBitmapJob(*d, bitmap, resolution, colourMode, curveGamma, title, docName);
        },
        [d](const platform::Bitmap& a, const platform::Bitmap& b, Quendra_Point resolution, std::string_view title,
            std::string_view docName) { return printTwoBitmapJob(*d, a, b, resolution, title, docName); },
        [d](std::string_view file) { return spoolPrintJob(*d, file); },
        [d](int c0, int c1, int c2, int tag, double gamma) {
            // Set again on each call, so a setting changed between two pixels counts for the
            // second; the value stays in d->colour afterwards.
            d->colour.workingUcr = d->settings.Ucr;
            activateProfile(*d, d->settings.ProfileName.view(), false, gamma);
            return separation::separatePixelDirect(d->colour, c0, c1, c2, tag);
        },
        driver.colour,
        [d](const platform::Bitmap& lab, Quendra_Point resolution) {
            return ripBmp(*d, &lab, 2, resolution, false, "", "");
        },
        [d] { loadProfile(*d); },
    };
}

}  // namespace quendra::plugin
