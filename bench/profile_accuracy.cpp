// Colour accuracy of compiled profiles (a measurement, not a test):
//
//   bench_profile_accuracy [--icc PRINTER.icc] [--samples N] [--seed N] [--jobs N]
//
// For the built-in printer model and for an ICC output profile (default: Ghostscript's
// default_cmyk.icc) a profile is compiled into a temporary folder and activated in a
// colour engine as a print job activates it: colour data, then the lookup table.
// Random sRGB colours are split into those inside the printer's gamut (the model's
// Lab -> device -> Lab round trip lands within 1 ΔE2000 of the colour) and those
// outside. Each goes through Lookup ink values; the inks are printed through the
// model back to Lab and compared in ΔE2000 with
//   - in gamut: the source's appearance carried into print Lab (RGB to Jab,
//     neutralised, then Jab to Lab);
//   - out of gamut: the model's own relative colorimetric result for that print Lab
//     (for an ICC profile, LittleCMS's).
// with the GMA record disabled, and with the profile's Default and Accurate records.
// As in a print job's table build no preview palette exists, so the mapping measures
// the source extent in the start-up adjusted monitor boundary.
// Two more sets of figures: with a record, the print against the mapped appearance (how
// well the profile's boundary describes what the printer prints), and with the record
// disabled, against the appearance after a refresh has put the profile's paper white
// into the print conditions.
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "platform/ui.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"

namespace {

using namespace quendra;
using colour::Lab;

double deltaE2000(const Lab& x, const Lab& y) {
    const cmsCIELab a{x.L, x.a, x.b}, b{y.L, y.a, y.b};
    return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

struct Figures {
    double median = 0, p95 = 0, max = 0, mean = 0;
    std::size_t count = 0;
};

Figures figures(std::vector<double> v) {
    Figures f;
    f.count = v.size();
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * double(v.size() - 1) + 0.5))]; };
    f.median = at(0.5);
    f.p95 = at(0.95);
    f.max = v.back();
    for (double d : v) f.mean += d;
    f.mean /= double(v.size());
    return f;
}

struct Sample {
    colour::Rgb8 rgb;
    colour::Jab jab;   // the appearance
    Lab source;        // the appearance in print Lab
    Lab reference;     // the model's own print of it
};

class SilentUi : public platform::Ui {
public:
    platform::ModalResult messageDlg(std::string_view, platform::MsgType, platform::MsgButtons) override {
        return platform::ModalResult::OK;
    }
    bool inputQuery(std::string_view, std::string_view, std::string&) override { return false; }
};

Lab printed(const profiles::PrinterModel& model, const colour::InkValues& inks) {
    return model.toLab(profiles::Cmyk{inks[1] / 255.0, inks[2] / 255.0, inks[3] / 255.0, inks[0] / 255.0});
}

// ΔE2000 of the print from the mapped appearance (Gamut map with the active record, Jab to Lab).
std::pair<Figures, Figures> mappedFigures(const colour::ColourEngine& engine, const profiles::PrinterModel& model,
                                          const std::vector<Sample>& inside, const std::vector<Sample>& outside) {
    std::vector<double> d[2];
    for (int bin = 0; bin < 2; ++bin)
        for (const Sample& x : bin == 0 ? inside : outside) {
            const Lab mapped = colour::jabToLab(engine.conversions, colour::gamutMap(engine, x.jab));
            const auto inks = colour::lookupInkValues(engine, x.rgb.R, x.rgb.G, x.rgb.B, false);
            d[bin].push_back(deltaE2000(printed(model, inks), mapped));
        }
    return {figures(d[0]), figures(d[1])};
}

