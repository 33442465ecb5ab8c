// The soft-proof window on a sample profile and a small picture: what each control does
// to the active record, the probe and its pictures against the colour engine, the
// stored sections, the GMA settings files, the thumbnail and the doors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "platform/canvas.h"
#include "platform/ini_file.h"
#include "platform/ui/script.h"
#include "profiles/gma_preview/forms/preview_gma_form.h"
#include "profiles/gma_sections.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using namespace quendra::profiles::gma_preview;
namespace fs = std::filesystem;
using platform::ModalResult;

// The sample profile is found relative to the command line program's path, so a "Profiles" folder
// has to stand beside that program when the tests run.
fs::path sampleProfile() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc"; }

// A picture of four flat colours: red, green, blue and grey quarters.
platform::Bitmap quarters() {
    // The depth is 24 bits because at() below steps three bytes for each pixel.
    platform::Bitmap b(64, 48, 24);
    platform::Canvas c(b);
    c.fillRect({0, 0, 32, 24}, {220, 30, 30});
    c.fillRect({32, 0, 32, 24}, {30, 200, 40});
    c.fillRect({0, 24, 32, 24}, {40, 40, 210});
    c.fillRect({32, 24, 32, 24}, {128, 128, 128});
    return b;
}

// Reads one pixel of a 24-bit bitmap. The bytes lie in memory as blue, green, red, so they are
// turned round to build an Rgb8. The coordinates are not checked: a caller has to stay inside the
// bitmap.
colour::Rgb8 at(const platform::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Gives each test its own engine, scripted user interface and open window over a private copy of
// the sample profile. The window works on the engine and the ui it was given, so "form" is
// declared last and is therefore destroyed before both of them.
struct Preview : ::testing::Test {
    test::TempDir dir;
    fs::path profile = dir / "Quendra_CMYK_Normal.icc";
    std::unique_ptr<colour::ColourEngine> engine = std::make_unique<colour::ColourEngine>();
    platform::ScriptedUi ui;
    std::unique_ptr<TFPREVIEWGMA> form;

    // The profile is copied because some tests write to it. Its .LUT goes along under the same
    // base name, and the picture is set before the window opens so that the first proof already
    // has something to show.
    void SetUp() override {
        fs::copy_file(sampleProfile(), profile);
        fs::copy_file(fs::path(sampleProfile()).replace_extension(".LUT"), dir / "Quendra_CMYK_Normal.LUT");
        colour::loadProfileColourData(*engine, profile);
        const platform::Bitmap picture = quarters();
        colour::setPreviewFromHostBitmap(*engine, &picture);
        open();
    }
    // Replaces the window with a new one on the engine's active record. FormShow is not called
    // here, so a test that needs what it does calls it itself.
    void open() {
        form = std::make_unique<TFPREVIEWGMA>(*engine, ui);
        form->loadRecord(engine->gma.active, false);
    }
    colour::GmaRecord& active() { return engine->gma.active; }
    platform::ui::Control& c(const char* name) { return (*form)[name]; }
    // The proof box's point over the picture's pixel (x, y).
    std::pair<int, int> overPicture(int x, int y) {
        // The placement is worked out anew from the box's present size, so tests can name picture
        // pixels without knowing the margins: (8, 8) becomes (left + 8, top + 8).
        const ProofPlacement p = proofPlacement(*engine, c("p").bounds.width, c("p").bounds.height);
        return {p.left + x, p.top + y};
    }
};

// Runs a table of cases. Each one acts on the window, then looks at the engine's active record and
// the labels. The cases do not build on each other, because the loop at the end reloads the
// profile and reopens the window for each.
TEST_F(Preview, EveryControlEditsTheActiveRecord) {
    struct Case {
        const char* what;
        std::function<void(Preview&)> act;
        std::function<void(Preview&)> check;
    };
    const Case cases[] = {
        {"clipping bar", [](Preview& t) { t.form->scroll(t.c("scclipping"), 37); },
         [](Preview& t) {
             // The record stores the bar's position divided by 100, while the label keeps the
             // whole number.
             EXPECT_DOUBLE_EQ(t.active().global[colour::kClipping], 0.37);
             EXPECT_EQ(t.c("labelclipping").caption, "37 %");
         }},
        {"contrast bar", [](Preview& t) { t.form->scroll(t.c("sccontrast"), 70); },
         [](Preview& t) { EXPECT_DOUBLE_EQ(t.active().global[colour::kContrast], 0.70); }},
        {"gamma at 0", [](Preview& t) { t.form->scroll(t.c("scgamma"), 0); },
         [](Preview& t) {
             // The gamma label does not show the bar's position: the bottom of the bar reads 100 %
             // and the top reads 175 %, though the record holds 0.0 at the bottom.
             EXPECT_DOUBLE_EQ(t.active().global[colour::kGamma], 0.0);
             EXPECT_EQ(t.c("labelgamma").caption, "100 %");
         }},
        {"gamma at 100", [](Preview& t) { t.form->scroll(t.c("scgamma"), 100); },
         [](Preview& t) { EXPECT_EQ(t.c("labelgamma").caption, "175 %"); }},
        {"Less at 0 beeps and stays", [](Preview& t) {
             // Moving the bar to its end makes no sound. The one beep expected below comes from
             // the button press that cannot go lower.
             t.form->scroll(t.c("scsaturation"), 0);
             t.form->click("Less_scsaturation");
         },
         [](Preview& t) {
             EXPECT_DOUBLE_EQ(t.active().global[colour::kSaturation], 0.0);
             EXPECT_EQ(t.ui.beeps, 1);
         }},
        {"More by 10 at 95 gives 100", [](Preview& t) {
             // ScrollBar4 sets how far the Less and More buttons move a bar. With a step of 10, 95
             // would become 105, so the value is held at 100 and the window beeps.
             t.form->scroll(t.c("ScrollBar4"), 10);
             t.form->scroll(t.c("scbrightness"), 95);
             t.form->click("More_scbrightness");
         },
         [](Preview& t) {
             EXPECT_DOUBLE_EQ(t.active().global[colour::kBrightness], 1.0);
             EXPECT_EQ(t.ui.beeps, 1);
             EXPECT_EQ(t.c("Label20").caption, "10 %");
         }},
        {"More by the default nudge", [](Preview& t) {
             // ScrollBar4 is left alone here, so this pins the default step at 4: 50 becomes 54,
             // stored as 0.54.
             t.form->scroll(t.c("sccontrast"), 50);
             t.form->click("More_sccontrast");
         },
         [](Preview& t) { EXPECT_DOUBLE_EQ(t.active().global[colour::kContrast], 0.54); }},
        {"reset to the saved value", [](Preview& t) {
             // The bar is moved first so that the reset has something to undo. The target is the
             // record last loaded, not zero and not the built-in default.
             t.form->scroll(t.c("sccontrast"), 3);
             t.form->click("ResetContrast");
         },
         [](Preview& t) {
             EXPECT_DOUBLE_EQ(t.active().global[colour::kContrast], t.form->savedRecord().global[colour::kContrast]);
         }},
        {"hue shift of the selected anchor", [](Preview& t) { t.form->scroll(t.c("ScrollBar2"), 80); },
         [](Preview& t) {
             // An anchor's hue shift is item 0 of its H row, also stored as position over 100, but
             // its label shows the fraction with two decimals instead of a percentage.
             EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[0], 0.8);
             EXPECT_EQ(t.c("Label13").caption, "0.80");
         }},
        {"polar blend of the selected anchor", [](Preview& t) { t.form->scroll(t.c("ScrollBar3"), -30); },
         [](Preview& t) { EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[6], -0.3); }},
        {"hue + twice, then -", [](Preview& t) {
             // The hue buttons move by 5, not by the step of ScrollBar4: 0, 5, 10, then back to 5,
             // stored as 0.05.
             t.form->scroll(t.c("ScrollBar2"), 0);
             t.form->click("SpeedButton7");
             t.form->click("SpeedButton7");
             t.form->click("SpeedButton6");
         },
         [](Preview& t) { EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[0], 0.05); }},
        {"hue + stops at 100", [](Preview& t) {
             // 98 plus 5 would be 103, so the shift is held at 100, stored as 1.0.
             t.form->scroll(t.c("ScrollBar2"), 98);
             t.form->click("SpeedButton7");
         },
         [](Preview& t) { EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[0], 1.0); }},
        {"Reset of the anchor", [](Preview& t) {
             // Both values are moved off zero first, so the checks show that one button clears the
             // hue shift (H[0]) and the polar blend (H[6]) together.
             t.form->scroll(t.c("ScrollBar2"), 40);
             t.form->scroll(t.c("ScrollBar3"), 40);
             t.form->click("SpeedButton8");
         },
         [](Preview& t) {
             EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[0], 0.0);
             EXPECT_DOUBLE_EQ(t.active().anchors[t.form->selectedAnchor()].H[6], 0.0);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new ui sets the beep count back to zero; otherwise the beeps of one case would be
        // counted in the next. It is assigned in place, so the address the open window knows stays
        // the same.
        ui = platform::ScriptedUi();
        colour::loadProfileColourData(*engine, profile);
        open();
        // Taken after open(), so that anything the opening itself does to the record is not blamed
        // on the case.
        const colour::GmaRecord before = active();
        k.act(*this);
        k.check(*this);
        // Only the anchor the probe selected changes; the others keep their values.
        for (int n = 0; n < colour::kHueAnchors; ++n) {
            if (n == form->selectedAnchor()) continue;
            // Compared exactly, without the tolerance used elsewhere: these values are not meant
            // to be recalculated at all.
            for (int r = 0; r < 10; ++r) EXPECT_EQ(active().anchors[n].H[r], before.anchors[n].H[r]);
        }
    }
}

