#pragma once
// quendra print: a picture file printed as one job, driven through the plug-in's
// exports in the order a host uses them.

#include <cstdint>
#include <filesystem>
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
    std::string spots;                  // --spots: a colour chart's spot colour list for this job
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

// A data kind of the plug-in's record set for this run (Set_Plugin_Datatype); refused is a
// CommandError of status 2.
void setDataKind(std::int32_t kind, const std::string& value, const char* what);
// The profile loaded into the plug-in's record as current, for this run only (not saved).
void loadProfileForJob(const std::filesystem::path& profile);
// "Replace FILE?" when the file is there, answered Yes by yes; true when it may be written.
bool confirmReplace(const std::filesystem::path& file, bool yes);

// Runs the job; returns the exit status (0 printed, 1 failed or aborted, 2 bad input).
int printPicture(const PrintRequest& request);

}  // namespace quendra::cli
