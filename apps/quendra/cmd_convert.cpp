// quendra convert NAME V1 V2 V3 [--profile FILE] [--conditions monitor|print|calibrated] [--intent N] [--lab]:
// the colour engine's probe. One conversion of the engine, on the command line's
// numbers or on one tuple per line of standard input, printed as space-separated
// values: real numbers with 4 decimals, 8-bit values as integers.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/black_generation.h"
#include "colour/color_conversions.h"
#include "colour/colour_engine.h"
#include "colour/ink_curves.h"
#include "colour/usegment.h"
#include "command.h"
#include "convert_gamut.h"
#include "platform/ini_file.h"
#include "plugin/settings.h"
#include "plugin_session.h"
#include "preview_engine.h"
#include "profile_name.h"

namespace {

using namespace quendra;
using namespace quendra::colour;

// Exit status for wrong input. parseValues passes it on through e.status when it rebuilds an error
// with a line prefix.
constexpr int kBadInput = 2;

// What a conversion may need besides its numbers; the profile's parts are read on first use.
struct Probe {
    // One state serves every tuple of a run, so whatever a conversion leaves in it, such as
    // outOfGamut, is still there for the next line of input.
    ColourState state;
    std::optional<std::filesystem::path> profile;
    // Points into this object's own state, so a copied or moved Probe would still refer to the
    // state of its source. convert() therefore makes one Probe and hands it on by reference.
    const ViewingConditions* conditions = &state.monitorConditions;

    // This and the optionals below it that hold loaded data are caches: empty means not read yet.
    // A long standard input thus reads the profile or the settings once, not once per line.
    std::optional<SegmentTable> boundary;
    std::optional<InkCurves> curves;
    std::optional<plugin::UcrSettings> ucr;
    // Must be set before the first conversion runs: gamutMapper() and inkLookup() pass it to a
    // constructor once, and a later change would not reach the cached object. The same holds for
    // lab.
    std::optional<int> intent;
    std::optional<cli::GamutMapProbe> gamut;
    bool lab = false;
    std::optional<cli::LookupProbe> lookup;