// The point (8, 8) lies in the red quarter, where taking the saturation to 0 has to show. The
// colour is copied out beforehand because the scroll repaints the same picture.
TEST_F(Preview, TheProofFollowsTheRecordAfterTheScrollEnds) {
    const auto [x, y] = overPicture(8, 8);
    const colour::Rgb8 before = at(c("p").picture, x, y);
    form->scroll(c("scsaturation"), 0);
    const colour::Rgb8 after = at(c("p").picture, x, y);
    EXPECT_NE(before, after);
    // The shadow sits right of and below the picture.
    const ProofPlacement p = proofPlacement(*engine, c("p").bounds.width, c("p").bounds.height);
    // The two points outside the picture have different greys: 226 two pixels past the right edge
    // and 240 two pixels under the lower edge, near the left corner.
    EXPECT_EQ(at(c("p").picture, p.left + p.width + 2, p.top + 10), (colour::Rgb8{226, 226, 226}));
    EXPECT_EQ(at(c("p").picture, p.left + 2, p.top + 2 + p.height), (colour::Rgb8{240, 240, 240}));
}

// Presses the mouse in the red quarter and compares the probe with the engine's own results, then
// tries two presses that must leave the probe as it was.
TEST_F(Preview, ProbingThePreviewPicksTheColourAndItsFigures) {
    const auto [x, y] = overPicture(4, 4);
    form->mouse(c("p"), platform::ui::Form::Mouse::Down, x, y);
    // This is a reference and follows later presses. The colour is copied into "source" so that
    // the checks at the end compare with the first press and not with itself.
    const Probe& probe = form->probe();
    const colour::Rgb8 source = probe.colour;
    // The limits are wide because the preview keeps its colours in a palette, so the exact 220,
    // 30, 30 of the drawn quarter is not demanded.
    EXPECT_GT(source.R, 150);
    EXPECT_LT(source.G, 80);
    EXPECT_EQ(probe.anchor, nearestAnchor(active(), probe.hue));
    EXPECT_EQ(active().anchors[probe.anchor].name.str(), c("Label9").caption);
    // With the Default method the window's prediction is the engine's mapping of the probe.
    ASSERT_NE(active().method, colour::kMethodKClip);
    // The prediction is the probe's Jab colour mapped into the gamut and then turned into Lab. The
    // figures are floating point and get a tolerance; the reproduction is an 8-bit colour and has
    // to match exactly.
    const colour::Lab mapped = colour::jabToLab(engine->conversions, colour::gamutMap(*engine, probe.jab));
    EXPECT_NEAR(probe.predicted.L, mapped.L, 1e-9);
    EXPECT_NEAR(probe.predicted.a, mapped.a, 1e-9);
    EXPECT_EQ(probe.reproduction, colour::jabToRgb(engine->conversions, colour::gamutMap(*engine, probe.jab)));
    EXPECT_NE(c("StatusBar1").text.find("RGB " + std::to_string(source.R) + ","), std::string::npos);

    // Outside the drawn picture, or with a palette of one entry, nothing is probed.
    form->mouse(c("p"), platform::ui::Form::Mouse::Down, 2, 2);
    // The press at (2, 2) was in box coordinates, which lies in the margin around the picture, so
    // the red probe has to remain.
    EXPECT_EQ(form->probe().colour, source);
    // Cuts the engine's shared palette and does not put it back, so this has to be the last part
    // of the test.
    engine->preview.palette.resize(1);
    // The point (40, 30) lies in the grey quarter. A probe that went through would turn the stored
    // red into grey, so an unchanged colour shows that the press was ignored.
    form->mouse(c("p"), platform::ui::Form::Mouse::Down, overPicture(40, 30).first, overPicture(40, 30).second);
    EXPECT_EQ(form->probe().colour, source);
}

