/*
 * Holds rendered previews, one per gamut-mapping record, and places, saves and reloads them. A
 * record becomes a window through add, with a picture from renderVariant, which borrows the shared
 * engine by switching its active record and putting the old one back. addCurrent, addOriginal and
 * addAll start from the engine's state, while load starts from a file and checks a section before
 * rendering it. The placing methods share cascadeOffset: add advances it, and tile, cascade and
 * clear reset it.
 */
#include "profiles/gma_windows/gma_window_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "profiles/gma_sections.h"

namespace quendra::profiles {

// A small window of a 150-pixel picture would be 75 wide and is raised to 100, so widths used by
// tile and snap are never below the minimum.
int GmaWindow::width() const {
    return std::max(kGmaWindowMinWidth, small ? picture.width() / 2 : picture.width());
}
int GmaWindow::height() const { return kGmaWindowTopPanel + (small ? picture.height() / 2 : picture.height()); }

std::optional<platform::Bitmap> renderVariant(colour::ColourEngine& engine, const colour::GmaRecord& record) {
    // A copy, not a reference: the switch below replaces engine.gma.active, and the old value is
    // needed afterwards.
    const colour::GmaRecord kept = engine.gma.active;
    // Built before the switch, so the old record comes back after a normal return and also when
    // the switch or the rendering throws.
    struct Restore {
        colour::ColourEngine& engine;
        const colour::GmaRecord& kept;
        ~Restore() {
            try {
                colour::setActiveGmaRecord(engine, kept);
            } catch (...) {
                // An exception leaving a destructor would end the program, so if the full switch
                // fails the record alone is put back.
                engine.gma.active = kept;
            }
        }
    } restore{engine, kept};
    colour::setActiveGmaRecord(engine, record);
    return colour::renderPreview(engine, 0, 0);
}

// The returned reference points into the vector, so it holds until windows are next added or
// removed.
GmaWindow& GmaWindowList::add(const colour::GmaRecord& record, platform::Bitmap picture, bool small) {
    GmaWindow w;
    w.record = record;
    w.caption = std::string(record.description.view());
    w.picture = std::move(picture);
    w.small = small;
    windows_.push_back(std::move(w));
    // Runs after the push, because updateHolder treats an empty list as a reset to 0. The first
    // window of an empty list therefore lands at 18, not at 0.
    updateHolder();
    windows_.back().x = windows_.back().y = cascadeOffset;
    return windows_.back();
}

GmaWindow& GmaWindowList::add(colour::ColourEngine& engine, const colour::GmaRecord& record, bool small) {
    std::optional<platform::Bitmap> picture = renderVariant(engine, record);
    // With no preview image the window is still added, with a default-constructed picture.
    return add(record, picture ? std::move(*picture) : platform::Bitmap{}, small);
}

GmaWindow& GmaWindowList::addCurrent(colour::ColourEngine& engine) {
    std::string description(engine.gma.active.description.view());
    // The old number is dropped first, so adding from the same record again does not pile up
    // suffixes: with 5 windows in the list, "Soft [2]" becomes "Soft [5]".
    if (const auto bracket = description.find(" ["); bracket != std::string::npos) description.resize(bracket);
    description += " [" + std::to_string(windows_.size()) + "]";
    if (description.size() > 40) description.resize(40);
    // Stored in the active record before add, which takes both the window's record and its caption
    // from there.
    engine.gma.active.description.assign(description);
    return add(engine, engine.gma.active, true);
}

GmaWindow& GmaWindowList::addOriginal(colour::ColourEngine& engine) {
    // The picture is rendered between these two palette calls, directly and not through
    // renderVariant, since no record is to be applied to it.
    colour::showPaletteUnmapped(engine);
    std::optional<platform::Bitmap> picture = colour::renderPreview(engine, 0, 0);
    colour::mapPalette(engine);
    colour::GmaRecord record = engine.gma.active;
    // A negative method is what original() tests, and so what makes pick refuse this window. The
    // other fields stay those of the active record.
    record.method = -1;
    GmaWindow& w = add(record, picture ? std::move(*picture) : platform::Bitmap{}, true);
    // Set after add, which fills the caption from the record's description.
    w.caption = "Original";
    return w;
}

void GmaWindowList::addAll(colour::ColourEngine& engine, const std::vector<colour::GmaRecord>& records) {
    for (const colour::GmaRecord& r : records) {
        // Not undone afterwards: addCurrent renames and renders whatever record is active, so the
        // switch has to come first.
        colour::setActiveGmaRecord(engine, r);
        addCurrent(engine);
        // add places the new window at 18, because the previous cascade reset the offset. This
        // call then moves it into the row of steps: 0, 50, 100 and so on.
        cascade();
    }
}

std::vector<colour::GmaRecord> GmaWindowList::visibleRecords() const {
    std::vector<colour::GmaRecord> out;
    for (const GmaWindow& w : windows_)
        if (w.visible) out.push_back(w.record);
    return out;
}

std::filesystem::path nextSampleListName(const std::filesystem::path& folder) {
    for (int k = 1;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "GMW%04d.GMW", k);
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a folder that does not
        // exist gives GMW0001.GMW. Nothing is created here: until the caller writes the file, a
        // second call returns the same name.
        if (!std::filesystem::exists(folder / name, ec)) return folder / name;
    }
}