    // Dereferences profile without a test, so callers check that it is set first.
    platform::IniFile profileFile() const {
        // A profile that is not there is bad input, for every conversion that reads one.
        std::error_code ec;
        // With the error_code overload a failed query does not throw; it gives false and ends in
        // the same message as a missing file.
        if (!std::filesystem::exists(*profile, ec))
            throw cli::CommandError("no profile " + cli::quoted(profile->string()) + ": there is no such file", kBadInput);
        // Tested after existence, so that a folder gets its own message instead of "no such file".
        if (!std::filesystem::is_regular_file(*profile, ec))
            throw cli::CommandError(cli::quoted(profile->string()) + " is not a profile file", kBadInput);
        return platform::IniFile::load(*profile);
    }
    const SegmentTable& printerBoundary() {
        if (!profile) throw cli::CommandError("max-chroma needs the printer boundary of --profile FILE", kBadInput);
        // emplace() makes the table in place and returns a reference to it, which readBoundary
        // fills.
        if (!boundary) readBoundary(profileFile(), boundary.emplace());
        return *boundary;
    }
    // The profile's colour data with the record for --intent (else GMA_0), loaded once.
    const cli::GamutMapProbe& gamutMapper() {
        if (!profile) throw cli::CommandError("gamut-map needs the profile of --profile FILE", kBadInput);
        // The mapper has an engine of its own, so gamut-map neither reads nor changes state.
        if (!gamut) gamut.emplace(*profile, intent);
        return *gamut;
    }
    // The profile's colour data, record for --intent and lookup table, loaded once.
    const cli::LookupProbe& inkLookup() {
        if (!profile) throw cli::CommandError("lookup needs the profile of --profile FILE", kBadInput);
        // lab is fixed here for the whole run: it decides both how the three numbers are checked
        // and how they are looked up.
        if (!lookup) lookup.emplace(*profile, intent, lab);
        return *lookup;
    }
    // The profile's black-generation tables, or the identity tables without a profile.
    const InkCurves& inkCurves() {
        // Without a profile an empty IniFile goes through the same loader, so ucr works without
        // --profile, unlike max-chroma, gamut-map and lookup.
        if (!curves) loadCurves(curves.emplace(), profile ? profileFile() : platform::IniFile{}, 0.0);
        return *curves;
    }
    // The stored settings' black generation, or that of the default settings.
    const plugin::UcrSettings& currentUcr() {
        if (!ucr) {
            plugin::DriverSettings s{};
            std::string warning;
            // When loading fails without a warning text, the defaults are taken silently. A text
            // goes to standard error, so that standard output holds nothing but results.
            if (!plugin::loadSettings(cli::userRegistry(), cli::userFolders(), s, warning)) {
                if (!warning.empty())
                    std::fprintf(stderr, "quendra: warning: %s; the default settings are used\n", warning.c_str());
                // resetSettings needs an engine to work with. A throwaway one keeps the probe's
                // own state out of it.
                ColourEngine scratch;
                plugin::resetSettings(s, scratch);
            }
            // Only the black-generation part is kept; the rest of the settings goes with s.
            ucr = s.Ucr;
        }
        return *ucr;
    }
};

// Every input is a real number or an 8-bit integer.
enum class Input { Real, Byte };

// One row of the conversion table. parseValues checks the words against count and input before run
// is called, so run can index its vector and narrow its values without checks of its own.
struct Conversion {
    std::string_view name;
    // Has to match the highest index that run reads, because nothing after parseValues looks at
    // the size again.
    int count;
    Input input;
    // Returns the whole output line without its line break, which convert() adds.
    std::function<std::string(Probe&, const std::vector<double>&)> run;
};

std::string real(double v) {
    // Spelled out here because printf may write a sign before nan, depending on the sign bit.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    // A small negative value rounds to a negative zero: -0.00003 becomes "-0.0000" and is shown as
    // "0.0000", while -0.00006 stays "-0.0001".
    if (std::string_view(buf) == "-0.0000") return "0.0000";
    return buf;
}

std::string reals(double a, double b, double c) { return real(a) + " " + real(b) + " " + real(c); }
std::string reals(const Xyz& v) { return reals(v.X, v.Y, v.Z); }
std::string reals(const Lab& v) { return reals(v.L, v.a, v.b); }
std::string reals(const Jab& v) { return reals(v.J, v.a, v.b); }
std::string reals(const LookupCoords& v) { return reals(v.u, v.v, v.w); }

// Expects values already parsed as Input::Byte: converting a double outside 0 ... 255 to uint8_t
// is undefined.
Rgb8 rgbOf(const std::vector<double>& v) {
    return {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]), static_cast<std::uint8_t>(v[2])};
}
Xyz xyzOf(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }
Lab labOf(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }
Jab jabOf(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

// The RGB-producing conversions clear the out-of-gamut flag before and report it after.
template <typename F>
std::string rgbResult(Probe& p, F&& convert) {
    // Without the reset, one out-of-gamut line of standard input could mark the lines after it as
    // well.
    p.state.outOfGamut = false;
    const Rgb8 rgb = convert();
    std::string out = std::to_string(rgb.R) + " " + std::to_string(rgb.G) + " " + std::to_string(rgb.B);
    if (p.state.outOfGamut) out += " out-of-gamut";
    return out;
}

std::string ucr(Probe& p, const std::vector<double>& v) {
    // Local copies, because ucrStep puts its results in the same four variables that the next line
    // prints.
    int c = int(v[0]), m = int(v[1]), y = int(v[2]), k = int(v[3]);
    ucrStep(p.currentUcr(), p.inkCurves(), c, m, y, k);
    return std::to_string(c) + " " + std::to_string(m) + " " + std::to_string(y) + " " + std::to_string(k);
}

std::string maxChroma(Probe& p, const std::vector<double>& v) {
    // Degrees into (-180, 180], then radians.
    double h = std::fmod(v[0], 360.0);
    // fmod keeps the sign of its first argument, so h lies between -360 and 360 and one turn is
    // enough: 270 becomes -90, and -270 becomes 90 below.
    if (h > 180.0) h -= 360.0;
    // The bound itself is included, so -180 becomes 180 and both names of that hue ask for the
    // same angle. A nan fails both tests and passes through unchanged.
    if (h <= -180.0) h += 360.0;
    return real(maxChromaAtHue(p.printerBoundary(), h * std::numbers::pi / 180.0));
}

const std::vector<Conversion>& conversions() {
    using V = const std::vector<double>&;
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. Its order is the order of the names in the help and in the error message. The lookup
    // row is Real although it can take R, G, B, since L*, a*, b* may be negative; inkValues does
    // the stricter check.
    static const std::vector<Conversion> list{
        {"rgb-xyz", 3, Input::Byte, [](Probe& p, V v) { return reals(rgbToXyz(p.state, rgbOf(v))); }},
        {"xyz-rgb", 3, Input::Real, [](Probe& p, V v) { return rgbResult(p, [&] { return xyzToRgb(p.state, xyzOf(v)); }); }},
        {"xyz-lab", 3, Input::Real, [](Probe& p, V v) { return reals(xyzToLab(p.state, xyzOf(v))); }},
        {"lab-xyz", 3, Input::Real, [](Probe& p, V v) { return reals(labToXyz(p.state, labOf(v))); }},
        {"rgb-lab", 3, Input::Byte, [](Probe& p, V v) { return reals(rgbToLab(p.state, rgbOf(v))); }},
        {"lab-rgb", 3, Input::Real, [](Probe& p, V v) { return rgbResult(p, [&] { return labToRgb(p.state, labOf(v)); }); }},
        {"rgb-jab", 3, Input::Byte, [](Probe& p, V v) { return reals(rgbToJab(p.state, rgbOf(v))); }},
        {"rgb-jab-neutral", 3, Input::Byte,
         [](Probe& p, V v) { return reals(neutraliseMonitorBlack(p.state, rgbToJab(p.state, rgbOf(v)))); }},
        {"jab-rgb", 3, Input::Real, [](Probe& p, V v) { return rgbResult(p, [&] { return jabToRgb(p.state, jabOf(v)); }); }},
        {"lab-jab", 3, Input::Real, [](Probe& p, V v) { return reals(labToJab(p.state, labOf(v))); }},
        {"jab-lab", 3, Input::Real, [](Probe& p, V v) { return reals(jabToLab(p.state, jabOf(v))); }},
        {"xyz-lookup", 3, Input::Real, [](Probe& p, V v) { return reals(xyzToLookup(p.state, xyzOf(v))); }},
        {"lookup-xyz", 3, Input::Real,
         [](Probe& p, V v) { return reals(lookupToXyz(p.state, LookupCoords{v[0], v[1], v[2]})); }},
        {"cam-forward", 3, Input::Real, [](Probe& p, V v) { return reals(camForward(*p.conditions, xyzOf(v))); }},
        {"cam-inverse", 3, Input::Real, [](Probe& p, V v) { return reals(camInverse(*p.conditions, jabOf(v))); }},
        {"max-chroma", 1, Input::Real, maxChroma},
        {"ucr", 4, Input::Byte, ucr},
        {"gamut-map", 3, Input::Real, [](Probe& p, V v) { return reals(p.gamutMapper().map(jabOf(v))); }},
        {"lookup", 3, Input::Real, [](Probe& p, V v) { return p.inkLookup().inkValues(v); }},
    };
    return list;
}

// Joins the table's names with commas for the help and the error text, so a new row appears in
// both by itself.
std::string names() {
    std::string out;
    for (const Conversion& c : conversions()) out += (out.empty() ? "" : ", ") + std::string(c.name);
    return out;
}

// The match is exact, including case. The returned reference points into the static table and does
// not expire.
const Conversion& findConversion(std::string_view name) {
    for (const Conversion& c : conversions())
        if (c.name == name) return c;
    throw cli::CommandError("unknown conversion " + cli::quoted(name) + "; one of: " + names(), kBadInput);
}

// A real number (nan and inf are taken, for probing) or an integer 0 ... 255.
double parseValue(std::string_view text, Input input) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and takes neither leading spaces nor a plus sign, so "+5" is
    // refused here although a real number may have one.
    if (input == Input::Byte) {
        int i = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), end, i);
        // The ptr test refuses trailing text: "12.0" stops at the point and is not taken as 12. A
        // number too large for int fails through ec, and 300 through the range test.
        if (ec != std::errc() || ptr != end || i < 0 || i > 255)
            throw cli::CommandError(cli::quoted(text) + " is not an 8-bit value (an integer 0 ... 255)", kBadInput);
        return i;
    }
    // from_chars reads a minus sign but not a plus sign, so a leading plus is stepped over.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    // Tested before the general failure, so that "1e999" is called out of range and not "not a
    // number".
    if (ec == std::errc::result_out_of_range)
        throw cli::CommandError(cli::quoted(text) + " is out of the range of numbers", kBadInput);
    // Refuses trailing text such as "1.5x", and a lone "+", which leaves nothing to read.
    if (ec != std::errc() || ptr != end || begin == end)
        throw cli::CommandError(cli::quoted(text) + " is not a number", kBadInput);
    return v;
}