// Nearness is a plain difference of angles. 359 and 1 degrees are only two degrees apart round the
// circle, yet they belong to different anchors.
TEST_F(Preview, AnchorsNearTheEndsOfTheCircleDoNotWrapAround) {
    colour::GmaRecord rec{};
    colour::setGmaDefaults(rec);
    // nearestAnchor takes radians, so the degrees are converted.
    const double d = std::numbers::pi / 180.0;
    EXPECT_EQ(rec.anchors[nearestAnchor(rec, 359 * d)].name.str(), "Magenta");
    EXPECT_EQ(rec.anchors[nearestAnchor(rec, 1 * d)].name.str(), "Maroon");
    // The hint takes a pixel position and the width of the bar: 30 of 273 falls in Red's cell.
    EXPECT_EQ(anchorBarHint(rec, 30, 273), "Hue: Red (27 Deg)");
}

// Works out where the probe and its mapped colour should be drawn and looks for their fills there.
// Both points are computed before "Options" is pressed, while the picture and the probe belong
// together.
TEST_F(Preview, TheSliceShowsBothGamutsTheProbeAndItsMappedPoint) {
    form->mouse(c("P3"), platform::ui::Form::Mouse::Down, 30, 10);   // the Red anchor's cell
    const Probe& probe = form->probe();
    // Held by reference, so the same name shows the repainted slice after the click further down.
    platform::Bitmap& slice = c("P8").picture;
    const int W = slice.width(), H = slice.height(), w2 = W / 2;
    // The slice's own scale: chroma 0 to 200 runs from the middle to the right edge, and J 0 to
    // 100 runs from the bottom up. In a slice of 200 x 100, chroma 100 at J 50 lands on x = 100 +
    // 50 and y = 100 - 50.
    auto point = [&](const colour::Jab& j) {
        return std::pair<int, int>{w2 + static_cast<int>(std::round(w2 * std::hypot(j.a, j.b) / 200.0)),
                                   H - static_cast<int>(std::round(H * j.J / 100.0))};
    };
    const auto [px, py] = point(probe.jab);
    const auto [mx, my] = point(colour::gamutMap(*engine, probe.jab));
    // The line between the two circles crosses their centres; their fills lie beside it.
    auto near = [&](int x, int y, colour::Rgb8 want) {
        // Searches the 3 x 3 pixels around the point; one match is enough.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(slice, x + dx, y + dy) == want) return true;
        return false;
    };
    EXPECT_TRUE(near(px, py, probe.colour));
    EXPECT_TRUE(near(mx, my, probe.reproduction));
    // Mid-grey lies inside both gamuts: printer fill on the plain slice, the colour itself
    // once "Options" is down.
    EXPECT_EQ(at(slice, w2 + 2, H / 2), (colour::Rgb8{252, 252, 252}));
    form->click("dadvanced");
    EXPECT_NE(at(slice, w2 + 2, H / 2), (colour::Rgb8{252, 252, 252}));
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the caption begins with these words.
    EXPECT_EQ(c("Label29").caption.rfind("Hue Angle: ", 0), 0u);
}