void measure(const std::string& name, const profiles::PrinterModel& model, int wanted, unsigned seed, unsigned jobs) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quendra-accuracy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    profiles::ProfileRequest request;
    request.output = dir / "Accuracy.icc";
    request.threads = jobs;
    SilentUi ui;
    const colour::ColourState compileState;
    const auto started = std::chrono::steady_clock::now();
    const profiles::CompiledProfile made = profiles::compileProfile(model, request, compileState, ui);
    const double compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, made.profile);
    colour::loadLookupTable(engine->lookupTable, made.lookupTable);

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Sample> inside, outside;
    int drawn = 0;
    while ((int(inside.size()) < wanted || int(outside.size()) < wanted) && drawn < 200 * wanted) {
        ++drawn;
        const colour::Rgb8 rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                               static_cast<std::uint8_t>(byte(rng))};
        const colour::Jab jab =
            colour::neutraliseMonitorBlack(engine->conversions, colour::rgbToJab(engine->conversions, rgb));
        const Lab source = colour::jabToLab(engine->conversions, jab);
        const Lab reference = model.toLab(model.toDevice(source));
        auto& bin = deltaE2000(reference, source) <= 1.0 ? inside : outside;
        if (int(bin.size()) < wanted) bin.push_back({rgb, jab, source, reference});
    }

    std::printf("\n%s (%zu in gamut, %zu outside, of %d random sRGB colours; profile compiled in %.2f s)\n",
                name.c_str(), inside.size(), outside.size(), drawn, compileSeconds);
    std::printf("  %-22s %-36s %-36s\n", "", "in gamut: vs source appearance", "outside: vs model's relative colorimetric");
    std::printf("  %-22s %8s %8s %8s %8s   %8s %8s %8s %8s\n", "GMA", "median", "p95", "max", "mean", "median", "p95",
                "max", "mean");

    struct Setting {
        const char* label;
        int intent;   // -1: disabled
    };
    std::vector<std::pair<const char*, std::pair<Figures, Figures>>> mappedRows;
    for (const Setting s : {Setting{"disabled", -1}, Setting{"Default (intent 0)", 0}, Setting{"Accurate (intent 1)", 1}}) {
        colour::GmaRecord rec = engine->gma.active;
        if (s.intent >= 0) {
            colour::selectGmaByIntent(*engine, s.intent, rec);
            rec.disabled = 0;
        } else {
            rec.disabled = 1;
        }
        colour::setActiveGmaRecord(*engine, rec);
        std::vector<double> in, out;
        for (const Sample& x : inside) {
            const auto inks = colour::lookupInkValues(*engine, x.rgb.R, x.rgb.G, x.rgb.B, false);
            in.push_back(deltaE2000(printed(model, inks), x.source));
        }
        for (const Sample& x : outside) {
            const auto inks = colour::lookupInkValues(*engine, x.rgb.R, x.rgb.G, x.rgb.B, false);
            out.push_back(deltaE2000(printed(model, inks), x.reference));
        }
        const Figures a = figures(in), b = figures(out);
        std::printf("  %-22s %8.2f %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %8.2f\n", s.label, a.median, a.p95, a.max, a.mean,
                    b.median, b.p95, b.max, b.mean);
        if (s.intent >= 0) mappedRows.push_back({s.label, mappedFigures(*engine, model, inside, outside)});
    }

    // How much the print white matters: the table is compiled under the start-up print
    // conditions, which a print job keeps (loading a profile stores its white without a
    // refresh). After a refresh (a Lab preview, the GMA tools) the print conditions take
    // the profile's paper white, and the same inks are judged against the appearance
    // under those conditions.
    {
        colour::ColourState refreshed = engine->conversions;
        colour::refresh(refreshed);
        colour::GmaRecord rec = engine->gma.active;
        rec.disabled = 1;
        colour::setActiveGmaRecord(*engine, rec);
        std::vector<double> in, out;
        for (const auto* bin : {&inside, &outside})
            for (const Sample& x : *bin) {
                const Lab source = colour::jabToLab(refreshed, x.jab);
                const Lab target = bin == &inside ? source : model.toLab(model.toDevice(source));
                const auto inks = colour::lookupInkValues(*engine, x.rgb.R, x.rgb.G, x.rgb.B, false);
                (bin == &inside ? in : out).push_back(deltaE2000(printed(model, inks), target));
            }
        const Figures a = figures(in), b = figures(out);
        std::printf("  %-22s %8.2f %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %8.2f\n", "disabled, white refr.", a.median,
                    a.p95, a.max, a.mean, b.median, b.p95, b.max, b.mean);
    }
    // With a mapping, the colour the table is asked for is the mapped one: how closely the
    // print meets it tells how well the boundary [GBD] describes what the printer prints.
    std::printf("  %-22s %-36s %-36s\n", "", "in gamut: vs mapped appearance", "outside: vs mapped appearance");
    for (const auto& [label, f] : mappedRows)
        std::printf("  %-22s %8.2f %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %8.2f\n", label, f.first.median, f.first.p95,
                    f.first.max, f.first.mean, f.second.median, f.second.p95, f.second.max, f.second.mean);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ghostscript = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    std::string icc;
    int samples = 1000;
    unsigned seed = 1, jobs = 0;
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        if (i + 1 >= argc || (arg != "--icc" && arg != "--samples" && arg != "--seed" && arg != "--jobs")) {
            std::fprintf(stderr, "usage: %s [--icc PRINTER.icc] [--samples N] [--seed N] [--jobs N]\n", argv[0]);
            return 2;
        }
        const char* value = argv[i + 1];
        if (arg == "--icc")
            icc = value;
        else if (arg == "--samples")
            samples = std::max(1, std::atoi(value));
        else if (arg == "--seed")
            seed = static_cast<unsigned>(std::atoi(value));
        else
            jobs = static_cast<unsigned>(std::max(0, std::atoi(value)));
    }
    try {
        measure("Built-in printer model", *profiles::makeBuiltinModel(), samples, seed, jobs);
        if (icc.empty() && !std::filesystem::exists(ghostscript))
            std::printf("\n%s: not installed (Debian package libgs-common), skipped\n", ghostscript.c_str());
        else
            measure(icc.empty() ? ghostscript : icc, *profiles::openIccModel(icc.empty() ? ghostscript : icc), samples,
                    seed, jobs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
