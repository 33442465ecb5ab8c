// The colour a photographer judges, for every intent of a compiled profile beside
// LittleCMS (a measurement, not a test):
//
//   bench_colour_quality [--icc PRINTER.icc] [--profile P.icc] [--samples N] [--seed N] [--jobs N] [--ramps 1]
//
// For the built-in printer model and for an ICC output profile (default: Ghostscript's
// default_cmyk.icc) a profile is compiled into a temporary folder (or --profile is taken
// as it stands, with --icc or the built-in model as its printer) and activated as a print
// job activates it. The inks each way of printing chooses are printed through the printer
// model (the ICC profile's own A2B table through LittleCMS, or the built-in model) and
// compared with the sRGB source in L*a*b* D50. Columns: the profile's records for the
// intents 0 ... 3, the mapping off, and for an ICC profile LittleCMS's perceptual,
// relative colorimetric and saturation sRGB transforms to it. With --ramps 1 each driver
// column also prints its ramps around their largest step and L* and C* reversals, step by step.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "platform/ui.h"
#include "profiles/colour_quality.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"

namespace {

using namespace quendra;
using profiles::QualityFigures;

class SilentUi : public platform::Ui {
public:
    platform::ModalResult messageDlg(std::string_view, platform::MsgType, platform::MsgButtons) override {
        return platform::ModalResult::OK;
    }
    bool inputQuery(std::string_view, std::string_view, std::string&) override { return false; }
};

struct Column {
    std::string name;
    QualityFigures f;
    bool driver = false;
};

void printTable(const std::vector<Column>& columns, double sourceStep) {
    const auto row = [&](const char* label, auto cell) {
        std::printf("  %-34s", label);
        for (const Column& c : columns) {
            char text[64];
            cell(c, text, sizeof text);
            std::printf(" %15s", text);
        }
        std::printf("\n");
    };
    row("", [](const Column& c, char* t, std::size_t n) { std::snprintf(t, n, "%s", c.name.c_str()); });
    row("in gamut: mean / p95 dE2000", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.2f / %.2f", c.f.inMean, c.f.inP95);
    });
    row("in gamut: mean L* error", [](const Column& c, char* t, std::size_t n) { std::snprintf(t, n, "%+.2f", c.f.inMeanL); });
    row("in gamut: pale tints, most darkened", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.1f", c.f.paleDarkening);
    });
    row("out of gamut: mean hue error", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.1f", c.f.outHueMean);
    });
    row("sRGB 128 grey L* (source)", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.1f (%.1f)", c.f.grey128L, c.f.grey128SourceL);
    });
    row("sRGB black L*, ink % (printer L*)", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.1f %.0f%% (%.1f)", c.f.blackL, c.f.blackInk, c.f.printerBlackL);
    });
    row("24 hues: mean chroma / reachable", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.3f", c.f.hueChroma);
    });
    row("primaries, secondaries: least (at)", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.3f (%d)", c.f.primaryChromaMin, c.f.primaryChromaAt);
    });
    row("24 hues: largest hue shift (at)", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.1f (%d)", c.f.hueShiftMax, c.f.hueShiftAt);
    });
    row("sRGB red: C M Y K %", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.0f %.0f %.0f %.0f", 100 * c.f.red.c, 100 * c.f.red.m, 100 * c.f.red.y, 100 * c.f.red.k);
    });
    row("ramps: largest neighbour dE2000", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.2f", c.f.rampStepMax);
    });
    // A print cannot step less than its source: the fair bound is sRGB's own largest step
    // and a little (+0.2); the second figure is the most one step outgrows sRGB's same step.
    row("ramps: over sRGB's largest; same step", [&](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%+.2f; %+.2f", c.f.rampStepMax - sourceStep, c.f.rampStepOverSource);
    });
    row("ramps: largest L* reversal", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.2f %s", c.f.rampLightnessReversal, c.f.rampLightnessWorst.c_str());
    });
    row("ramps: largest C* reversal", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.2f %s", c.f.rampChromaReversal, c.f.rampChromaWorst.c_str());
    });
    row("grey ramp: largest |a*|, |b*| (step)", [](const Column& c, char* t, std::size_t n) {
        std::snprintf(t, n, "%.2f (%d)", c.f.neutralMax, c.f.neutralAt);
    });
    row("soft proof vs print: mean, black", [](const Column& c, char* t, std::size_t n) {
        if (c.driver) std::snprintf(t, n, "%.2f, %.2f", c.f.proofMean, c.f.proofBlack);
        else std::snprintf(t, n, "-");
    });
}

