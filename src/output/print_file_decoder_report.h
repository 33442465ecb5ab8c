#pragma once
// What `quendra decode` tells about a print file: the inks of its planes, ink
// coverage, a composite preview (inks on paper white) and one picture per plane,
// and the summary as text or JSON.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/print_file_decoder.h"
#include "platform/bitmap.h"

namespace quendra::output {

struct PlaneInk {
    int plane = 0;           // the engine's plane number (the transfer order may differ)
    std::string name;        // "K", "C", "M", "Y", "O", "G", "R", "B", "Lc", "Lm", "Mc", "Mm"
    std::uint8_t red = 0, green = 0, blue = 0;   // the ink's colour on paper at full coverage
};

// The inks of each transfer position for an ink set (0 ... 5), or an empty list when the
// ink set does not print that many planes.
std::vector<PlaneInk> planeInks(int inkSet, int planeCount);

struct InspectOptions {
    DecodeOptions decode;
    int inkSet = -1;             // -1: from the plane count and the rows
    bool pictures = true;        // make the composite and plane pictures
    int maxPreviewWidth = 2000;
    int maxPreviewHeight = 4000;
};

struct PrintFileReport {
    PrintFileLayout layout;
    int inkSet = 0;
    bool inkSetDetected = false;     // chosen from the rows (light inks never share a pixel with their dark ink)
    std::vector<PlaneInk> inks;      // per transfer position
    std::vector<double> coverage;    // per transfer position, per cent of the full drop count
    int scale = 1;                   // raster pixels per picture pixel along each axis
    platform::Bitmap composite;      // 24 bits per pixel
    std::vector<platform::Bitmap> planes;
};

// Parses, checks and unpacks a print file; throws DecodeError.
PrintFileReport inspectPrintFile(std::span<const std::uint8_t> file, const InspectOptions& options = {});

std::string summaryText(const PrintFileReport& report, const std::string& fileName);
std::string summaryJson(const PrintFileReport& report, const std::string& fileName);

}  // namespace quendra::output