void GmaWindowList::updateHolder() {
    if (windows_.empty()) {
        cascadeOffset = 0;
        return;
    }
    cascadeOffset += 18;
    // With a holder width of 640 the limit is 440: the offset climbs 18, 36 ... 432, and the next
    // step, 450, wraps to 0.
    if (cascadeOffset > holderWidth - 200) cascadeOffset = 0;
}

void GmaWindowList::clear() {
    while (!windows_.empty()) windows_.pop_back();
    // With the list now empty this resets the offset, so the next window starts the cascade
    // afresh.
    updateHolder();
}

void GmaWindowList::tile() {
    int x = 0, y = 0;
    for (GmaWindow& w : windows_) {
        // Hidden windows take no place in the rows and keep their old position.
        if (!w.visible) continue;
        // In a 640-pixel panel, windows 300 wide go to x = 0 and 300; the third would end at 900
        // and starts a new row.
        if (x + w.width() > panelWidth) {
            x = 0;
            y += w.height();
        }
        w.x = x;
        w.y = y;
        x += w.width();
    }
    cascadeOffset = 0;
}

void GmaWindowList::cascade() {
    int o = 0;
    for (GmaWindow& w : windows_) {
        if (!w.visible) continue;
        w.x = w.y = o;
        o += 50;
    }
    cascadeOffset = 0;
}

void GmaWindowList::setAllSmall(bool small) {
    for (GmaWindow& w : windows_) w.small = small;
    // The flag changes the result of width() and height(), so the old positions no longer fit.
    tile();
}

// Walks the other windows in list order and carries the adjusted x and y along, so a later window
// can move a position that an earlier one has set. An index out of range throws std::out_of_range.
// Example: next to a window covering x 0 to 320 and y 0 to 264, a drop at (324, 3) gives (320, 0),
// as both distances, 4 and 3, are below 6.
std::pair<int, int> GmaWindowList::snap(std::size_t index, int x, int y) const {
    const GmaWindow& moving = windows_.at(index);
    const int W = moving.width(), H = moving.height(), d = kSnapDistance;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Lines up equal edges, top with top or bottom with bottom, and likewise left and right. It
    // works on the current x and y, after a side has been attached.
    auto alignEdges = [&](int X1, int Y1, int X2, int Y2) {
        if (std::abs(y - Y1) < d)
            y = Y1;
        else if (std::abs(y + H - Y2) < d)
            y = Y2 - H;
        if (std::abs(x - X1) < d)
            x = X1;
        else if (std::abs(x + W - X2) < d)
            x = X2 - W;
    };
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        const GmaWindow& o = windows_[i];
        // The moving window is left out, or it would snap back to the place it is dragged from.
        if (i == index || !o.visible) continue;
        const int X1 = o.x, Y1 = o.y, X2 = o.x + o.width(), Y2 = o.y + o.height();
        // The position before this neighbour is frozen, so attaching to its side does not change
        // the outcome of the stacked test that follows.
        const int x0 = x, y0 = y;
        const bool sideBySide = y0 + H + d >= Y1 && y0 - d <= Y2;
        const bool stacked = x0 + W + d >= X1 && x0 + d <= X2;
        if (sideBySide) {
            if (std::abs(x0 - X2) < d)
                x = X2;
            else if (std::abs(x0 + W - X1) < d)
                x = X1 - W;
            alignEdges(X1, Y1, X2, Y2);
        }
        if (stacked) {
            if (std::abs(y0 + H - Y1) < d)
                y = Y1 - H;
            else if (std::abs(y0 - Y2) < d)
                y = Y2;
            alignEdges(X1, Y1, X2, Y2);
        }
    }
    return {x, y};
}

bool GmaWindowList::pick(std::size_t index) {
    const GmaWindow& w = windows_.at(index);
    if (w.original()) return false;
    // Set before the callback, which can thus already read the new caption. The callback gets a
    // reference into the list and must not use it after adding or removing windows. Without a
    // callback the result is still true.
    lastLoaded = w.caption;
    if (onPick) onPick(w);
    return true;
}

std::string GmaWindowList::text(std::string_view profileFileName) const {
    platform::IniFile ini;
    // Counts written windows, not list positions, so hidden ones leave no gap: of 4 windows with
    // the second hidden, GMW_0 to GMW_2 are written and COUNT is 3. load walks the numbers from 0
    // to COUNT - 1 and would report a gap as missing.
    int k = 0;
    for (const GmaWindow& w : windows_) {
        if (!w.visible) continue;
        colour::writeGmaRecord(ini, "GMW_" + std::to_string(k), w.record);
        ++k;
    }
    ini.writeString(kWindowListSection, "PROFILENAME", profileFileName);
    ini.writeInteger(kWindowListSection, "COUNT", k);
    return ini.text();
}