// The steps of a ramp ("cyan 140", as the figures name the worst one) around that step:
// the source, the mapped colour (as the soft proof shows it) and the print, L*, C*, h.
void printRampAround(const std::string& column, const std::string& where, const profiles::PrinterModel& truth,
                     const profiles::SrgbSource& source, const colour::ColourEngine& engine) {
    const profiles::Renderer render = profiles::driverRenderer(engine);
    static constexpr const char* kNames[7] = {"grey", "red", "yellow", "green", "cyan", "blue", "magenta"};
    const std::size_t space = where.find(' ');
    if (space == std::string::npos) return;
    const std::string rampName = where.substr(0, space);
    const int at = std::atoi(where.c_str() + space + 1);
    const auto ends = profiles::rampEnds();
    for (std::size_t r = 0; r < ends.size(); ++r) {
        if (rampName != kNames[r]) continue;
        const std::vector<colour::Rgb8> steps = profiles::ramp(ends[r]);
        std::vector<profiles::Cmyk> inks(steps.size());
        render(steps, inks);
        std::printf("  %s, %s ramp around step %d:  step  RGB  source L C h  ->  mapped L C h  ->  print L C h  (C M Y K %%)\n",
                    column.c_str(), rampName.c_str(), at);
        for (int i = std::max(0, at - 8); i <= std::min(255, at + 4); ++i) {
            const colour::Lab src = source.lab(steps[static_cast<std::size_t>(i)]);
            const colour::Lab out = truth.toLab(inks[static_cast<std::size_t>(i)]);
            const profiles::Cmyk& k = inks[static_cast<std::size_t>(i)];
            const colour::Jab jab = colour::gamutMap(engine, colour::neutraliseMonitorBlack(
                engine.conversions, colour::rgbToJab(engine.conversions, steps[static_cast<std::size_t>(i)])));
            const colour::Lab mapped = colour::jabToLab(engine.conversions, jab);
            std::printf("    %3d  %3d %3d %3d  %5.1f %5.1f %5.1f  ->  %5.1f %5.1f %5.1f  ->  %5.1f %5.1f %5.1f"
                        "  (%.0f %.0f %.0f %.0f)\n", i,
                        steps[static_cast<std::size_t>(i)].R, steps[static_cast<std::size_t>(i)].G,
                        steps[static_cast<std::size_t>(i)].B, src.L, profiles::chroma(src), profiles::hueDegrees(src),
                        mapped.L, profiles::chroma(mapped), profiles::hueDegrees(mapped), out.L, profiles::chroma(out), profiles::hueDegrees(out), 100 * k.c, 100 * k.m, 100 * k.y,
                        100 * k.k);
        }
    }
}