std::vector<double> parseValues(const Conversion& c, const std::vector<std::string>& words, const std::string& where) {
    if (static_cast<int>(words.size()) != c.count)
        throw cli::CommandError(where + std::string(c.name) + " takes " + std::to_string(c.count) +
                                    (c.count == 1 ? " number" : " numbers") + ", not " + std::to_string(words.size()),
                                kBadInput);
    std::vector<double> values;
    for (const std::string& w : words) {
        // Caught only to add the position; the status of the original error is kept.
        try {
            values.push_back(parseValue(w, c.input));
        } catch (const cli::CommandError& e) {
            throw cli::CommandError(where + e.what(), e.status);
        }
    }
    return values;
}

// Numbers on a line are separated by spaces, tabs or commas.
std::vector<std::string> splitLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        // The carriage return counts as a separator so that lines ending in CR LF read the same as
        // lines ending in LF.
        if (ch == ' ' || ch == '\t' || ch == ',' || ch == '\r') {
            // Empty words are dropped, so neighbouring separators count as one: "1, 2,,3" gives
            // three words.
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value; clear() makes it empty again for the
            // next word.
            word.clear();
        } else {
            word += ch;
        }
    }
    // The last word has no separator after it, so the loop has not stored it yet.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

struct Options {
    std::string name;
    std::vector<std::string> values;
    std::string profile;
    std::string conditions = "monitor";
    std::optional<int> intent;
    bool lab = false;
};

