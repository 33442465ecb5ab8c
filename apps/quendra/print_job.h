#pragma once
// quendra print: a picture file printed as one job, driven through the plug-in's
// exports in the order a host uses them.

#include <cstdint>
#include <optional>
#include <string>

namespace quendra::cli {

struct PrintRequest {
    std::string image;                  // the picture file
    std::string outputFile;             // -o: print into this file ("" = as the settings say)
    std::string printer;                // --printer: name or index of the printer list
    std::string profile;                // --profile: file, or name in the profile folders
    std::optional<int> intent;          // rendering intent (data kind 21)
    std::optional<int> dpiX, dpiY;      // printer resolution
    std::optional<double> widthMm;      // printed width; the height keeps the aspect ratio
    std::optional<int> dither, noise, inkSet, passes;
    bool noGma = false;                 // gamut mapping off for this job
    bool yes = false;                   // confirmations are answered Yes
    bool noWindow = false;              // the status as the terminal line, never a window
};

// "300" or "300x150" (also "300X150"); nullopt for anything else.
std::optional<std::pair<int, int>> parseDpi(const std::string& text);

// The printed size in printer pixels: from --width when given, else from the picture's
// own resolution, else one picture pixel per printer pixel across (square pixels).
// 0 x 0 for a picture or printer resolution without pixels.
struct OutputSize {
    std::int32_t width = 0, height = 0;
};
OutputSize outputSize(int pictureWidth, int pictureHeight, double pictureDpiX, double pictureDpiY, int printerDpiX,
                      int printerDpiY, std::optional<double> widthMm);

// Runs the job; returns the exit status (0 printed, 1 failed or aborted, 2 bad input).
int printPicture(const PrintRequest& request);

}  // namespace quendra::cli