TEST_F(Preview, PatchesRunFromTheBlackEndToTheWhiteEnd) {
    form->scroll(c("ScrollBar1"), 3);
    const platform::Bitmap& originals = c("P1").picture;
    // These points lie in the first and the last patch. Both colours are copied, so the later
    // press is compared with what was on screen before it.
    const colour::Rgb8 first = at(originals, 2, 2), last = at(originals, 110, 110);
    // The sum of the three channels runs from 0 to 765, so the limits ask for a nearly black and a
    // nearly white patch without fixing the exact colours.
    EXPECT_LT(first.R + first.G + first.B, 150);
    EXPECT_GT(last.R + last.G + last.B, 600);
    // Clicking a patch probes its colour.
    form->mouse(c("P1"), platform::ui::Form::Mouse::Down, 110, 110);
    EXPECT_EQ(form->probe().colour, last);
}

TEST_F(Preview, TheMarkerAndStripFollowTheHueBar) {
    platform::Bitmap marker(198, 17, 24);
    // At position -100 the marker stands at the left edge: x = 0 is black, and x = 100 keeps the
    // background colour passed in.
    paintSliderMarker(-100, 155, {240, 240, 240}, marker);
    EXPECT_EQ(at(marker, 0, 0), (colour::Rgb8{0, 0, 0}));
    EXPECT_EQ(at(marker, 100, 0), (colour::Rgb8{240, 240, 240}));
    // The strip puts the anchor's hue shift back after drawing.
    const double h0 = active().anchors[form->selectedAnchor()].H[0];
    paintHueShiftStrip(*engine, form->selectedAnchor(), c("p5").picture);
    // The strip is drawn from the engine's active record, so a shift that came back even slightly
    // different would mean that painting had edited the user's settings.
    EXPECT_EQ(active().anchors[form->selectedAnchor()].H[0], h0);
    EXPECT_NE(at(c("p5").picture, 0, 5), at(c("p5").picture, 150, 5));
}