void measure(const std::string& name, const profiles::PrinterModel& truth, const std::filesystem::path& icc,
             std::filesystem::path profile, int samples, unsigned seed, unsigned jobs, bool ramps) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quendra-quality-" + std::to_string(::getpid()));
    double compileSeconds = 0.0;
    if (profile.empty()) {
        std::filesystem::create_directories(dir);
        profiles::ProfileRequest request;
        request.output = dir / "Quality.icc";
        request.threads = jobs;
        SilentUi ui;
        const colour::ColourState state;
        const auto started = std::chrono::steady_clock::now();
        profile = profiles::compileProfile(truth, request, state, ui).profile;
        compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, profile);
    colour::loadLookupTable(engine->lookupTable, colour::profileLookupTablePath(profile));

    const profiles::SrgbSource source;
    const profiles::PrinterReach reach = profiles::printerReach(truth);
    const profiles::QualitySamples set = profiles::drawQualitySamples(truth, source, samples, seed);
    std::printf("\n%s: %zu in-gamut and %zu out-of-gamut sRGB colours (seed %u)", name.c_str(), set.inGamut.size(),
                set.outOfGamut.size(), seed);
    if (compileSeconds > 0.0) std::printf(", profile compiled in %.2f s", compileSeconds);
    std::printf("\n  (the sRGB ramps themselves step by up to %.2f dE2000)\n", profiles::sourceRampStepMax(source));

    std::vector<Column> columns;
    static constexpr const char* kIntents[4] = {"Default", "Accurate", "Saturation", "Photo"};
    for (int intent = -1; intent < 4; ++intent) {
        colour::GmaRecord rec = engine->gma.active;
        if (intent >= 0) colour::selectGmaByIntent(*engine, intent, rec);
        rec.disabled = intent < 0 ? 1 : 0;
        // As a table build installs the job's record.
        colour::setActiveGmaRecord(*engine, rec);
        colour::buildAdjustedMonitorBoundary(*engine);
        const colour::CuspTableScope cusps(*engine);
        Column c{intent < 0 ? "mapping off" : kIntents[intent], {}, true};
        c.f = profiles::measureQuality(truth, reach, source, set, profiles::driverRenderer(*engine));
        profiles::measureSoftProof(*engine, truth, set, c.f);
        if (ramps && intent >= 0) {
            printRampAround(c.name, c.f.rampStepWorst, truth, source, *engine);
            printRampAround(c.name, c.f.rampLightnessWorst, truth, source, *engine);
            printRampAround(c.name, c.f.rampChromaWorst, truth, source, *engine);
        }
        columns.push_back(c);
    }
    // The mapping off after the records.
    std::rotate(columns.begin(), columns.begin() + 1, columns.end());
    if (!icc.empty()) {
        static constexpr const char* kIcc[3] = {"LCMS percept.", "LCMS rel.col.", "LCMS saturat."};
        for (int intent = 0; intent < 3; ++intent) {
            const profiles::IccRenderer lcms(icc, intent);
            Column c{kIcc[intent], {}, false};
            c.f = profiles::measureQuality(truth, reach, source, set,
                                           [&](auto in, auto out) { lcms(in, out); });
            columns.push_back(c);
        }
    }
    printTable(columns, profiles::sourceRampStepMax(source));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ghostscript = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    std::string icc, profile;
    int samples = 1000;
    unsigned seed = 1, jobs = 0;
    bool ramps = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc || (arg != "--icc" && arg != "--profile" && arg != "--samples" && arg != "--seed" &&
                              arg != "--jobs" && arg != "--ramps")) {
            std::fprintf(stderr, "usage: %s [--icc PRINTER.icc] [--profile P.icc] [--samples N] [--seed N] [--jobs N] [--ramps 1]\n",
                         argv[0]);
            return 2;
        }
        const char* value = argv[i + 1];
        if (arg == "--icc") icc = value;
        else if (arg == "--profile") profile = value;
        else if (arg == "--samples") samples = std::max(1, std::atoi(value));
        else if (arg == "--seed") seed = static_cast<unsigned>(std::atoi(value));
        else if (arg == "--ramps") ramps = std::atoi(value) != 0;
        else jobs = static_cast<unsigned>(std::max(0, std::atoi(value)));
    }
    try {
        if (!profile.empty()) {
            const auto truth = icc.empty() ? profiles::makeBuiltinModel() : profiles::openIccModel(icc);
            measure(profile, *truth, icc, profile, samples, seed, jobs, ramps);
            return 0;
        }
        measure("Built-in printer model", *profiles::makeBuiltinModel(), {}, {}, samples, seed, jobs, ramps);
        const std::string printer = icc.empty() ? ghostscript : icc;
        if (!std::filesystem::exists(printer))
            std::printf("\n%s: not installed (Debian package libgs-common), skipped\n", printer.c_str());
        else
            measure(printer, *profiles::openIccModel(printer), printer, {}, samples, seed, jobs, ramps);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
