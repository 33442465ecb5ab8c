/*
 * Drives the driver plug-in, which works on one current settings record shared by all the code
 * here. applyChoices loads a base record into the plug-in and changes it there; a PageJob then
 * prints with whatever record is current, so the choices must be applied before it is built. It
 * takes the page one source row at a time through line, and finish closes it. PluginHost keeps its
 * own copy of the stored record, answers questions from it and replaces it only once new settings
 * have been written.
 */
#include "plugin_host.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quendra::printer_app {

namespace fs = std::filesystem;

namespace {

// The plug-in's string form: a length byte, then the text, in 256 bytes padded with zeros. "300"
// becomes 3, '3', '0', '0'; text beyond 255 bytes is cut, as the length byte can count no further.
std::vector<std::uint8_t> shortString(std::string_view text) {
    std::vector<std::uint8_t> s(256);
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    s[0] = static_cast<std::uint8_t>(n);
    std::memcpy(s.data() + 1, text.data(), n);
    return s;
}

std::string readShort(const std::uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Numbers go through here as text too. A refusal becomes a JobError, so a caller never goes on
// with a value that was not taken.
void setKind(std::int32_t kind, std::string_view value, const char* what) {
    const auto text = shortString(value);
    if (!Set_Plugin_Datatype(kind, text.data())) throw JobError(std::string("the driver refused ") + what);
}

// Reads the record the plug-in works with now, which may differ from PluginHost's stored copy.
SettingsRecord currentRecord() {
    SettingsRecord r;
    Get_Plugin_Data(r.data());
    return r;
}

// The host program directory, where the plug-in finds its Profiles folder.
fs::path hostProgramDirectory() {
    if (const char* home = std::getenv("QUENDRA_HOME"); home && *home) return fs::path(home);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// A missing or unreadable folder adds nothing and raises no error. Profiles are listed by
// file-safe stem, so "My Paper.icc" appears as "My_Paper".
void addProfiles(ProfileList& list, const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".icc" && fs::is_regular_file(p, ec)) list.emplace(fileSafeName(p.stem().string()), p);
    }
}

// The profile list's name of a record's profile; an empty one is "none".
std::string profileStem(const std::string& profileName) {
    // Made the same way as the names in addProfiles, so that a path in a record can be compared
    // with a name in the list.
    return profileName.empty() ? std::string(kNoProfile) : fileSafeName(fs::path(profileName).stem().string());
}

}  // namespace

// ---- Choices -----------------------------------------------------------------------

void applyChoices(const SettingsRecord& base, const JobChoices& choices, const ProfileList& profiles) {
    Set_Plugin_Data(base.data(), QUENDRA_SETTINGS_SIZE);
    // An empty choice keeps the profile of the base record.
    const bool sameProfile = choices.profile.empty() || profileStem(base.profileName()) == choices.profile;
    if (!sameProfile) {
        const auto it = profiles.find(choices.profile);
        if (it == profiles.end()) throw JobError("no profile \"" + choices.profile + "\"");
        // For "none" the path is empty: the profile name is cleared and no default GMA is chosen.
        setKind(QUENDRA_KIND_PROFILE_NAME, it->second.string(), "the profile");
        if (!it->second.empty()) Choose_Plugin_Data(QUENDRA_SELECT_DEFAULT_GMA);
    }
    // A tuned record of the stored profile stays as it is unless another intent is asked.
    if (!sameProfile || base.get(SettingsRecord::kIntent) != choices.intent) {
        Plugin_Load_Profile();
        setKind(QUENDRA_KIND_RENDERING_INTENT, std::to_string(choices.intent), "the rendering intent");
    }
    // Read back instead of reusing `base`, which lacks the profile and intent set above; writing
    // it again would undo them.
    SettingsRecord r = currentRecord();
    r.set(SettingsRecord::kDitherType, choices.ditherType);
    r.set(SettingsRecord::kInkSet, choices.inkSet);
    Set_Plugin_Data(r.data(), QUENDRA_SETTINGS_SIZE);
}

// ---- PageJob -----------------------------------------------------------------------