TEST_F(Preview, MethodTwoClosesThePagesAndTheWindowNarrows) {
    // A page is opened first. With all pages closed the window is 445 wide already, and the check
    // on the width below would prove nothing.
    form->click("dimage");
    EXPECT_EQ(form->clientWidth, 766);
    // A copy is changed and loaded, so the window learns of method 2 through loadRecord and not
    // behind its back.
    colour::GmaRecord rec = active();
    rec.method = 2;
    form->loadRecord(rec, true);
    EXPECT_FALSE(c("dimage").enabled);
    EXPECT_FALSE(c("dcolor").enabled);
    EXPECT_EQ(form->clientWidth, 445);
    EXPECT_TRUE(c("dnone").down);
}

// The status bar spans the window at both widths: intent and profile on its first line,
// the probe's readout on the second.
TEST_F(Preview, TheStatusBarSpansTheWindowOnTwoLines) {
    form->FormShow();
    const platform::ui::Control& bar = c("StatusBar1");
    EXPECT_EQ(bar.bounds.width, form->clientWidth);
    EXPECT_EQ(bar.bounds.y + bar.bounds.height, form->clientHeight);
    // The line break has to exist before the text is cut: without one, nl + 1 would wrap to 0 and
    // the second check would compare the whole text.
    const std::size_t nl = bar.text.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(bar.text.substr(0, nl), bar.items[0] + "  |  Profile: Quendra_CMYK_Normal.icc");
    EXPECT_EQ(bar.text.substr(nl + 1), form->probe().status);
    // Opens and hides the two pages in turn, so the bar has to follow the window as it widens and
    // as it narrows, ending with everything closed.
    for (const char* button : {"dcolor", "Hide1", "dadvanced", "Hide3"}) {
        form->click(button);
        EXPECT_EQ(bar.bounds.width, form->clientWidth) << button;
    }
    EXPECT_EQ(form->clientWidth, 445);
}

