// The sample profile set the build makes in the Profiles folder of the host program
// directory (beside the built quendra and Quendra_Pro.drv).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "platform/ini_file.h"
#include "profiles/appearance_accuracy.h"
#include "profiles/printer_model.h"

namespace {

using namespace quendra;
using colour::Lab;

std::filesystem::path sampleDir() { return std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"; }

TEST(SampleProfiles, EveryPrintModeHasAProfileOfTheBuiltInModel) {
    struct Sample {
        const char* file;
        const char* category;
        int dpi;
    };
    for (const Sample s : {Sample{"Quendra_CMYK_Draft.icc", "DRAFT", 150}, Sample{"Quendra_CMYK_Normal.icc", "NORMAL", 300},
                           Sample{"Quendra_CMYK_HiRes.icc", "HIRES", 300}}) {
        const auto path = sampleDir() / s.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        const platform::IniFile ini = platform::IniFile::load(path);
        EXPECT_EQ(ini.readString("Search Info", "Profile_Catagory", ""), "CLR");
        EXPECT_EQ(ini.readString("Search Info", "PRN_Catagory", ""), "Quendra_Pro");
        EXPECT_EQ(ini.readString("Search Info", "INK_Set", ""), "CMYK");
        EXPECT_EQ(ini.readString("Search Info", "Output_Catagory", ""), s.category);
        EXPECT_EQ(ini.readInteger("PrintedSettings", "XResolution", 0), s.dpi);
        EXPECT_TRUE(ini.sectionExists("GBD"));

        colour::LookupTable table;
        colour::loadLookupTable(table, colour::profileLookupTablePath(path));
        EXPECT_TRUE(table.valid) << s.file;
    }
}

TEST(SampleProfiles, NormalProfilePrintsInGamutColoursAsTheyAppear) {
    const auto path = sampleDir() / "Quendra_CMYK_Normal.icc";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const auto model = profiles::makeBuiltinModel();
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, path);
    colour::loadLookupTable(engine->lookupTable, colour::profileLookupTablePath(path));

    const test::AppearanceAccuracy got = test::appearanceAccuracy(*engine, *model, 300, 5);
    ASSERT_EQ(got.errors.size(), 300u);
    EXPECT_LE(got.quantile(0.5), 1.0);
    EXPECT_LE(got.quantile(0.95), 3.0);
    EXPECT_LE(got.errors.back(), 5.0);
    EXPECT_TRUE(got.otherInksZero);

    // Paper white takes no ink.
    const auto white = colour::lookupInkValues(*engine, 255, 255, 255, false);
    EXPECT_EQ(white[0] + white[1] + white[2] + white[3], 0);
}

TEST(SampleProfiles, PaleColoursInsideTheGamutKeepTheirLightnessThroughEveryIntent) {
    // Pale tints the printer prints (and so lie inside its boundary) are moved little by
    // the gamut mapping of any intent: their lightness stays within a few units. A dent in
    // the boundary pulls such colours down by tens of units.
    const colour::ColourState state;
    const auto model = profiles::makeBuiltinModel();
    std::vector<profiles::Cmyk> inks;
    for (double a : {0.05, 0.1, 0.2})
        for (double b : {0.0, 0.05}) {
            inks.push_back({a, b, 0.0, 0.0});
            inks.push_back({0.0, a, b, 0.0});
            inks.push_back({b, 0.0, a, 0.0});
            inks.push_back({a, 0.0, b, 0.0});
            inks.push_back({b, a, 0.0, 0.0});
            inks.push_back({0.0, b, a, 0.0});
        }
    std::vector<Lab> labs(inks.size());
    model->toLab(inks, labs);
    for (const char* file : {"Quendra_CMYK_Normal.icc", "Quendra_CMYK_Draft.icc"}) {
        const auto path = sampleDir() / file;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        auto engine = std::make_unique<colour::ColourEngine>();
        colour::loadProfileColourData(*engine, path);
        for (int intent = 0; intent < 4; ++intent) {
            colour::GmaRecord rec = engine->gma.active;
            colour::selectGmaByIntent(*engine, intent, rec);
            colour::setActiveGmaRecord(*engine, rec);
            colour::buildAdjustedMonitorBoundary(*engine);   // as a table build prepares it
            // Saturation compresses towards the cusp's lightness and trades some lightness
            // of pale tints for chroma, Photo's softer knee moves them a little; a dent
            // still shows as tens of units.
            const double darker = intent == 2 ? 9.0 : intent == 3 ? 4.0 : 3.0;
            for (const Lab& lab : labs) {
                const colour::Jab jab = colour::labToJab(state, lab);
                const colour::Jab mapped = colour::gamutMap(*engine, jab);
                EXPECT_GT(mapped.J, jab.J - darker) << file << " intent " << intent << ": J " << jab.J << " a " << jab.a
                                                 << " b " << jab.b;
                EXPECT_LT(mapped.J, jab.J + 6.0) << file << " intent " << intent << ": J " << jab.J;
            }
        }
    }
}

}  // namespace