PageJob::PageJob(const PageRequest& request) : q_(request) {
    // The raster resolutions divide below, so zero must be turned away first. Nothing in the
    // plug-in has been touched yet.
    if (q_.sourceWidth <= 0 || q_.sourceHeight <= 0 || q_.rasterDpiX <= 0 || q_.rasterDpiY <= 0 ||
        q_.printedDpiX <= 0 || q_.printedDpiY <= 0)
        throw JobError("the page has no pixels or no resolution");
    // Worked out in double so the product cannot overflow, then held to at least one pixel: 1000
    // pixels from 150 to 300 dpi give 2000, and 1 pixel from 300 to 100 dpi still gives 1.
    const auto scaled = [](int pixels, int to, int from) {
        const double v = std::round(double(pixels) * to / from);
        return static_cast<int>(std::clamp(v, 1.0, double(std::numeric_limits<std::int32_t>::max())));
    };
    outWidth_ = scaled(q_.sourceWidth, q_.printedDpiX, q_.rasterDpiX);
    outHeight_ = scaled(q_.sourceHeight, q_.printedDpiY, q_.rasterDpiY);

    SettingsRecord r = currentRecord();
    // Only passes and dot mode come from the mode; the resolution comes from the request. This
    // whole-record write stays ahead of the setKind calls, since `r` is a snapshot without their
    // values.
    if (q_.mode) {
        r.set(SettingsRecord::kPasses, q_.mode->passes);
        r.set(SettingsRecord::kDotMode, q_.mode->dotMode);
        Set_Plugin_Data(r.data(), QUENDRA_SETTINGS_SIZE);
    }
    setKind(QUENDRA_KIND_X_RESOLUTION, std::to_string(q_.printedDpiX), "the horizontal resolution");
    setKind(QUENDRA_KIND_Y_RESOLUTION, std::to_string(q_.printedDpiY), "the vertical resolution");
    setKind(QUENDRA_KIND_OUTPUT_FILE, q_.outputFile.string(), "the print file");
    Plugin_Load_Profile();

    RenderSettings job{};
    Get_Plugin_Settings(&job);
    const auto title = shortString(q_.title);
    // A result other than zero means failure. A constructor that throws gets no destructor call,
    // so this branch and the next undo their steps themselves.
    if (Prepare_PrintJob(q_.sourceWidth, q_.sourceHeight, outWidth_, outHeight_, QUENDRA_COLOUR_MODE_RGB,
                         title.data())) {
        Finalize_PrintJob();
        throw JobError("the driver could not prepare the page (" + std::to_string(outWidth_) + " x " +
                       std::to_string(outHeight_) + " printer pixels)");
    }
    if (Plugin_OpenPrinter() != 0) {
        Plugin_ClosePrinter();
        Finalize_PrintJob();
        throw JobError("the driver could not open the print file");
    }
    // From here finish does the closing. A failed StartDoc does not throw: it sets error_, which
    // makes line do nothing and finish return false.
    open_ = true;
    error_ = Plugin_StartDoc(title.data()) != 0;
    Plugin_StartPage(1);
    for (auto& row : rows_) row.assign(static_cast<std::size_t>(q_.sourceWidth) + 8, 0);
}

PageJob::~PageJob() {
    // Closes a page abandoned halfway, for example after line threw, without ending it as a whole
    // page.
    if (open_ && !finished_) finish(false);
}

int PageJob::sourceFor(int r) const {
    // Spreads the printed rows over the source so that first meets first and last meets last. With
    // 3 source rows and 6 printed ones, rows 0 to 5 take source rows 0, 0, 0, 1, 1, 2. The product
    // needs 64 bits on large pages.
    return outHeight_ > 1 ? static_cast<int>(std::int64_t{q_.sourceHeight - 1} * r / (outHeight_ - 1)) : 0;
}

// Rows must come in order from the top, as they are counted here and carry no number. One call
// prints as many rows as map to it: several when enlarging, perhaps none when reducing.
void PageJob::line(const std::uint8_t* pixels) {
    if (finished_ || error_) return;
    const int y = nextSource_++;
    bool handedOver = false;
    while (nextOut_ < outHeight_ && sourceFor(nextOut_) == y) {
        // The row is converted and handed over once, however often it is repeated, and not at all
        // if no printed row uses it.
        if (!handedOver) {
            // Colour mode 1 takes blue, green and red rows.
            std::uint8_t* b = rows_[0].data();
            std::uint8_t* g = rows_[1].data();
            std::uint8_t* r = rows_[2].data();
            const int w = q_.sourceWidth;
            if (q_.gray) {
                std::memcpy(b, pixels, static_cast<std::size_t>(w));
                std::memcpy(g, pixels, static_cast<std::size_t>(w));
                std::memcpy(r, pixels, static_cast<std::size_t>(w));
            } else {
                for (int x = 0; x < w; ++x, pixels += 3) r[x] = pixels[0], g[x] = pixels[1], b[x] = pixels[2];
            }
            // Row number -1 hands over the source row; the calls below ask for printed rows. A
            // failure here is thrown by the next test, which then skips its own call.
            if (Plugin_PrintRow(b, g, r, rows_[3].data(), w, outWidth_, -1)) error_ = true;
            handedOver = true;
        }
        if (error_ || Plugin_PrintRow(rows_[0].data(), rows_[1].data(), rows_[2].data(), rows_[3].data(),
                                      q_.sourceWidth, outWidth_, nextOut_)) {
            error_ = true;
            throw JobError("Print Error Detected!");
        }
        ++nextOut_;
        // nextOut_ has already moved on, so the message counts rows from one.
        if (Plugin_Status() == 1) {
            error_ = true;
            throw JobError("the driver stopped the page after row " + std::to_string(nextOut_));
        }
    }
}