TEST_F(Preview, StoredSectionsLoadByNameAndByQuickButton) {
    // Entry 0 names the active record and the stored sections follow, so in this profile entry n +
    // 1 stands for section GMA_n. The list is held by reference and shows later changes.
    const auto& items = c("COMBOGMA").items;
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[1], "Default");
    EXPECT_TRUE(c("dquick2").enabled);
    form->select(c("COMBOGMA"), 3);
    EXPECT_EQ(active().intent, 2);
    EXPECT_EQ(items[0], active().description.str());
    // Loading a section also moves the saved record, so the reset buttons go back to the chosen
    // section and not to the one before it.
    EXPECT_EQ(form->savedRecord().intent, 2);
    form->click("dquick3");
    EXPECT_EQ(active().intent, 3);
    EXPECT_EQ(c("StatusBar1").items[0], "Intent: 3 Photo");
}

TEST_F(Preview, ADamagedSectionIsReportedAndReadsAsDefaults) {
    platform::IniFile ini = platform::IniFile::load(profile);
    // Only the second item is broken. The 0.4 in contrast's place could be read, yet the checks
    // below expect the default contrast: one bad item turns down the whole line.
    ini.writeString("GMA_1", "GMA", "0,zero,0.4,0.5,0.5,0.4,0");
    ini.save();
    // The section was changed on disk after the window opened, so the list is filled again before
    // the entry is chosen.
    form->fillList();
    form->select(c("COMBOGMA"), 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("GMA: 'zero' is not a number"), std::string::npos);
    colour::GmaRecord defaults{};
    colour::setGmaDefaults(defaults);
    EXPECT_DOUBLE_EQ(active().global[colour::kContrast], defaults.global[colour::kContrast]);
}

TEST_F(Preview, GmaSettingsFilesStoreAndRestoreTheRecord) {
    form->scroll(c("sccontrast"), 66);
    // Answers for the file dialog are queued before the click that asks for them. The name has no
    // extension: the window adds .gma, and the file name becomes the record's description.
    ui.fileChoices.push_back((dir / "mine").string());
    form->click("SaveGMA");
    EXPECT_EQ(active().description.str(), "mine.gma");
    const colour::GmaRecord saved = active();

    // Moves the contrast away from the saved 0.66, so that only a real load can bring it back.
    form->scroll(c("sccontrast"), 10);
    ui.fileChoices.push_back((dir / "mine.gma").string());
    form->click("OpenGMA");
    EXPECT_DOUBLE_EQ(active().global[colour::kContrast], saved.global[colour::kContrast]);
    EXPECT_TRUE(ui.messages.empty());

    // Made for another profile: said, and loaded all the same.
    platform::IniFile other = platform::IniFile::load(dir / "mine.gma");
    other.writeString("GMA WINDOWS", "PROFILENAME", "Other.icc");
    other.save();
    form->scroll(c("sccontrast"), 10);
    ui.fileChoices.push_back((dir / "mine.gma").string());
    form->click("OpenGMA");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "This GMA file was created for a different profile!\r\rOther.icc\rQuendra_CMYK_Normal.icc");
    EXPECT_DOUBLE_EQ(active().global[colour::kContrast], saved.global[colour::kContrast]);

    // No entries: a warning, and the record stays.
    std::ofstream(dir / "empty.gma") << "[GMA WINDOWS]\r\nCOUNT=0\r\n";
    // The contrast stands at 0.66 after the load above. Moving it to 0.10 first shows that the
    // empty file neither loads anything nor resets the record.
    form->scroll(c("sccontrast"), 10);
    ui.fileChoices.push_back((dir / "empty.gma").string());
    form->click("OpenGMA");
    EXPECT_EQ(ui.messages.back().text, "This file does not contain any GMA Data");
    EXPECT_DOUBLE_EQ(active().global[colour::kContrast], 0.10);
}

