/*
 * Moves a monitor record between its INI section, single values by key, and the colour engine. The
 * key table drives lookup, reading, writing and the finite-number check, so a new number is added
 * in one place for these. Loading, storing and applying first ask monitorRecordProblem, and a
 * refused record gives the defaults, an exception or an unchanged engine. Start-up ties these
 * together and leaves the engine a callback that applies the record again. The gamma-match
 * functions at the end stand apart and use no record.
 */
#include "plugin/monitor_settings.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "colour/color_conversions.h"
#include "platform/atomic_file.h"
#include "platform/text.h"

namespace quendra::plugin {

namespace {

using colour::Xyz;

double length(const Xyz& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

// The colours are the columns of a 3x3 matrix, expanded along its X row. The result is 0 when one
// colour is a mix of the other two; its sign depends on their order, so the caller takes the
// absolute value.
double determinant(const Xyz& r, const Xyz& g, const Xyz& b) {
    return r.X * (g.Y * b.Z - g.Z * b.Y) - g.X * (r.Y * b.Z - r.Z * b.Y) + b.X * (r.Y * g.Z - r.Z * g.Y);
}

}  // namespace

const std::vector<MonitorKey>& monitorKeys() {
    using R = MonitorRecord;
    // A row names a double, or an Xyz with a component. A row with neither pointer is taken for
    // the palette level by the functions below, so another such row would read and write
    // paletteLevel too.
    static const std::vector<MonitorKey> keys{
        {"RX", nullptr, &R::red, 0},   {"RY", nullptr, &R::red, 1},   {"RZ", nullptr, &R::red, 2},
        {"RG", &R::redGamma},
        {"GX", nullptr, &R::green, 0}, {"GY", nullptr, &R::green, 1}, {"GZ", nullptr, &R::green, 2},
        {"GG", &R::greenGamma},
        {"BX", nullptr, &R::blue, 0},  {"BY", nullptr, &R::blue, 1},  {"BZ", nullptr, &R::blue, 2},
        {"BG", &R::blueGamma},
        {"WX", nullptr, &R::white, 0}, {"WY", nullptr, &R::white, 1}, {"WZ", nullptr, &R::white, 2},
        {"FX", nullptr, &R::flare, 0}, {"FY", nullptr, &R::flare, 1}, {"FZ", nullptr, &R::flare, 2},
        {"FB", &R::fieldBrightness},   {"FR", &R::flareRatio},
        {"PALETTELEVEL"},
    };
    return keys;
}

namespace {

const MonitorKey* findKey(std::string_view key) {
    for (const MonitorKey& k : monitorKeys())
        if (platform::equalsIgnoreCase(k.key, key)) return &k;
    return nullptr;
}

double& component(Xyz& v, int i) { return i == 0 ? v.X : i == 1 ? v.Y : v.Z; }

// Null is no error here: it tells the caller to use paletteLevel, which is an integer and has no
// double to point at.
double* numberOf(MonitorRecord& r, const MonitorKey& k) {
    if (k.number) return &(r.*k.number);
    if (k.xyz) return &component(r.*k.xyz, k.component);
    return nullptr;
}

}  // namespace

std::optional<double> monitorValue(const MonitorRecord& r, std::string_view key) {
    const MonitorKey* k = findKey(key);
    if (!k) return std::nullopt;
    // numberOf needs a record it may change, so a const record is looked up through a copy.
    MonitorRecord copy = r;
    if (double* n = numberOf(copy, *k)) return *n;
    return static_cast<double>(r.paletteLevel);
}

bool setMonitorValue(MonitorRecord& r, std::string_view key, double value) {
    const MonitorKey* k = findKey(key);
    if (!k) return false;
    // Doubles are stored unchecked, even NaN, and are judged later by monitorRecordProblem. The
    // palette level is clamped at once: 2500 becomes 2000.
    if (double* n = numberOf(r, *k)) *n = value;
    else r.paletteLevel = clampPaletteLevel(value);
    return true;
}

std::string monitorSection(int index) { return "MON_" + std::to_string(index); }

void readMonitorRecord(const platform::IniFile& ini, std::string_view section, MonitorRecord& r) {
    r.description = ini.readString(section, "DESC", r.description).substr(0, kMonitorDescriptionLength);
    // The palette level is taken as it stands in the file; loadCurrentMonitor clamps it
    // afterwards.
    for (const MonitorKey& k : monitorKeys()) {
        if (double* n = numberOf(r, k)) *n = ini.readFloat(section, k.key, *n);
        else r.paletteLevel = ini.readInteger(section, k.key, r.paletteLevel);
    }
}

void writeMonitorRecord(platform::IniFile& ini, std::string_view section, const MonitorRecord& r) {
    ini.writeString(section, "DESC", r.description);
    MonitorRecord copy = r;
    for (const MonitorKey& k : monitorKeys()) {
        if (const double* n = numberOf(copy, k)) ini.writeString(section, k.key, platform::floatToStr(*n));
        else ini.writeInteger(section, k.key, r.paletteLevel);
    }
}

std::optional<std::string> monitorRecordProblem(const MonitorRecord& r) {
    MonitorRecord copy = r;
    // This has to come first: comparisons with NaN are false, so a NaN gamma would pass the "<=
    // 0.0" tests below.
    for (const MonitorKey& k : monitorKeys())
        if (const double* n = numberOf(copy, k); n && !std::isfinite(*n))
            return "The monitor value " + std::string(k.key) + " is not a number";
    // The determinant grows with the length of each primary, so it is compared with their product
    // and the test does not depend on the units. The default primaries give about 0.207 against a
    // scale of about 0.364, far above the limit.
    const double scale = length(r.red) * length(r.green) * length(r.blue);
    if (scale == 0.0 || std::abs(determinant(r.red, r.green, r.blue)) <= 1e-9 * scale)
        return "The monitor's primaries lie on one line (or one of them is zero): they give no colour space";
    if (r.white.X <= 0.0 || r.white.Y <= 0.0 || r.white.Z <= 0.0)
        return "The monitor's reference white must be above zero in X, Y and Z";
    if (r.redGamma <= 0.0 || r.greenGamma <= 0.0 || r.blueGamma <= 0.0)
        return "The monitor's gammas must be above zero";
    if (r.fieldBrightness <= 0.0) return "The monitor's field brightness must be above zero";
    // Zero passes here, unlike in the checks above. The flare colour is tested only for being
    // finite.
    if (r.flareRatio < 0.0) return "The monitor's flare ratio must not be negative";
    return std::nullopt;
}

int clampPaletteLevel(double level) {
    // NaN and both infinities give the minimum, so plus infinity becomes 500 and not 2000.
    if (!std::isfinite(level)) return kMinPaletteLevel;
    // The clamp works on doubles before the cast, since a value outside the range of int must not
    // be converted.
    return static_cast<int>(std::clamp(std::nearbyint(level), double(kMinPaletteLevel), double(kMaxPaletteLevel)));
}

void applyMonitorRecord(colour::ColourEngine& engine, const MonitorRecord& r) {
    // The preview's palette level also stays as it was.
    if (monitorRecordProblem(r)) return;
    colour::CalibratedMonitor m;
    m.red = r.red;
    m.green = r.green;
    m.blue = r.blue;
    m.gamma = {r.redGamma, r.greenGamma, r.blueGamma};
    m.adoptedWhite = r.white;
    m.flareWhite = r.flare;
    m.La = r.fieldBrightness;
    m.flareFraction = r.flareRatio;
    colour::setCalibratedMonitor(engine.conversions, m);
    engine.preview.paletteLevel = clampPaletteLevel(r.paletteLevel);
}

std::vector<MonitorSetup> monitorSetups(const platform::IniFile& ini) {
    std::vector<MonitorSetup> setups;
    for (int k = 0; k < kMonitorSections; ++k) {
        const std::string section = monitorSection(k);
        std::string description = ini.readString(section, "DESC", "");
        // A section without a description is skipped, so a position in the list is not a section
        // number: with only [MON_0] and [MON_3] described, the second entry has section 3.
        if (!description.empty())
            setups.push_back({k, description.substr(0, kMonitorDescriptionLength)});
    }
    return setups;
}

LoadedMonitor loadCurrentMonitor(const std::filesystem::path& file) {
    LoadedMonitor loaded;
    MonitorRecord read;
    readMonitorRecord(platform::IniFile::load(file), monitorSection(0), read);
    read.paletteLevel = clampPaletteLevel(read.paletteLevel);
    loaded.problem = monitorRecordProblem(read);
    // One bad value drops the whole section, its description included, because mixing it with
    // defaults would give a monitor nobody described.
    if (!loaded.problem) loaded.record = read;
    return loaded;
}

void storeMonitorRecord(const std::filesystem::path& file, std::string_view section, const MonitorRecord& r) {
    if (const auto problem = monitorRecordProblem(r)) throw std::invalid_argument(*problem);
    // A file that is there but cannot be read would be replaced by this one section.
    std::string text;
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !platform::readFile(file, text))
        throw platform::FileError("Cannot read " + file.string() + ": it is left as it was");
    platform::IniFile ini(text);
    writeMonitorRecord(ini, section, r);
    ini.saveAs(file);
}

namespace {

platform::Bitmap patch(int channel, int width, int height, bool striped, int level) {
    if (width < 1 || height < 1) return {};
    platform::Bitmap b(width, height, 24);
    // Channel 0 gives offset 2 and channel 2 gives offset 0; a channel outside 0 ... 2 counts as
    // the nearest one.
    const int byte = 2 - std::clamp(channel, 0, 2);   // pixels are blue, green, red
    for (int y = 0; y < height; ++y) {
        const int value = striped ? (y % 2 == 0 ? 255 : 0) : std::clamp(level, 0, 255);
        std::uint8_t* row = b.scanLine(y);
        // One byte of each pixel is written; the other two keep what the new bitmap holds.
        for (int x = 0; x < width; ++x) row[x * 3 + byte] = static_cast<std::uint8_t>(value);
    }
    return b;
}

}  // namespace

platform::Bitmap renderGammaStripes(int channel, int width, int height) { return patch(channel, width, height, true, 0); }

platform::Bitmap renderGammaSolid(int channel, int level, int width, int height) {
    return patch(channel, width, height, false, level);
}

int gammaMatchLevel(double gamma) {
    // Gamma 2.2 gives 255 * 0.7297 = 186.08, so level 186.
    const double level = std::nearbyint(255.0 * std::pow(0.5, 1.0 / gamma));
    if (!std::isfinite(level)) return 0;
    return static_cast<int>(std::clamp(level, 0.0, 255.0));
}

// Level 186 gives about 2.197, not exactly 2.2, because the level was rounded. Only levels 1 ...
// 254 give a finite gamma above zero; 255 would divide by ln 1 = 0.
double gammaOfMatchLevel(int level) { return std::log(0.5) / std::log(level / 255.0); }

void startMonitorSettings(MonitorSettings& settings, const std::filesystem::path& folder,
                          colour::ColourEngine& engine) {
    // Without a folder the path stays empty, since the bare file name would point into the current
    // directory; the defaults are then used and no file is read.
    settings.file = folder.empty() ? std::filesystem::path() : folder / std::string(kMonitorsIni);
    settings.record = settings.file.empty() ? MonitorRecord{} : loadCurrentMonitor(settings.file).record;
    applyMonitorRecord(engine, settings.record);
    // The lambda holds a reference, so later changes to settings.record are seen at the next call.
    // The settings object must therefore stay at its address.
    engine.preview.applyMonitorSettings = [&settings](colour::ColourEngine& e) { applyMonitorRecord(e, settings.record); };
}

}  // namespace quendra::plugin
