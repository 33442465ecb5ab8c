// The sample profile set the build makes in the Profiles folder of the host program
// directory (beside the built quendra and Quendra_Pro.drv).
#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <memory>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"
#include "platform/ini_file.h"
#include "profiles/printer_model.h"

namespace {

using namespace quendra;
using colour::Lab;

// The folder is found from the built program's path, so these tests need the build to have made
// the samples first.
std::filesystem::path sampleDir() { return std::filesystem::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"; }

// Colour difference by the CIEDE2000 formula, with its three weights left at 1. Lab is copied into
// the lcms2 struct because the library takes pointers to its own type.
double deltaE2000(const Lab& x, const Lab& y) {
    const cmsCIELab a{x.L, x.a, x.b}, b{y.L, y.a, y.b};
    return cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
}

TEST(SampleProfiles, EveryPrintModeHasAProfileOfTheBuiltInModel) {
    struct Sample {
        const char* file;
        const char* category;
        int dpi;
    };
    // The resolution does not follow the mode one to one: NORMAL and HIRES both expect 300, so the
    // category text is what tells them apart.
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
        // The table's path is worked out from the profile, so this also checks that the profile
        // leads to a table that loads.
        colour::loadLookupTable(table, colour::profileLookupTablePath(path));
        EXPECT_TRUE(table.valid) << s.file;
    }
}

// Compares two routes for one screen colour: its appearance as Lab, and the Lab the printer model
// predicts for the inks looked up in the compiled table.
TEST(SampleProfiles, NormalProfilePrintsInGamutColoursAsTheyAppear) {
    const auto path = sampleDir() / "Quendra_CMYK_Normal.icc";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    const auto model = profiles::makeBuiltinModel();
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, path);
    colour::loadLookupTable(engine->lookupTable, colour::profileLookupTablePath(path));
    engine->gma.active.disabled = 1;

    for (const colour::Rgb8 rgb : {colour::Rgb8{128, 128, 128}, colour::Rgb8{200, 150, 120}, colour::Rgb8{90, 110, 160},
                                   colour::Rgb8{120, 160, 90}, colour::Rgb8{180, 80, 90}, colour::Rgb8{40, 40, 45}}) {
        const colour::Jab jab = colour::neutraliseMonitorBlack(engine->conversions, colour::rgbToJab(engine->conversions, rgb));
        const Lab source = colour::jabToLab(engine->conversions, jab);
        // A round trip through the model moves a colour it cannot print. Stopping here keeps such
        // a colour from being taken for an error in the table.
        ASSERT_LT(deltaE2000(model->toLab(model->toDevice(source)), source), 1.0) << "not in gamut";
        const auto inks = colour::lookupInkValues(*engine, rgb.R, rgb.G, rgb.B, false);
        // The lookup puts black first and the model takes it last, on a scale of 0 to 1. Inks of
        // 51, 0, 255, 0 become 0, 1, 0, 0.2.
        const Lab printed = model->toLab(profiles::Cmyk{inks[1] / 255.0, inks[2] / 255.0, inks[3] / 255.0, inks[0] / 255.0});
        EXPECT_LT(deltaE2000(printed, source), 2.0) << int(rgb.R) << "," << int(rgb.G) << "," << int(rgb.B);
    }
    // Paper white takes no ink.
    const auto white = colour::lookupInkValues(*engine, 255, 255, 255, false);
    // One sum covers the four channels.
    EXPECT_EQ(white[0] + white[1] + white[2] + white[3], 0);
}

}  // namespace