// The default is both the record loading the profile makes active ([GMA_0]) and the one
// selecting it puts into the settings ([GAM_0]).
TEST_F(Preview, MakeDefaultWritesTheProfileOnlyWhenAsked) {
    form->scroll(c("sccontrast"), 71);
    // The whole file is compared, so answering No may not alter a single byte of the profile.
    const std::string before = test::readFileText(profile);
    ui.replies.push_back(ModalResult::No);
    form->click("MakeDefault");
    EXPECT_EQ(test::readFileText(profile), before);
    ui.replies.push_back(ModalResult::Yes);
    form->click("MakeDefault");
    // Reads back from disk, not from the window, and checks both sections, since each serves a
    // different reader.
    EXPECT_DOUBLE_EQ(profiles::readProfileGma(profile, 0).record.global[colour::kContrast], 0.71);
    const profiles::GmaRead stored = profiles::readGmaSection(platform::IniFile::load(profile), "GAM_0");
    EXPECT_TRUE(stored.found);
    EXPECT_DOUBLE_EQ(stored.record.global[colour::kContrast], 0.71);
}

TEST_F(Preview, TheThumbnailGoesToTheCallbackAtFiftyMillimetres) {
    int calls = 0, resolution = 0;
    // The checks inside run during the click. "resolution" is carried out of the callback so that
    // it can be compared once the call count is known.
    form->printCallback = [&](int kind, const platform::Bitmap& picture, int x, int y) {
        ++calls;
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(x, y);
        EXPECT_EQ(picture.width(), engine->preview.width);
        resolution = x;
    };
    ui.replies.push_back(ModalResult::No);
    form->click("dprintmini");
    EXPECT_EQ(calls, 0);
    ui.replies.push_back(ModalResult::Yes);
    form->click("dprintmini");
    EXPECT_EQ(calls, 1);
    // 1.968503937 is 50 mm in inches (50 / 25.4), so the resolution is what makes the picture that
    // wide on paper. A width of 64 pixels would give 32.5, rounded to 33.
    EXPECT_EQ(resolution, static_cast<int>(std::nearbyint(engine->preview.width / 1.968503937007874)));
    // The answer No copied nothing either: the one clipboard picture comes from the second run.
    EXPECT_EQ(ui.clipboardBitmaps, 1);
}

