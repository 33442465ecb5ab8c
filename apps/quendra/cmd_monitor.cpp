// quendra monitor show [--json] | set KEY VALUE | select NAME: the monitor record of the
// soft proofs, [MON_0] of "Monitors.ini" beside the host program, as the driver reads it
// when it starts, and the named setups of the same file.
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "command.h"
#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugin/monitor_settings.h"
#include "plugin_session.h"

namespace quendra {
namespace {

constexpr int kBadInput = 2;

std::filesystem::path monitorsFile() { return cli::userFolders().hostProgram() / std::string(plugin::kMonitorsIni); }

void store(const std::filesystem::path& file, const plugin::MonitorRecord& r) {
    try {
        plugin::storeMonitorRecord(file, plugin::monitorSection(0), r);
    } catch (const std::invalid_argument& e) {
        throw cli::CommandError(std::string(e.what()) + "; " + cli::quoted(file.string()) + " is left as it was",
                                kBadInput);
    } catch (const platform::FileError& e) {
        throw cli::CommandError(e.what(), 1);
    }
}

void show(bool json) {
    const std::filesystem::path file = monitorsFile();
    const plugin::LoadedMonitor loaded = plugin::loadCurrentMonitor(file);
    const auto setups = plugin::monitorSetups(platform::IniFile::load(file));
    const plugin::MonitorRecord& r = loaded.record;
    if (json) {
        std::printf("{\"File\":%s,\"DESC\":%s", cli::jsonString(file.string()).c_str(),
                    cli::jsonString(r.description).c_str());
        for (const plugin::MonitorKey& k : plugin::monitorKeys())
            std::printf(",\"%s\":%s", std::string(k.key).c_str(), cli::jsonNumber(*plugin::monitorValue(r, k.key)).c_str());
        std::printf(",\"Problem\":%s,\"Setups\":[", loaded.problem ? cli::jsonString(*loaded.problem).c_str() : "null");
        for (std::size_t i = 0; i < setups.size(); ++i)
            std::printf("%s{\"Section\":%s,\"Description\":%s}", i ? "," : "",
                        cli::jsonString(plugin::monitorSection(setups[i].section)).c_str(),
                        cli::jsonString(setups[i].description).c_str());
        std::printf("]}\n");
        return;
    }
    std::printf("file          %s\n", cli::quoted(file.string()).c_str());
    if (loaded.problem)
        std::printf("note          [MON_0] is not used (%s): the defaults are\n", loaded.problem->c_str());
    std::printf("DESC          %s\n", cli::quoted(r.description).c_str());
    for (const plugin::MonitorKey& k : plugin::monitorKeys())
        std::printf("%-13s %s\n", std::string(k.key).c_str(), platform::floatToStr(*plugin::monitorValue(r, k.key)).c_str());
    std::printf("setups\n");
    for (const plugin::MonitorSetup& s : setups)
        std::printf("  %-8s %s\n", plugin::monitorSection(s.section).c_str(), cli::quoted(s.description).c_str());
}

// The range each number takes; the record as a whole is checked when it is stored.
struct Range {
    double low, high;
    bool lowOpen;   // low itself is refused
    const char* text;
};

Range rangeOf(std::string_view key) {
    constexpr double inf = HUGE_VAL;
    if (key == "RG" || key == "GG" || key == "BG" || key == "FB" || key == "WX" || key == "WY" || key == "WZ")
        return {0.0, inf, true, "above 0"};
    if (key == "FR") return {0.0, 1.0, false, "0 ... 1"};
    if (key == "PALETTELEVEL") return {plugin::kMinPaletteLevel, plugin::kMaxPaletteLevel, false, "500 ... 2000"};
    return {-inf, inf, false, "a number"};
}

void set(std::string key, const std::string& value) {
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::filesystem::path file = monitorsFile();
    plugin::MonitorRecord r = plugin::loadCurrentMonitor(file).record;
    if (key == "DESC") {
        if (value.empty() || value.size() > plugin::kMonitorDescriptionLength)
            throw cli::CommandError("DESC is 1 ... 20 characters, not " + std::to_string(value.size()), kBadInput);
        r.description = value;
    } else {
        if (!plugin::monitorValue(r, key)) {
            std::string keys = "DESC";
            for (const plugin::MonitorKey& k : plugin::monitorKeys()) keys += ", " + std::string(k.key);
            throw cli::CommandError("there is no monitor key " + cli::quoted(key) + " (keys: " + keys + ")", kBadInput);
        }
        const Range range = rangeOf(key);
        double v = 0.0;
        try {
            v = platform::strToFloat(value);
        } catch (const std::exception&) {
            throw cli::CommandError(key + " is " + range.text + ", not " + cli::quoted(value), kBadInput);
        }
        const bool integral = key != "PALETTELEVEL" || v == std::floor(v);
        if (!std::isfinite(v) || v < range.low || (range.lowOpen && v == range.low) || v > range.high || !integral)
            throw cli::CommandError(key + " is " + range.text + (key == "PALETTELEVEL" ? " (whole colours)" : "") +
                                        ", not " + value,
                                    kBadInput);
        plugin::setMonitorValue(r, key, v);
    }
    store(file, r);
    std::printf("%s %s\n", key.c_str(),
                key == "DESC" ? cli::quoted(r.description).c_str()
                              : platform::floatToStr(*plugin::monitorValue(r, key)).c_str());
}

void select(const std::string& name) {
    const std::filesystem::path file = monitorsFile();
    const platform::IniFile ini = platform::IniFile::load(file);
    const auto setups = plugin::monitorSetups(ini);
    const plugin::MonitorSetup* found = nullptr;
    for (const plugin::MonitorSetup& s : setups)
        if (s.section > 0 && s.description == name) found = &s;
    if (!found)
        for (const plugin::MonitorSetup& s : setups)
            if (s.section > 0 && platform::equalsIgnoreCase(s.description, name)) found = &s;
    if (!found) {
        std::string names;
        for (const plugin::MonitorSetup& s : setups)
            if (s.section > 0) names += (names.empty() ? "" : ", ") + cli::quoted(s.description);
        throw cli::CommandError("there is no monitor setup " + cli::quoted(name) + " in " + cli::quoted(file.string()) +
                                    (names.empty() ? " (it names none)" : " (setups: " + names + ")"),
                                kBadInput);
    }
    plugin::MonitorRecord r;
    plugin::readMonitorRecord(ini, plugin::monitorSection(found->section), r);
    r.paletteLevel = plugin::clampPaletteLevel(r.paletteLevel);
    r.description = "Current";
    store(file, r);
    std::printf("Current: %s\n", cli::quoted(found->description).c_str());
}

const cli::Registration reg{"monitor", [](CLI::App& app, cli::Context& ctx) {
    CLI::App* monitor = app.add_subcommand("monitor", "The monitor record of the soft proofs (Monitors.ini)");
    monitor->require_subcommand(1);
    auto json = std::make_shared<bool>(false);
    auto* showCmd = monitor->add_subcommand("show", "The record in use ([MON_0]) and the named setups");
    showCmd->add_flag("--json", *json, "Write them as JSON");
    showCmd->callback([&ctx, json] { ctx.exitCode = cli::runCommand([&] { show(*json); }); });
    auto key = std::make_shared<std::string>(), value = std::make_shared<std::string>();
    auto* setCmd = monitor->add_subcommand("set", "Store one value of the record in use");
    setCmd->add_option("KEY", *key, "DESC, RX RY RZ RG, GX GY GZ GG, BX BY BZ BG, WX WY WZ, FX FY FZ, FB, FR or PALETTELEVEL")
        ->required();
    setCmd->add_option("VALUE", *value, "The value")->required();
    setCmd->callback([&ctx, key, value] { ctx.exitCode = cli::runCommand([&] { set(*key, *value); }); });
    auto name = std::make_shared<std::string>();
    auto* selectCmd = monitor->add_subcommand("select", "Make a named setup the record in use");
    selectCmd->add_option("NAME", *name, "The setup's description (quendra monitor show lists them)")->required();
    selectCmd->callback([&ctx, name] { ctx.exitCode = cli::runCommand([&] { select(*name); }); });
}};

}  // namespace
}  // namespace quendra
