#pragma once
// The printer application as a host of the plug-in: everything it asks of the driver
// goes through the exports of quendra/plugin.h, in the host call order. The plug-in
// holds one settings record and one job for the whole process, so a job holds the
// plug-in from its first page to its end (PluginHost::hold).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "offer.h"
#include "quendra/plugin.h"

namespace quendra::printer_app {

// A failure of a job with the text its job-state-message shows.
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings record as the plug-in hands it out (Get_Plugin_Data). A host reads and
// sets the few fields it offers at their offsets in the stored little-endian record.
class SettingsRecord {
public:
    static constexpr std::size_t kRollWidthIndex = 28, kProfileName = 34, kIntent = 336 + 44,
                                 kDitherType = 1888, kXResolution = 1960, kYResolution = 1964, kInkSet = 1968,
                                 kDotMode = 1972, kPasses = 1976;

    std::int32_t get(std::size_t offset) const {
        std::uint32_t v = 0;
        for (std::size_t i = 4; i-- > 0;) v = (v << 8) | bytes_[offset + i];
        return static_cast<std::int32_t>(v);
    }
    void set(std::size_t offset, std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::string profileName() const {
        return std::string(reinterpret_cast<const char*>(bytes_.data() + kProfileName + 1), bytes_[kProfileName]);
    }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }

private:
    std::array<std::uint8_t, QUENDRA_SETTINGS_SIZE> bytes_{};
};

// The profiles a job may name: file stem (made keyword-safe, fileSafeName) -> file, from
// the profile directory and the Profiles folder of the host program directory.
// "none" stands for no profile (the driver's built-in colour data): an empty path.
using ProfileList = std::map<std::string, std::filesystem::path>;
inline constexpr std::string_view kNoProfile = "none";

// What the driver settings page edits.
struct StoredChoices {
    std::string profile;   // a name of the profile list
    int intent = 0, ditherType = 0, inkSet = 0, passes = 4;
};

// One page printed as one job of the plug-in: Prepare_PrintJob ... Finalize_PrintJob.
struct PageRequest {
    SettingsRecord record;                // the record the job starts from
    JobChoices choices;
    std::optional<PrintMode> mode;        // print-quality asked by the job
    int sourceWidth = 0, sourceHeight = 0; // raster pixels
    int rasterDpiX = 0, rasterDpiY = 0;
    int printedDpiX = 0, printedDpiY = 0;
    bool gray = false;                    // one sample a pixel, else R, G, B
    std::filesystem::path outputFile;     // where the plug-in writes the print file
    std::string title;
};

class PageJob {
public:
    // Sets the record and the job's fields, prepares and opens the job, starts the
    // document and its page. JobError when the driver refuses.
    explicit PageJob(const PageRequest& request);
    ~PageJob();
    PageJob(const PageJob&) = delete;
    PageJob& operator=(const PageJob&) = delete;

    // The next raster line (sourceWidth pixels). JobError on a print error.
    void line(const std::uint8_t* pixels);
    // Ends the document: with its page when `whole`, else (cancelled) straight to the
    // trailer. Returns false when the driver reported an error at any point.
    bool finish(bool whole);

    int outputWidth() const { return outWidth_; }
    int outputHeight() const { return outHeight_; }
    int rowsPrinted() const { return nextOut_; }
    std::size_t lineBytes() const { return static_cast<std::size_t>(q_.sourceWidth) * (q_.gray ? 1 : 3); }

private:
    int sourceFor(int outputRow) const;

    PageRequest q_;
    int outWidth_ = 0, outHeight_ = 0;
    int nextSource_ = 0, nextOut_ = 0;
    bool open_ = false, finished_ = false, error_ = false;
    std::vector<std::uint8_t> rows_[4];
};

class PluginHost {
public:
    // Initialize_Plugin on first use.
    static PluginHost& instance();

    // Held by a job from its start to its end; the settings page takes it too.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
    // The same when no job holds it now (owns_lock() tells).
    std::unique_lock<std::mutex> tryHold() { return std::unique_lock<std::mutex>(mutex_, std::try_to_lock); }

    // The stored record (as the store held it at start, and as the settings page saved it).
    SettingsRecord record(const std::unique_lock<std::mutex>& held) const;
    ProfileList profiles(const std::unique_lock<std::mutex>& held) const;
    // The record's values as the printer's defaults.
    VendorDefaults defaults(const std::unique_lock<std::mutex>& held) const;
    StoredChoices stored(const std::unique_lock<std::mutex>& held) const;
    // The width of the loaded roll in millimetres (Query_Printer on the stored record).
    double rollWidthMm(const std::unique_lock<std::mutex>& held) const;

    // Applies the choices to the stored record and writes it to the settings store;
    // JobError with the reason when a value is refused or the store cannot be written.
    void store(const std::unique_lock<std::mutex>& held, const StoredChoices& choices);

private:
    PluginHost();
    mutable std::mutex mutex_;
    SettingsRecord record_;
};

// Makes the plug-in's record `base` current and applies a job's (or the settings
// page's) choices through the exports: profile (data kind 10 and its default GMA),
// rendering intent (kind 21), screening, ink set.
void applyChoices(const SettingsRecord& base, const JobChoices& choices, const ProfileList& profiles);

}  // namespace quendra::printer_app