TEST_F(Preview, AProfileWithoutBoundaryOrTableIsSaidAndTheWindowWorksOnTheDefaults) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before it is loaded.
    std::ofstream(dir / "bare.icc") << "[Profile Info]\r\nProfile_Desc=bare\r\n";
    colour::loadProfileColourData(*engine, dir / "bare.icc");
    open();
    form->FormShow();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "bare.icc has no gamut boundary: the soft proof maps into a default printer gamut");
    // With no stored sections, only the entry for the active record is left.
    EXPECT_EQ(c("COMBOGMA").items.size(), 1u);
    form->scroll(c("sccontrast"), 30);
    EXPECT_DOUBLE_EQ(active().global[colour::kContrast], 0.30);

    int printed = 0;
    form->printCallback = [&](int, const platform::Bitmap&, int, int) { ++printed; };
    ui.replies.push_back(ModalResult::Yes);
    form->click("dprintmini");
    // Without a table the callback is not reached although the answer was Yes, but the picture
    // still goes to the clipboard.
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(ui.messages.back().text, "bare.icc has no lookup table: the thumbnail is not printed");
    EXPECT_EQ(ui.clipboardBitmaps, 1);
    EXPECT_EQ(test::readFileText(dir / "bare.icc"), "[Profile Info]\r\nProfile_Desc=bare\r\n");
}

TEST_F(Preview, DoorsWithoutTheirToolSaySoAndChangeNothing) {
    const colour::GmaRecord before = active();
    for (const char* door : {"Samples", "Calibration", "DGRAB", "SpeedButton1", "dshowwindowlist", "AddAll", "DSHOWGRAPH"})
        form->click(door);
    ui.replies.push_back(ModalResult::No);   // "Do you wish to cancel this operation?" No: on to the editor
    form->click("Advanced");
    // Seven doors give messages 0 to 6, the question asked by "Advanced" is 7, and the editor's
    // own message is 8.
    ASSERT_EQ(ui.messages.size(), 9u);
    EXPECT_EQ(ui.messages[0].text, "Samples is not available yet");
    EXPECT_EQ(ui.messages[2].text, "GMA windows is not available yet");
    EXPECT_EQ(ui.messages[8].text, "The GMA editor is not available yet");
    // Compares the bytes of the whole record, so a change in any field would be noticed, also one
    // that has no control in the window.
    EXPECT_EQ(std::memcmp(&before, &active(), sizeof before), 0);
}

// Runs the preview as a caller does, through showGmaPreview with a script. Button2 gives false and
// leaves the caller's record alone; Button1 gives true and hands back the tuned one.
TEST(PreviewWindow, OpensOnTheTestPictureAndAcceptTakesTheTunedRecord) {
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, sampleProfile());
    colour::GmaRecord record = engine->gma.active;
    {
        platform::ui::ScriptUi ui(platform::ui::parseActions("scroll sccontrast 12\nclick Button2\n"));
        EXPECT_FALSE(showGmaPreview(*engine, ui, record));
        EXPECT_NE(record.global[colour::kContrast], 0.12);
    }
    // 64 patches of 20 x 20: red levels across, green levels major and blue minor down.
    ASSERT_EQ(engine->preview.width, 80);
    ASSERT_EQ(engine->preview.height, 320);
    auto source = [&](int x, int y) {
        // A pixel holds only an index: the map gives the palette entry, and the entry gives its
        // source colour.
        const auto& p = engine->preview;
        return p.palette[static_cast<std::size_t>(p.indexMap[static_cast<std::size_t>(y * p.width + x)])].source;
    };
    // The levels are 0, 85, 170 and 255. x = 70 is column 3, so red is 255, and y = 10 is row 0. y
    // = 110 is row 5, which is green level 1 and blue level 1 (5 = 1 * 4 + 1), so with column 1
    // all three are 85. y = 310 is row 15, level 3 for both.
    EXPECT_EQ(source(70, 10), (colour::Rgb8{255, 0, 0}));
    EXPECT_EQ(source(30, 110), (colour::Rgb8{85, 85, 85}));
    EXPECT_EQ(source(10, 310), (colour::Rgb8{0, 255, 255}));

    platform::ui::ScriptUi ui(platform::ui::parseActions("scroll sccontrast 12\nclick Button1\n"));
    EXPECT_TRUE(showGmaPreview(*engine, ui, record));
    EXPECT_DOUBLE_EQ(record.global[colour::kContrast], 0.12);
}

}  // namespace
