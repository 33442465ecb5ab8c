/*
 * Checks how a colour boundary is turned into hue anchor values and preset records, on an
 * artificial boundary whose cusp is known by formula. The first test pins down the cusp lookup,
 * the second the tools that write a cusp's lightness and chroma into the anchors, and the third
 * the presets built on those tools. The later tests take their expected values partly from the
 * functions checked earlier, so when several fail, start with the first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/gma_record.h"
#include "colour/usegment.h"
#include "profiles/gma_presets.h"

namespace {

using namespace quendra;
using colour::GmaRecord;
using colour::SegmentTable;

constexpr double kPi = std::numbers::pi;

// A boundary whose points all sit at their segment centres: radius 30, except the
// band `cuspBand`, which reaches out to `cuspRadius` in every hue.
SegmentTable ringBoundary(int cuspBand, float cuspRadius) {
    // The band given must stick out beyond radius 30 in chroma, or the cusp would be found in
    // another band.
    SegmentTable t;
    colour::resetTable(t, 30.0f);
    for (int sector = 0; sector < colour::kHueSectors; ++sector) {
        colour::SegmentPoint& p = t.at(sector, cuspBand);
        const auto q = colour::fromSpherical(colour::sectorCentreHue(sector), colour::bandCentreElevation(cuspBand), cuspRadius);
        // The Cartesian point and its radius describe the same position, so both are overwritten
        // together; changing one alone would leave the entry contradicting itself.
        p.J = float(q.J), p.a = float(q.a), p.b = float(q.b);
        p.radius = cuspRadius;
    }
    return t;
}

GmaRecord defaults() {
    // Zeroed before the defaults go in, so no field starts out indeterminate.
    GmaRecord rec{};
    colour::setGmaDefaults(rec);
    return rec;
}

TEST(GmaPresets, CuspIsTheBandOfLargestChromaAtTheHue) {
    const SegmentTable t = ringBoundary(14, 60.0f);
    const double elevation = colour::bandCentreElevation(14);
    for (double hue : {0.3, 2.0, 4.5}) {
        const profiles::Cusp cusp = profiles::cuspAtHue(t, hue);
        // Lightness has a tight bound at any hue because neighbouring points share the same J,
        // which makes the chord between them level.
        EXPECT_NEAR(cusp.J, 50.0 + 60.0 * std::sin(elevation), 1e-4);
        // Between two sector centres the boundary runs along the chord.
        EXPECT_LE(cusp.C, 60.0 * std::cos(elevation) + 1e-4);
        // Halfway between centres 2*pi/21 apart the chord lies lowest, at cos(pi/21) or about
        // 0.989 of the full chroma, so a correct result falls at most about 1.1% short.
        EXPECT_GE(cusp.C, 60.0 * std::cos(elevation) * std::cos(kPi / 21.0) - 1e-4);
    }
}

TEST(GmaPresets, AnchorToolsSetTargetAndSpreadFromTheCusp) {
    const SegmentTable t = ringBoundary(14, 60.0f);
    const double blackJ = 10.0;
    const double cuspJ = 50.0 + 60.0 * std::sin(colour::bandCentreElevation(14));

    GmaRecord rec = defaults();
    profiles::kPointTool(rec, t, blackJ);
    // For a cusp at J 60 the window would run from 18 to 10 + 50 * 0.80 = 50. Its middle, 34, is
    // stored as (34 - 50) / 50 = -0.32 and its width, 32, as 0.32.
    const double lo = blackJ + 8.0, hi = blackJ + (cuspJ - blackJ) * 0.80;
    for (const colour::HueAnchor& a : rec.anchors) {
        EXPECT_NEAR(a.H[2], ((lo + hi) / 2.0 - 50.0) / 50.0, 1e-4);
        EXPECT_NEAR(a.H[1], (hi - lo) * 0.01, 1e-4);
    }
    // A cusp too dark for the window: the upper end is raised to the lower one.
    profiles::kPointTool(rec, t, 80.0);
    // The same record is used again, so values left over from the first call would show. Both ends
    // are now 88, giving width 0 and target 0.76.
    EXPECT_NEAR(rec.anchors[5].H[1], 0.0, 1e-12);
    EXPECT_NEAR(rec.anchors[5].H[2], ((88.0 + 88.0) / 2.0 - 50.0) / 50.0, 1e-12);

    GmaRecord lt = defaults();
    profiles::cuspLightnessTool(lt, t);
    profiles::cuspChromaTool(lt, t);
    for (const colour::HueAnchor& a : lt.anchors) {
        const profiles::Cusp cusp = profiles::cuspAtHue(t, a.hue);
        EXPECT_NEAR(a.H[2], (cuspJ - 50.0) / 50.0, 1e-4);
        // The target is 66% of the cusp chroma on the same scale around 50: a chroma of 50 gives
        // 33, stored as -0.34.
        EXPECT_NEAR(a.H[1], (0.66 * cusp.C - 50.0) / 50.0, 1e-12);
    }
}

TEST(GmaPresets, EachPresetBuildsItsRecord) {
    using colour::kBrightness, colour::kClipping, colour::kContrast, colour::kGamma, colour::kSaturation;
    const SegmentTable t = ringBoundary(13, 55.0f);
    // Indices into the record's anchors; the two shifts in each row below are expected in H[0] of
    // these anchors.
    constexpr int kCyan = 7, kBlue = 9;
    struct Expected {
        profiles::GmaPreset preset;
        const char* section;
        const char* description;
        int intent, method;
        double gamma, contrast, saturation, cyanShift, blueShift;
    };
    const Expected cases[] = {
        {profiles::GmaPreset::Accurate, "GMA_1", "Acurate", 1, 0, 0.37, 0.45, 0.45, 0.0, 0.0},
        {profiles::GmaPreset::Saturation, "GMA_2", "Saturation", 2, 1, 0.37, 0.45, 0.5, 0.4, -0.45},
        {profiles::GmaPreset::Photo, "GMA_3", "Photo", 3, 0, 0.37, 0.45, 0.45, 0.37, -0.44},
    };
    for (const Expected& e : cases) {
        // Start from a record that is not the defaults: the presets reset it first, but
        // keep the disabled flag.
        GmaRecord rec = defaults();
        // The opposite of the expected method, so the check passes only if the preset really
        // writes it.
        rec.method = 1 - e.method;
        rec.global[kClipping] = 0.1;
        rec.anchors[3].H[4] = 0.7;
        rec.disabled = 1;
        profiles::applyGmaPreset(e.preset, rec, t, 12.0);
        EXPECT_EQ(profiles::presetSection(e.preset), e.section);
        EXPECT_EQ(rec.description.view(), e.description);
        EXPECT_EQ(rec.intent, e.intent);
        EXPECT_EQ(rec.method, e.method) << e.description;
        EXPECT_DOUBLE_EQ(rec.global[kGamma], e.gamma);
        EXPECT_DOUBLE_EQ(rec.global[kContrast], e.contrast);
        EXPECT_DOUBLE_EQ(rec.global[kSaturation], e.saturation);
        EXPECT_DOUBLE_EQ(rec.global[kClipping], 0.85);
        EXPECT_DOUBLE_EQ(rec.global[kBrightness], 0.5);
        EXPECT_DOUBLE_EQ(rec.anchors[kCyan].H[0], e.cyanShift);
        EXPECT_DOUBLE_EQ(rec.anchors[kBlue].H[0], e.blueShift);
        EXPECT_EQ(rec.anchors[3].H[4], 0.0);
        EXPECT_EQ(rec.disabled, 1);
    }

    // "Ac" and "Ph" share the KPOINT window, "St" targets the cusp itself.
    GmaRecord ac = defaults(), st = defaults(), direct = defaults();
    profiles::applyGmaPreset(profiles::GmaPreset::Accurate, ac, t, 12.0);
    profiles::applyGmaPreset(profiles::GmaPreset::Saturation, st, t, 12.0);
    profiles::kPointTool(direct, t, 12.0);
    // Exact equality holds only if the preset leaves the tool's window values untouched
    // afterwards.
    for (int n = 0; n < colour::kHueAnchors; ++n) {
        EXPECT_EQ(ac.anchors[n].H[1], direct.anchors[n].H[1]);
        EXPECT_EQ(ac.anchors[n].H[2], direct.anchors[n].H[2]);
        EXPECT_NEAR(st.anchors[n].H[2], (profiles::cuspAtHue(t, st.anchors[n].hue).J - 50.0) / 50.0, 1e-12);
    }

    // "Df" names the record as it stands.
    GmaRecord df = defaults();
    // Neither this value nor the method below is a default, so a reset like the one in the other
    // presets would be noticed.
    df.anchors[2].H[3] = 0.25;
    df.method = 1;
    profiles::applyGmaPreset(profiles::GmaPreset::Default, df, t, 12.0);
    EXPECT_EQ(df.description.view(), "Default");
    EXPECT_EQ(df.intent, 0);
    EXPECT_EQ(df.method, 1);
    EXPECT_EQ(df.anchors[2].H[3], 0.25);
    EXPECT_EQ(profiles::presetSection(profiles::GmaPreset::Default), "GMA_0");
}

}  // namespace