void GmaWindowList::save(const std::filesystem::path& file, std::string_view profileFileName) const {
    platform::writeFileAtomically(file, std::string_view(text(profileFileName)));
}

namespace {

platform::IniFile readListFile(const std::filesystem::path& file) {
    std::string bytes;
    if (!platform::readFile(file, bytes)) throw platform::FileError("Unable to read " + file.string());
    return platform::IniFile(bytes);
}

// COUNT, but never past the last "GMW_<k>" section the file holds: a garbage count costs nothing.
int sectionCount(const platform::IniFile& ini, std::vector<std::string>& skipped) {
    const int count = ini.readInteger(kWindowListSection, "COUNT", 0);
    // Stays -1 when no section qualifies, which makes the result 0. With GMW_0 to GMW_2 in the
    // file, a COUNT of 5000 gives 3 and a note in skipped, while a COUNT of 2 gives 2 and leaves
    // GMW_2 unread.
    int last = -1;
    for (const std::string& s : ini.sections())
        if (s.size() > 4 && platform::equalsIgnoreCase(std::string_view(s).substr(0, 4), "GMW_"))
            if (const auto k = platform::parseInt(std::string_view(s).substr(4)); k && *k >= 0 && *k < count)
                last = std::max(last, static_cast<int>(*k));
    if (count > last + 1)
        skipped.push_back("COUNT is " + std::to_string(count) + " but the last window section is GMW_" +
                          std::to_string(last));
    return std::min(count, last + 1);
}

// What a saved window always has: a section without one of these keys was cut short.
std::string missingKey(const platform::IniFile& ini, const std::string& section) {
    for (const char* key : {"DESC", "RI#", "M#", "GMA"})
        if (!ini.valueExists(section, key)) return key;
    for (int n = 0; n < colour::kHueAnchors; ++n)
        if (!ini.valueExists(section, "H#" + std::to_string(n))) return "H#" + std::to_string(n);
    return "";
}

// Why a section cannot give a window, or "" when it can.
std::string unsoundSection(const platform::IniFile& ini, const std::string& section) {
    if (!ini.sectionExists(section)) return section + ": missing";
    if (const std::string key = missingKey(ini, section); !key.empty()) return section + ": no " + key + " (cut short)";
    // A window shows the values it was saved with, or it is not shown at all.
    for (const GmaFinding& f : readGmaSection(ini, section).findings)
        if (f.kind == GmaFinding::Kind::NotANumber && f.key == "GMA") return section + ": " + describeFinding(f);
    return "";
}

}  // namespace

WindowListLoad GmaWindowList::load(const std::filesystem::path& file, colour::ColourEngine& engine,
                                   std::string_view rememberedProfileFileName) {
    const platform::IniFile ini = readListFile(file);
    WindowListLoad result;
    const std::string profileName = ini.readString(kWindowListSection, "PROFILENAME", "");
    // Decided before clear(), so a file without windows leaves the current list as it was. An
    // unreadable file has already thrown by then.
    if (ini.readInteger(kWindowListSection, "COUNT", 0) <= 0) {
        result.empty = true;
        return result;
    }
    result.fileProfile = profileName;
    result.differentProfile = !platform::equalsIgnoreCase(profileName, rememberedProfileFileName);
    const int count = sectionCount(ini, result.skipped);
    clear();
    const colour::GmaRecord kept = engine.gma.active;
    // The tone step is kept in the engine beside the active record, so it needs its own copy.
    const bool keptToneStep = engine.gma.toneStep;
    for (int k = 0; k < count; ++k) {
        const std::string section = "GMW_" + std::to_string(k);
        if (const std::string why = unsoundSection(ini, section); !why.empty()) {
            result.skipped.push_back(why);
            continue;
        }
        // Starts again from the record active before the load, so no value carries over from the
        // previous section.
        colour::GmaRecord record = kept;
        colour::readGmaRecord(engine, ini, section, record);
        add(engine, record, true);
        ++result.loaded;
    }
    // The record goes back first and the tone step second, so the saved tone step stands whatever
    // the switch does to it.
    colour::setActiveGmaRecord(engine, kept);
    engine.gma.toneStep = keptToneStep;
    tile();
    return result;
}

WindowListRecords readWindowListRecords(const std::filesystem::path& file) {
    const platform::IniFile ini = readListFile(file);
    WindowListRecords out;
    out.profileName = ini.readString(kWindowListSection, "PROFILENAME", "");
    // Uses the same count and section checks as load, so both accept the same sections. A COUNT of
    // 0 or less simply gives no records, as the loop does not run.
    const int count = sectionCount(ini, out.skipped);
    for (int k = 0; k < count; ++k) {
        const std::string section = "GMW_" + std::to_string(k);
        if (const std::string why = unsoundSection(ini, section); !why.empty()) {
            out.skipped.push_back(why);
            continue;
        }
        colour::GmaRecord record{};
        colour::readGmaRecord(ini, section, record);
        out.records.push_back(record);
    }
    return out;
}

}  // namespace quendra::profiles
