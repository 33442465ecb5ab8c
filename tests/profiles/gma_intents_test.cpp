// The records the compiler writes keep their intents' promises, measured as
// bench_colour_quality measures them (printer model as the truth), with loose bounds:
// Default accurate in gamut with the printer's own black and mid grey, Accurate the most
// accurate, Saturation the fullest chroma, Photo close to Default; every record smooth
// on ramps, neutral in grey, close in hue, and shown by the soft proof as it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "platform/ui.h"
#include "profiles/colour_quality.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using profiles::QualityFigures;

struct Measured {
    QualityFigures intent[4];
};

Measured measureProfile(const std::filesystem::path& profile, const profiles::PrinterModel& truth) {
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, profile);
    colour::loadLookupTable(engine->lookupTable, colour::profileLookupTablePath(profile));
    const profiles::SrgbSource source;
    const profiles::PrinterReach reach = profiles::printerReach(truth);
    const profiles::QualitySamples samples = profiles::drawQualitySamples(truth, source, 300, 11);
    Measured m;
    for (int intent = 0; intent < 4; ++intent) {
        colour::GmaRecord rec = engine->gma.active;
        colour::selectGmaByIntent(*engine, intent, rec);
        colour::setActiveGmaRecord(*engine, rec);
        colour::buildAdjustedMonitorBoundary(*engine);
        const colour::CuspTableScope cusps(*engine);
        m.intent[intent] = profiles::measureQuality(truth, reach, source, samples, profiles::driverRenderer(*engine));
        profiles::measureSoftProof(*engine, truth, samples, m.intent[intent]);
    }
    return m;
}

void expectPromisesKept(const Measured& m) {
    const QualityFigures& d = m.intent[0];
    const QualityFigures& a = m.intent[1];
    const QualityFigures& s = m.intent[2];
    const QualityFigures& p = m.intent[3];
    // Default: in-gamut colours nearly unchanged, mid grey and black where they belong.
    EXPECT_LE(d.inMean, 1.5);
    EXPECT_LE(d.inP95, 3.5);
    EXPECT_NEAR(d.grey128L, d.grey128SourceL, 2.0);
    EXPECT_NEAR(d.blackL, d.printerBlackL, 1.0);
    EXPECT_GE(d.hueChroma, 0.8);
    // Accurate: in-gamut colours as they are, the rest at their hue.
    EXPECT_LE(a.inMean, 1.0);
    EXPECT_LE(a.outHueMean, 5.0);
    // Saturation: the fullest chroma, primaries and secondaries near what the printer
    // reaches, and ramps through them that never turn back in chroma.
    EXPECT_GE(s.primaryChromaMin, 0.95);
    EXPECT_GT(s.hueChroma, d.hueChroma);
    EXPECT_LE(s.rampChromaReversal, 1.0) << s.rampChromaWorst;
    // Photo: like Default.
    EXPECT_LE(p.inMean, 2.0);
    EXPECT_NEAR(p.grey128L, p.grey128SourceL, 2.0);
    for (int intent = 0; intent < 4; ++intent) {
        SCOPED_TRACE("intent " + std::to_string(intent));
        const QualityFigures& f = m.intent[intent];
        EXPECT_LE(f.hueShiftMax, 15.0);
        EXPECT_LE(f.rampLightnessReversal, 0.5) << f.rampLightnessWorst;
        // No step much larger than sRGB's own largest (1.56), greys neutral.
        EXPECT_LE(f.rampStepMax, 1.9) << f.rampStepWorst;
        EXPECT_LE(f.neutralMax, 1.0);
        EXPECT_LE(f.proofMean, 1.5);
        EXPECT_LE(f.proofBlack, 2.0);
        EXPECT_NEAR(f.blackL, f.printerBlackL, 1.0);
    }
}

TEST(GmaIntents, SampleProfileRecordsKeepTheirPromises) {
    const auto profile = std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    ASSERT_TRUE(std::filesystem::is_regular_file(profile)) << profile;
    expectPromisesKept(measureProfile(profile, *profiles::makeBuiltinModel()));
}

TEST(GmaIntents, RecordsOfAProfileFromDefaultCmykKeepTheirPromises) {
    const std::filesystem::path ghostscript = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (!std::filesystem::exists(ghostscript)) GTEST_SKIP() << "no " << ghostscript;
    test::TempDir tmp;
    const auto model = profiles::openIccModel(ghostscript);
    profiles::ProfileRequest request;
    request.output = tmp / "Gs.icc";
    request.threads = 2;
    platform::ScriptedUi ui;
    const colour::ColourState state;
    const profiles::CompiledProfile made = profiles::compileProfile(*model, request, state, ui);
    expectPromisesKept(measureProfile(made.profile, *model));
}

}  // namespace
