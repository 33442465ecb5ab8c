#pragma once
// The program-wide list of GMA windows: each shows the preview image rendered with one
// gamut-mapping variant. The holder arranges them (tile, cascade, small or large, snap
// while dragging), saves them to a window-list file (.gmw) and loads them again, and
// hands a clicked window's record to whoever opened it (the GMA preview loads it).
//
// Window-list file (INI): sections "GMW_0" ... "GMW_<n-1>" with the keys of a GMA
// record, and section "GMA WINDOWS" with PROFILENAME (the remembered profile's file
// name) and COUNT.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/gma_record.h"
#include "platform/bitmap.h"

namespace quendra::colour {
struct ColourEngine;
}

namespace quendra::profiles {

inline constexpr int kGmaWindowTopPanel = 24;   // the toggle and the "Edit" button
inline constexpr int kGmaWindowMinWidth = 100;  // the toggle, the caption and "Edit"
inline constexpr int kSnapDistance = 6;
inline constexpr std::string_view kWindowListSection = "GMA WINDOWS";

struct GmaWindow {
    colour::GmaRecord record{};
    std::string caption;            // the record's DESC
    platform::Bitmap picture;       // the preview with the record, natural size
    bool small = false;
    bool visible = true;
    int x = 0, y = 0;               // in the holder's panel

    // The window's size: the picture (halved when small) below the top panel, at least
    // as wide as the top panel's buttons.
    int width() const;
    int height() const;
    // The window of the unmapped source image: never loaded into the preview.
    bool original() const { return record.method < 0; }
};

// The preview image rendered at its source size with the record; the engine's active
// record is put back afterwards. None while there is no preview image.
std::optional<platform::Bitmap> renderVariant(colour::ColourEngine& engine, const colour::GmaRecord& record);

struct WindowListLoad {
    int loaded = 0;
    bool empty = false;                 // "This file does not contain any GMA Windows"
    std::string fileProfile;            // the file's PROFILENAME
    bool differentProfile = false;      // it differs from the remembered profile's file name
    std::vector<std::string> skipped;   // "GMW_3: ..." for every section that could not be read
};

class GmaWindowList {
public:
    using Pick = std::function<void(const GmaWindow&)>;

    std::vector<GmaWindow>& windows() { return windows_; }
    const std::vector<GmaWindow>& windows() const { return windows_; }
    std::size_t size() const { return windows_.size(); }

    int holderWidth = 640;      // the holder window's width (cascade offset wrap)
    int panelWidth = 640;       // its client panel's width (tile rows)
    int cascadeOffset = 0;      // where the next added window goes
    std::string lastLoaded;     // caption of the window last handed to the preview
    Pick onPick;                // a click on a window that is not the original

    // Adds a window with the record and its picture; then the holder is updated and the
    // window placed at (cascade offset, cascade offset).
    GmaWindow& add(const colour::GmaRecord& record, platform::Bitmap picture, bool small = false);
    // The same with the preview rendered with the record.
    GmaWindow& add(colour::ColourEngine& engine, const colour::GmaRecord& record, bool small = false);

    // The GMA preview's commands that create windows.
    // "Add": a window of the active record; its description (and the active record's) becomes
    // the part before " [" + " [" + the number of windows before it + "]", cut to 40 characters.
    GmaWindow& addCurrent(colour::ColourEngine& engine);
    // "Original": the unmapped source image (method -1, caption "Original"); the palette is
    // mapped again afterwards.
    GmaWindow& addOriginal(colour::ColourEngine& engine);
    // "Add All": each record made active and added as "Add" adds it, then cascaded; the
    // active record is the last one afterwards, as after choosing it in the preview.
    void addAll(colour::ColourEngine& engine, const std::vector<colour::GmaRecord>& records);
    // The records of the visible windows in list order (the sample sheet's variants).
    std::vector<colour::GmaRecord> visibleRecords() const;

    // Cascade offset and status: + 18 per added window, 0 past holder width - 200, 0 when empty.
    void updateHolder();
    std::string itemsText() const { return "Items: " + std::to_string(windows_.size()); }
    // Destroys every window, last first.
    void clear();

    void tile();
    void cascade();
    // Every window small (or large), then tile.
    void setAllSmall(bool small);
    // Where window `index` lands when dragged to (x, y): snapped to the other visible windows.
    std::pair<int, int> snap(std::size_t index, int x, int y) const;
    // A click on window `index`: false (nothing handed over) for the original's window.
    bool pick(std::size_t index);

    // The file's text: every visible window in list order.
    std::string text(std::string_view profileFileName) const;
    // Writes it atomically; throws platform::FileError.
    void save(const std::filesystem::path& file, std::string_view profileFileName) const;
    // Replaces the windows with the file's (all of them small, then tiled), rendering each
    // with the engine; the engine's active record is kept. A missing file throws
    // platform::FileError; sections that cannot be read are skipped and named.
    WindowListLoad load(const std::filesystem::path& file, colour::ColourEngine& engine,
                        std::string_view rememberedProfileFileName);

private:
    std::vector<GmaWindow> windows_;
};

// The first of folder/GMW0001.GMW, GMW0002.GMW, ... that does not exist (sample lists).
std::filesystem::path nextSampleListName(const std::filesystem::path& folder);

// The records of a window-list file without rendering them (the sample sheet's variants).
struct WindowListRecords {
    std::string profileName;
    std::vector<colour::GmaRecord> records;
    std::vector<std::string> skipped;
};
WindowListRecords readWindowListRecords(const std::filesystem::path& file);

}  // namespace quendra::profiles

namespace quendra::profiles {
// The GMA preview window's print callback: kind 2 prints an L*a*b* byte picture as a job
// at (x, y) pixels per inch.
using PrintCallback = std::function<void(int kind, const platform::Bitmap& picture, int x, int y)>;
inline constexpr std::string_view kWindowListFilter = "Gamut Mapping Windows (*.gmw)";
}  // namespace quendra::profiles