bool PageJob::finish(bool whole) {
    // A second call only repeats the result, so the plug-in is not closed twice.
    if (finished_) return !error_;
    finished_ = true;
    // The page is ended only when every printed row went out.
    if (whole && !error_ && nextOut_ == outHeight_) Plugin_EndPage();
    Plugin_EndDoc();
    Plugin_ClosePrinter();
    // The document's end can fail where every row went out (the print file not put in place).
    if (Quendra_Job_Error()) error_ = true;
    Finalize_PrintJob();
    open_ = false;
    std::error_code ec;
    // A missing or empty print file counts as a failure even if the plug-in reported none.
    const auto size = fs::file_size(q_.outputFile, ec);
    if (ec || size == 0) error_ = true;
    return !error_;
}

// ---- PluginHost --------------------------------------------------------------------

PluginHost& PluginHost::instance() {
    static PluginHost host;
    return host;
}

PluginHost::PluginHost() {
    // Must come before the record is read, which becomes the stored copy.
    Initialize_Plugin();
    Get_Plugin_Data(record_.data());
}

SettingsRecord PluginHost::record(const std::unique_lock<std::mutex>&) const { return record_; }

ProfileList PluginHost::profiles(const std::unique_lock<std::mutex>&) const {
    ProfileList list;
    std::uint8_t dir[256];
    Quendra_Get_Path("ProfileDir", dir);
    addProfiles(list, fs::path(readShort(dir)));
    addProfiles(list, hostProgramDirectory() / "Profiles");
    // The empty path is what makes applyChoices clear the profile name.
    list.emplace(std::string(kNoProfile), fs::path());
    // The stored profile is always one of them, wherever it lies.
    const std::string stored = record_.profileName();
    if (!stored.empty() && !list.count(profileStem(stored))) list.emplace(profileStem(stored), fs::path(stored));
    return list;
}

VendorDefaults PluginHost::defaults(const std::unique_lock<std::mutex>&) const {
    VendorDefaults d;
    d.profile = profileStem(record_.profileName());
    d.intent = std::string(keywordAt(kIntentKeywords, record_.get(SettingsRecord::kIntent)));
    d.dither = std::string(keywordAt(kDitherKeywords, record_.get(SettingsRecord::kDitherType)));
    d.inkSet = std::string(keywordAt(kInkSetKeywords, record_.get(SettingsRecord::kInkSet)));
    // Values outside what is offered show as the first one offered.
    if (d.intent.empty()) d.intent = std::string(kIntentKeywords[0]);
    if (d.dither.empty()) d.dither = std::string(kDitherKeywords[0]);
    if (d.inkSet.empty()) d.inkSet = std::string(kInkSetKeywords[0]);
    return d;
}

// Gives the indices as recorded, where defaults replaces those outside the tables.
StoredChoices PluginHost::stored(const std::unique_lock<std::mutex>&) const {
    StoredChoices c;
    c.profile = profileStem(record_.profileName());
    c.intent = record_.get(SettingsRecord::kIntent);
    c.ditherType = record_.get(SettingsRecord::kDitherType);
    c.inkSet = record_.get(SettingsRecord::kInkSet);
    c.passes = record_.get(SettingsRecord::kPasses);
    return c;
}

double PluginHost::rollWidthMm(const std::unique_lock<std::mutex>&) const {
    // The query should see the stored settings, not those of the last job. This replaces the
    // plug-in's current record, so a call between applyChoices and a PageJob would lose the job's
    // choices.
    Set_Plugin_Data(record_.data(), QUENDRA_SETTINGS_SIZE);
    PrinterInfo info{};
    Query_Printer(&info);
    return info.MediaWidth;
}

void PluginHost::store(const std::unique_lock<std::mutex>& held, const StoredChoices& choices) {
    JobChoices jc;
    jc.profile = choices.profile;
    jc.intent = choices.intent;
    jc.ditherType = choices.ditherType;
    jc.inkSet = choices.inkSet;
    applyChoices(record_, jc, profiles(held));
    // The passes are not part of JobChoices, so they are added to the record applyChoices left.
    SettingsRecord r = currentRecord();
    r.set(SettingsRecord::kPasses, choices.passes);
    Set_Plugin_Data(r.data(), QUENDRA_SETTINGS_SIZE);
    if (!Quendra_Settings_Store()) {
        // Puts the old record back in the plug-in; record_ has not changed yet, so both agree
        // again.
        Set_Plugin_Data(record_.data(), QUENDRA_SETTINGS_SIZE);
        throw JobError("the settings could not be written to the settings store");
    }
    record_ = currentRecord();
}

}  // namespace quendra::printer_app