// Runs one conversion on the given numbers or on each line of standard input. The name and
// --conditions are checked before any input is read, and --conditions is checked even for
// conversions that do not use it.
void convert(const Options& o) {
    const Conversion& c = findConversion(o.name);
    Probe probe;
    // Stays unset without --profile, which is what the members of Probe test for.
    if (!o.profile.empty()) probe.profile = cli::namedProfile(o.profile);
    probe.intent = o.intent;
    probe.lab = o.lab;
    if (o.conditions == "print") probe.conditions = &probe.state.printConditions;
    else if (o.conditions == "calibrated") probe.conditions = &probe.state.calibratedConditions;
    else if (o.conditions != "monitor")
        throw cli::CommandError("--conditions is monitor, print or calibrated, not " + cli::quoted(o.conditions),
                                kBadInput);

    // Numbers on the command line win: standard input is not touched then.
    if (!o.values.empty()) {
        std::printf("%s\n", c.run(probe, parseValues(c, o.values, "")).c_str());
        return;
    }
    std::string line;
    // number also counts the blank lines skipped below, so it agrees with the line number in the
    // input. A bad line throws and ends the run, with the results of the lines before it already
    // printed.
    for (int number = 1; std::getline(std::cin, line); ++number) {
        const std::vector<std::string> words = splitLine(line);
        if (words.empty()) continue;
        const std::string out = c.run(probe, parseValues(c, words, "line " + std::to_string(number) + ": "));
        std::printf("%s\n", out.c_str());
    }
}

// Constructing this object at start-up registers the command, so nothing else in the file has to
// call it.
const cli::Registration reg{"convert", [](CLI::App& app, cli::Context& ctx) {
    // Shared, because the option bindings and the callback are used during parsing, after this
    // function has returned. The callback's copy keeps the object alive.
    auto options = std::make_shared<Options>();
    auto* cmd = app.add_subcommand("convert", "Convert colours with the engine's conversions");
    cmd->add_option("name", options->name, "Conversion: " + names())->required();
    // The numbers are taken as extras, in order, so that "-.5" and "-inf" read as numbers, not options.
    cmd->allow_extras();
    cmd->footer("The numbers follow the name: 3 (max-chroma: a hue in degrees; ucr: C M Y K). Without numbers,\n"
                "one tuple per line of standard input (spaces, tabs or commas between).");
    cmd->add_option("--profile", options->profile, "Profile for max-chroma (boundary), ucr (black generation), gamut-map and lookup");
    cmd->add_option("--conditions", options->conditions, "Viewing conditions of cam-forward and cam-inverse")
        ->default_str("monitor");
    cmd->add_option("--intent", options->intent, "Rendering intent of gamut-map's and lookup's record (else the profile's GMA_0)");
    cmd->add_flag("--lab", options->lab, "lookup: the numbers are L*, a*, b*, not R, G, B");
    cmd->callback([options, cmd, &ctx] {
        // The extras are known only once parsing is done, so they are fetched here and not at
        // set-up.
        options->values = cmd->remaining();
        ctx.exitCode = cli::runCommand([&] { convert(*options); });
    });
}};

}  // namespace
