#pragma once
// A colorimetric preview of a print file: the decoded planes' ink coverage over a small
// neighbourhood goes through the printer model of a profile to print L*a*b*, and from
// there to the monitor (sRGB, relative colorimetric: the paper shows as white), so the
// picture shows what the paper will look like rather than inks multiplied on white.

#include "output/print_file_decoder_report.h"
#include "platform/bitmap.h"
#include "profiles/printer_model.h"

namespace quendra::profiles {

// The planes of the report (its plane pictures, one coverage value per picture pixel) as
// a 24-bit picture of the same size. Planes other than K, C, M and Y are left out: the
// printer models print those four inks. An empty bitmap when the report has no pictures.
platform::Bitmap renderPrintProof(const output::PrintFileReport& report, const PrinterModel& model);

// The radius, in picture pixels, of the box the coverage is averaged over: about eight
// raster pixels across, so that a screen's dots become the tone they print.
int proofNeighbourhood(int scale);

}  // namespace quendra::profiles
