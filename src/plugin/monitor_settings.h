#pragma once
// The monitor record of the soft proofs and its file "Monitors.ini" beside the host
// program: [MON_0] is the record in use ("Current"), [MON_1] ... [MON_20] are named
// setups. Applying a record hands it to the colour engine's calibrated monitor and
// sets the preview palette level.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colour_engine.h"
#include "platform/bitmap.h"
#include "platform/ini_file.h"

namespace quendra::plugin {

inline constexpr std::string_view kMonitorsIni = "Monitors.ini";
inline constexpr int kMonitorSections = 21;            // [MON_0] ... [MON_20]
inline constexpr std::size_t kMonitorDescriptionLength = 20;
inline constexpr int kMinPaletteLevel = 500, kMaxPaletteLevel = 2000;

struct MonitorRecord {
    std::string description = "Default Monitor";
    colour::Xyz red{0.4124, 0.2126, 0.0193};
    double redGamma = 2.2;
    colour::Xyz green{0.3576, 0.7152, 0.1192};
    double greenGamma = 2.2;
    colour::Xyz blue{0.1805, 0.0722, 0.9505};
    double blueGamma = 2.2;
    colour::Xyz white{0.95, 1.0, 1.089};
    colour::Xyz flare{0.95, 1.0, 1.089};
    double fieldBrightness = 80.0;
    double flareRatio = 0.01;
    std::int32_t paletteLevel = 1500;
};

// The numbers of the record by INI key, in the order of the file: "RX", "RY", ...,
// "FR" (doubles), then "PALETTELEVEL". DESC is the description.
struct MonitorKey {
    std::string_view key;
    double MonitorRecord::*number = nullptr;     // null for PALETTELEVEL
    colour::Xyz MonitorRecord::*xyz = nullptr;   // with component 0, 1, 2
    int component = 0;
};
const std::vector<MonitorKey>& monitorKeys();
// The key's value in the record (PALETTELEVEL as a double); none for an unknown key.
std::optional<double> monitorValue(const MonitorRecord& r, std::string_view key);
// Sets a number of the record; false for an unknown key (DESC included).
bool setMonitorValue(MonitorRecord& r, std::string_view key, double value);

std::string monitorSection(int index);   // "MON_" + index

// Every key of the section over the record: missing keys and values that are not
// numbers keep the record's value; the description is cut to 20 characters.
void readMonitorRecord(const platform::IniFile& ini, std::string_view section, MonitorRecord& r);
void writeMonitorRecord(platform::IniFile& ini, std::string_view section, const MonitorRecord& r);

// Why the record cannot drive the monitor conversion, or none: a number that is not
// finite, primaries that do not span the colour space (on one line, or a zero one), a
// reference white with a component of 0 or below, a gamma or a field brightness of 0 or
// below, a negative flare ratio.
std::optional<std::string> monitorRecordProblem(const MonitorRecord& r);

int clampPaletteLevel(double level);     // rounded, then 500 ... 2000

// Primaries, gammas, white, flare colour, field brightness and flare ratio to the
// calibrated monitor; the palette level clamped to 500 ... 2000. A record with a problem
// is not applied (the engine keeps its monitor).
void applyMonitorRecord(colour::ColourEngine& engine, const MonitorRecord& r);

// The named setups of the file: sections [MON_0] ... [MON_20] with a description, in
// section order, each with the section it reads.
struct MonitorSetup {
    int section = 0;
    std::string description;
};
std::vector<MonitorSetup> monitorSetups(const platform::IniFile& ini);

// The record in use: the defaults with [MON_0] read over them. A [MON_0] whose values
// cannot drive the conversion gives the defaults, and the reason in problem.
struct LoadedMonitor {
    MonitorRecord record;
    std::optional<std::string> problem;
};
LoadedMonitor loadCurrentMonitor(const std::filesystem::path& file);

// The record written to the section of the file (write-and-rename; the other sections and
// lines stay). Throws std::invalid_argument with the problem for a record that cannot
// drive the conversion (nothing is written), platform::FileError when the file cannot be
// written.
void storeMonitorRecord(const std::filesystem::path& file, std::string_view section, const MonitorRecord& r);

// The gamma match of one primary (channel 0 red, 1 green, 2 blue): the striped box, odd
// rows the full primary (255) and even rows black (row 0 counts as the first, odd, row),
// and the solid box of the primary at level. Sizes below 1 give an empty bitmap.
platform::Bitmap renderGammaStripes(int channel, int width, int height);
platform::Bitmap renderGammaSolid(int channel, int level, int width, int height);
// The gamma-match bar's position for a gamma, Round(255 * 0.5^(1/gamma)) in 0 ... 255,
// and the gamma at which a solid level matches the 50 % stripes, ln 0.5 / ln(level / 255).
int gammaMatchLevel(double gamma);
double gammaOfMatchLevel(int level);

// The driver's monitor settings: the file and the record in use.
struct MonitorSettings {
    std::filesystem::path file;
    MonitorRecord record;
};

// Start-up: the record of [MON_0] in folder / "Monitors.ini", applied to the engine;
// the engine's preview applies the settings' record from then on (settings must outlive
// the engine's use of it).
void startMonitorSettings(MonitorSettings& settings, const std::filesystem::path& folder,
                          colour::ColourEngine& engine);

}  // namespace quendra::plugin
