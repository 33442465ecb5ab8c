/*
 * Tests the GMA editor from the inside out: edits to a record in memory, reading and writing
 * [GMA_n] sections as text, the pictures drawn from the engine, and the window driven by scripted
 * clicks and answers. The engine fixture loads a sample profile, and the window fixture builds on
 * it with a copy in a temporary folder, so the sample itself is never written. The last test
 * closes the loop through the command line: it prints, edits the profile in the dialog and prints
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>

#include "colour/colour_engine.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/ui.h"
#include "profiles/gma_editor/forms/gma_editor_form.h"
#include "profiles/gma_editor/gma_editing.h"
#include "profiles/gma_editor/gma_editor_pictures.h"
#include "profiles/gma_editor/profile_sections.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using namespace quendra::profiles::gma_editor;
using colour::GmaRecord;
namespace fs = std::filesystem;

// The record keeps its hues in radians, while the graph and the tests count in degrees.
constexpr double kDegree = std::numbers::pi / 180.0;
// Indexes into GmaRecord::anchors in hue order. The enum is unscoped so that a name can be used
// directly as an index or an int argument.
enum { Maroon, Red, Orange, Yellow, Lime, Green, Jade, Cyan, Aqua, Blue, Purple, Magenta };

// The starting point of most tests. The anchors' H parameters are all 0 in it, which the checks
// for untouched values rely on.
GmaRecord defaults() {
    GmaRecord rec{};
    colour::setGmaDefaults(rec);
    return rec;
}

// The sample profiles lie in a Profiles folder beside the command-line program.
fs::path sampleProfile() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc"; }

// Binary mode keeps line ends and the profile's binary part as they are. A missing file gives an
// empty string.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& p, std::string_view text) {
    // The temporary stream closes at the end of the statement, so the text is on disk when the
    // function returns.
    std::ofstream(p, std::ios::binary) << text;
}

// ---- Editing the record ----

TEST(GmaEditing, GraphEditsGiveTheseValues) {
    struct Case {
        const char* name;
        std::function<void(GmaRecord&)> edit;
        int anchor, mode;
        double expected;
        double others;   // what the other anchors' edited parameter holds afterwards
    };
    // The graph puts +1 at y = 0, 0 at y = 75 and -1 at y = 150, so y = 45 gives (75 - 45) / 75 =
    // 0.4, and points outside are clamped. Ctrl moves all anchors together. A nudge adds 0.01 and
    // may step over the limit once, from 0.995 to 1.005, but is refused when the value is already
    // beyond 1.
    const Case cases[] = {
        {"drag to the top edge", [](GmaRecord& r) { dragAnchor(r, 2, Red, 0, false); }, Red, 2, 1.0, 0.0},
        {"drag past the bottom edge", [](GmaRecord& r) { dragAnchor(r, 2, Red, 400, false); }, Red, 2, -1.0, 0.0},
        {"drag above the graph", [](GmaRecord& r) { dragAnchor(r, 0, Cyan, -30, false); }, Cyan, 0, 1.0, 0.0},
        {"drag with Ctrl", [](GmaRecord& r) { dragAnchor(r, 5, Blue, 45, true); }, Blue, 5, 0.4, 0.4},
        {"nudge up from 0.995 once",
         [](GmaRecord& r) {
             r.anchors[Green].H[3] = 0.995;
             nudgeAnchor(r, 3, Green, 1);
         },
         Green, 3, 1.005, 0.0},
        {"nudge up from 0.995 twice",
         [](GmaRecord& r) {
             r.anchors[Green].H[3] = 0.995;
             nudgeAnchor(r, 3, Green, 1);
             EXPECT_FALSE(nudgeAnchor(r, 3, Green, 1));
         },
         Green, 3, 1.005, 0.0},
        {"nudge down", [](GmaRecord& r) { nudgeAnchor(r, 1, Jade, -1); }, Jade, 1, -0.01, 0.0},
        {"clear", [](GmaRecord& r) {
             for (auto& a : r.anchors) a.H[4] = 0.3;
             clearParameter(r, 4);
         },
         Aqua, 4, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GmaRecord rec = defaults();
        c.edit(rec);
        EXPECT_NEAR(rec.anchors[c.anchor].H[c.mode], c.expected, 1e-12);
        for (int n = 0; n < colour::kHueAnchors; ++n) {
            if (n != c.anchor) {
                EXPECT_NEAR(rec.anchors[n].H[c.mode], c.others, 1e-12) << "anchor " << n;
            }
            // An edit belongs to one mode, so the other nine parameters of each anchor must still
            // be exactly 0.
            for (int m = 0; m < 10; ++m) {
                if (m == c.mode) continue;
                EXPECT_EQ(rec.anchors[n].H[m], 0.0) << "anchor " << n << " H" << m;
            }
        }
    }
}

TEST(GmaEditing, DragReturnsTheAnchorsHueAndTheReadoutShowsIt) {
    GmaRecord rec = defaults();
    // y = 30 stands for (75 - 30) / 75 = 0.6. The return value is the anchor's own hue rounded to
    // whole degrees, not the place of the mouse.
    EXPECT_EQ(dragAnchor(rec, 0, Magenta, 30, false), 337);   // 336.81 degrees
    EXPECT_EQ(anchorReadout(rec, 0, Magenta), "Magenta  0.600");
    EXPECT_EQ(hueDegrees(-10.0 * kDegree), 350);
}

TEST(GmaEditing, HotAnchorIsTheHighestNumberedWithinFivePixels) {
    GmaRecord rec = defaults();
    rec.anchors[Green].hue = 140.0 * kDegree;   // 3 degrees from Lime (137)
    // Both are in reach, Lime 1 pixel away and Green 2. Green wins by its higher number although
    // Lime is nearer.
    EXPECT_EQ(hotAnchor(rec, 0, 138, 75), Green);
    // Exactly 5 pixels from Lime still counts, while Green is 8 away.
    EXPECT_EQ(hotAnchor(rec, 0, 132, 75), Lime);
    EXPECT_EQ(hotAnchor(rec, 0, 131, 75), -1);      // 6 pixels off
    EXPECT_EQ(hotAnchor(rec, 0, 137, 81), -1);
    rec.anchors[Lime].H[0] = 0.5;                   // its point moves to y = 37
    // Green is only 3 pixels away across but still at y = 75, so the height rules it out.
    EXPECT_EQ(hotAnchor(rec, 0, 137, 40), Lime);
    EXPECT_EQ(hotAnchor(rec, 1, 137, 40), -1);      // another mode shows another parameter
}

TEST(GmaEditing, HueToolShiftsTheNamedAnchorsTowardThePrinterHues) {
    const GmaRecord before = defaults();
    // Cyan, magenta, yellow, red, green, blue of a printer: every hue 10 degrees above
    // its anchor's, but the red one 60 degrees (1.2 of the 50-degree unit) away.
    PrinterHues hues{};
    const std::array<int, 6> named{Cyan, Magenta, Yellow, Red, Green, Blue};
    // The printer hues come in the order cyan, magenta, yellow, red, green, blue, which is not the
    // anchors' order; named translates between the two.
    for (std::size_t i = 0; i < 6; ++i) hues[i] = before.anchors[named[i]].hue + 10.0 * kDegree;
    hues[3] = before.anchors[Red].hue + 60.0 * kDegree;

    GmaRecord rec = before;
    rec.anchors[Orange].H[0] = 0.7;
    // With a strength of 0 the tool returns false and must not touch the record, not even the
    // value set by hand.
    EXPECT_FALSE(hueShiftTool(rec, hues, 0.0));
    EXPECT_EQ(rec.anchors[Orange].H[0], 0.7);

    ASSERT_TRUE(hueShiftTool(rec, hues, 0.5));
    EXPECT_NEAR(rec.anchors[Cyan].H[0], 0.1, 1e-9);         // 10 degrees x 0.5 / 50
    EXPECT_NEAR(rec.anchors[Red].H[0], 0.6, 1e-9);          // 60 x 0.5 / 50
    EXPECT_NEAR(rec.anchors[Orange].H[0], 0.35, 1e-9);      // mean of Red and Yellow
    EXPECT_NEAR(rec.anchors[Maroon].H[0], 0.35, 1e-9);      // mean of Red and Magenta
    // At full strength red comes to 60 / 50 = 1.2, which is out of range and set to 0. Orange
    // still gets (1.2 + 0.2) / 2 = 0.7; a mean taken after red was cleared would be 0.1.
    ASSERT_TRUE(hueShiftTool(rec, hues, 1.0));
    EXPECT_EQ(rec.anchors[Red].H[0], 0.0);                  // 1.2: 50 degrees or more
    EXPECT_NEAR(rec.anchors[Orange].H[0], 0.7, 1e-9);       // the mean was taken before
    // A hue below zero counts from 0 ... 2 pi.
    hues[0] = before.anchors[Cyan].hue - 2.0 * std::numbers::pi;
    // The hue one full turn below cyan's anchor is the same hue, so after wrapping no shift is
    // left.
    ASSERT_TRUE(hueShiftTool(rec, hues, 1.0));
    EXPECT_NEAR(rec.anchors[Cyan].H[0], 0.0, 1e-9);
}

TEST(GmaEditing, RefreshRoundsTheGlobalValuesToHundredths) {
    GmaRecord rec = defaults();
    rec.global[colour::kGamma] = 0.384;
    rec.global[colour::kClipping] = 0.855;
    // The spare value is outside the rounding and must keep its four decimals.
    rec.global[colour::kSpare] = 0.1234;
    roundGlobalValues(rec);
    EXPECT_EQ(rec.global[colour::kGamma], 0.38);
    EXPECT_EQ(rec.global[colour::kClipping], 0.86);
    EXPECT_EQ(rec.global[colour::kSpare], 0.1234);
}

TEST(GmaEditing, ClipboardAlwaysSaysGma0AndReadsBackAsTheRecord) {
    test::TempDir dir;
    GmaRecord rec = defaults();
    rec.description.assign("Photo");
    rec.intent = 3;
    rec.method = 1;
    rec.anchors[Blue].H[0] = -0.44;
    // The file has to exist first, because writeGmaSection throws on a missing one.
    writeText(dir / "p.ini", "");
    writeGmaSection(dir / "p.ini", "GMA_3", rec);
    GmaRecord read = defaults();
    ASSERT_EQ(readGmaSection(dir / "p.ini", "GMA_3", read), "");
    const std::string text = clipboardText(read);
    EXPECT_EQ(text.rfind("[GMA_0]\r\nDESC=Photo\r\nRI#=3\r\nGMA=0.0000,0.8500,", 0), 0u) << text;
    // The clipboard form leaves out the method and the disabled flag, though the record was
    // written with method 1. That is why the pasted record below still has the default method 0.
    EXPECT_EQ(text.find("M#"), std::string::npos);
    EXPECT_EQ(text.find("DISSABLED"), std::string::npos);
    GmaRecord pasted = defaults();
    colour::readGmaRecord(platform::IniFile(text), "GMA_0", pasted);
    EXPECT_EQ(pasted.anchors[Blue].H[0], -0.44);
    EXPECT_EQ(pasted.method, 0);
}

// ---- Profile sections ----

TEST(GmaSections, WritingChangesOnlyTheSection) {
    GmaRecord rec = defaults();
    rec.description.assign("Edited");
    rec.intent = 4;
    rec.anchors[Cyan].H[0] = 0.25;
    // head and tail have to come back byte for byte; what lies between them is the rewritten
    // section.
    struct Case {
        const char* name;
        std::string before, head, tail;   // before = head + old section + tail
    };
    const std::string crlfHead = "; comment\r\n[Profile Info]\r\nName=x\r\n\r\n";
    const std::string crlfTail = "[GBD]\r\nCOUNT=0\r\n";
    // The byte order mark, the spaces around the equals sign and those at the line's end would be
    // lost if the file were parsed and written anew.
    const std::string lfHead = "\xEF\xBB\xBF[A]\nk = v  \n";
    // [gma_20] starts with the name of the section sought, so a comparison by prefix would damage
    // it.
    const std::string lfTail = "[gma_20]\nDESC=keep\n";
    const Case cases[] = {
        {"CR LF, section in the middle", crlfHead + "[GMA_2]\r\nDESC=old\r\nEXTRA=1\r\n" + crlfTail, crlfHead, crlfTail},
        {"LF with a BOM, header in other case", lfHead + "[ gma_2 ]\nRI#=1\n" + lfTail, lfHead, lfTail},
        {"section missing, no final line end", "[A]\nk=v", "[A]\nk=v\n", ""},
        {"empty file", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string after = withGmaSection(c.before, "GMA_2", rec);
        ASSERT_EQ(after.substr(0, c.head.size()), c.head);
        // Without this check the length computed for section could wrap below zero when head and
        // tail overlap.
        ASSERT_GE(after.size(), c.head.size() + c.tail.size());
        EXPECT_EQ(after.substr(after.size() - c.tail.size()), c.tail);
        const std::string section = after.substr(c.head.size(), after.size() - c.head.size() - c.tail.size());
        // The new section follows the line ends of its file. Plain LF is expected only where the
        // text has line feeds but no CR LF, so the empty file gets CR LF.
        const bool lf = c.before.find('\n') != std::string::npos && c.before.find("\r\n") == std::string::npos;
        EXPECT_EQ(section.find('\r') == std::string::npos, lf) << section;
        // A key the editor does not know stays in the section, while DESC and the others are
        // replaced.
        if (c.before.find("EXTRA=1") != std::string::npos) {
            EXPECT_NE(section.find("EXTRA=1"), std::string::npos);
        }
        GmaRecord read = defaults();
        colour::readGmaRecord(platform::IniFile(after), "GMA_2", read);
        EXPECT_EQ(read.description.view(), "Edited");
        EXPECT_EQ(read.intent, 4);
        EXPECT_EQ(read.anchors[Cyan].H[0], 0.25);
    }
}

TEST(GmaSections, AProfileThatCannotBeReadIsNotReplaced) {
    test::TempDir dir;
    fs::create_directory(dir / "profile.icc");   // exists, but is no file
    EXPECT_THROW(writeGmaSection(dir / "profile.icc", "GMA_1", defaults()), platform::FileError);
    EXPECT_TRUE(fs::is_directory(dir / "profile.icc"));
    EXPECT_THROW(writeGmaSection(dir / "no" / "such" / "p.icc", "GMA_1", defaults()), platform::FileError);
    // The folder exists and only the file is missing: writing must not create a profile that holds
    // nothing but a GMA section.
    EXPECT_THROW(writeGmaSection(dir / "missing.icc", "GMA_1", defaults()), platform::FileError);
    EXPECT_FALSE(fs::exists(dir / "missing.icc"));
}

TEST(GmaSections, ReadingSaysWhatWasWrongAndKeepsTheDefaults) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string text;   // "" = no file
        std::vector<std::string> said;
        double h3anchor3h1;   // H1 of anchor 3 after the read
        double gamma;
    };
    // A complete section body, from which the cases cut pieces with find and substr. Its sixth GMA
    // value, 0.7, differs from the default gamma of 0.38, so the result shows whether the list was
    // taken.
    const std::string full =
        "DESC=x\nRI#=2\nM#=0\nGMA=0,0.8,0.4,0.5,0.5,0.7,0\n"
        "H#0=0\nH#1=0\nH#2=0\nH#3=0.5,0.2,1\nH#4=0\nH#5=0\nH#6=0\nH#7=0\nH#8=0\nH#9=0\nH#10=0\nH#11=0\n";
    const Case cases[] = {
        {"complete", "[GMA_1]\n" + full, {}, 0.2, 0.7},
        {"no file", "", {"cannot be read"}, 0.0, 0.38},
        {"no section", "[GMA_0]\n" + full, {"no section [GMA_1]"}, 0.0, 0.38},
        {"missing keys", "[GMA_1]\nDESC=x\nH#3=0.5,0.2,1\n", {"missing RI#, M#, GMA, H#0", "H#11"}, 0.2, 0.38},
        {"an H item not a number", "[GMA_1]\n" + full.substr(0, full.find("H#3=")) + "H#3=0.5,x,1\n" +
                                       full.substr(full.find("H#4=")),
         {"H#3 holds \"x\""}, 0.0, 0.7},
        // The global values keep their defaults, the anchors are read.
        {"a GMA item not a number", "[GMA_1]\nGMA=0,abc,0.4,0.5,0.5,0.7,0\n" + full.substr(full.find("H#0=")),
         {"GMA holds \"abc\", which is not a number (the global values keep their defaults)"}, 0.2, 0.38},
        {"a short GMA list", "[GMA_1]\nGMA=0,0.8,0.4\n" + full.substr(full.find("H#0=")),
         {"GMA holds 3 values of 6"}, 0.2, 0.38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + ".icc");
        if (!c.text.empty()) writeText(p, c.text);
        GmaRecord rec = defaults();
        // A value that neither the files nor the defaults hold. Cases that read nothing expect
        // 0.0, so readGmaSection has to reset the record even when it fails, not leave the old
        // contents.
        rec.anchors[3].H[1] = 0.9;
        const std::string said = readGmaSection(p, "GMA_1", rec);
        // A clean read must say nothing at all. In the other cases the message only has to contain
        // each of the listed pieces.
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
        for (const std::string& s : c.said) EXPECT_NE(said.find(s), std::string::npos) << said;
        EXPECT_DOUBLE_EQ(rec.anchors[3].H[1], c.h3anchor3h1);
        EXPECT_DOUBLE_EQ(rec.global[colour::kGamma], c.gamma);
        EXPECT_EQ(fs::exists(p), !c.text.empty());   // reading writes nothing
    }
}

// ---- Pictures ----

class GmaEditorEngine : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test works on an engine
    // without a profile. The profile's data are loaded before the conversions are refreshed.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(sampleProfile()));
        colour::loadProfileColourData(engine, sampleProfile());
        colour::refresh(engine.conversions);
        engine.gma.toneStep = true;
    }
    colour::ColourEngine engine;
};

// Bitmaps store blue, green, red, and the result is turned into red, green, blue. Coordinates are
// rounded to the nearest pixel and not checked, so they must lie inside the bitmap.
std::array<std::uint8_t, 3> pixel(const platform::Bitmap& b, double x, double y) {
    const std::uint8_t* p = b.scanLine(int(std::lrint(y))) + int(std::lrint(x)) * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

TEST_F(GmaEditorEngine, SliceFollowsTheEngine) {
    GmaRecord& rec = engine.gma.active;
    // Shift, spread and target are all nonzero, so a figure that ignores one of them differs from
    // the engine's.
    for (auto& a : rec.anchors) a.H[0] = 0.2, a.H[1] = 0.3, a.H[2] = -0.1;
    const int hue = 200;
    const double h = hue * kDegree;
    const SliceFigures f = sliceFigures(engine, hue);
    EXPECT_DOUBLE_EQ(f.target, 50.0 + 50.0 * colour::hueParameter(rec, 2, h));
    EXPECT_DOUBLE_EQ(f.spread, 50.0 * colour::hueParameter(rec, 1, h));
    // The printer boundary at the shifted hue, after its black point.
    ASSERT_EQ(f.printer.size(), 22u);
    EXPECT_EQ(f.printer[0].J, engine.gamut.destinationBlackJ);
    // 0.2 of the 50-degree unit is 10 degrees, so the boundary is read at 210 and not at 200.
    const double shifted = h + 50.0 * kDegree * 0.2;
    // Entry 0 is the black point, so a band sits one place later. 0, 10 and 20 are the first,
    // middle and last of the 21 bands.
    for (int band : {0, 10, 20}) {
        const colour::JabPoint p = colour::boundaryPointAtHue(engine.gamut.printer, band, shifted);
        EXPECT_NEAR(f.printer[band + 1].J, p.J, 1e-9);
        EXPECT_NEAR(f.printer[band + 1].C, std::hypot(p.a, p.b), 1e-9);
    }
    // The grid counts in steps of ten: row 3 is J = 30 and column 7 is C = 70.
    const colour::PlanePoint g = colour::toneAndChromaStep(engine, 30.0, 70.0, h);
    EXPECT_EQ(f.grid[3][7].J, g.J);
    EXPECT_EQ(f.grid[3][7].C, g.C);
    // The cusp goes in at the unshifted hue and through the whole mapping, so the figure cannot
    // drift away from what a print does.
    const colour::Jab mapped =
        colour::gamutMap(engine, {f.cusp.J, f.cusp.C * std::cos(h), f.cusp.C * std::sin(h)});
    EXPECT_NEAR(f.mappedCusp.J, mapped.J, 1e-9);

    // Drawn: the band between the spread lines yellow, the printer outline blue.
    const platform::Bitmap slice = renderHueSlice(f);
    // J runs upward at two pixels a unit, so J lies at y = 200 - 2 J. Three pixels above the
    // target is 1.5 in J, well inside the spread.
    const double mid = 200.0 - 2.0 * f.target;
    EXPECT_EQ(pixel(slice, 399, mid - 3), (std::array<std::uint8_t, 3>{255, 255, 0}));
    // The upper spread line is held at J = 99 at most, so that it stays inside the picture.
    const SlicePoint top = slicePoint(std::min(99.0, f.target + f.spread), 0);
    EXPECT_EQ(pixel(slice, 399, top.y), (std::array<std::uint8_t, 3>{0, 0, 128}));
    const SlicePoint outline = slicePoint(f.printer[11].J, f.printer[11].C);
    EXPECT_EQ(pixel(slice, outline.x, outline.y)[2], 255) << outline.x << "," << outline.y;

    // K Clip draws no band.
    rec.method = colour::kMethodKClip;
    // The figures are computed again because the method belongs to the record they are taken from.
    const platform::Bitmap kClip = renderHueSlice(sliceFigures(engine, hue));
    EXPECT_NE(pixel(kClip, 399, mid - 3), (std::array<std::uint8_t, 3>{255, 255, 0}));
}

TEST_F(GmaEditorEngine, SliceColoursAreTheDisplayColoursOfTheirPoints) {
    platform::Bitmap slice(kSliceWidth, kSliceHeight, 24);
    // Painted white first, since the last check expects white where a colour is out of the
    // display's range.
    std::memset(slice.data(), 255, static_cast<std::size_t>(slice.stride()) * slice.height());
    paintSliceColours(slice, engine, 30, false, false);
    // J = 100 - i, C = j at (2j, 2i).
    const colour::Jab grey{60.0, 0.0, 0.0};
    const platform::Rgb want = displayColour(engine, grey);
    EXPECT_EQ(pixel(slice, 0, 80), (std::array<std::uint8_t, 3>{want.r, want.g, want.b}));
    // Each point fills a block of 2 x 2 pixels, so pixel (61, 81) below shows the colour of (60,
    // 80): C = 30 and J = 100 - 40 = 60.
    const colour::Jab jab = sliceColour(60, 80, 30);
    bool out = false;
    const platform::Rgb c = displayColour(engine, jab, &out);
    // If the point were out of range, the comparison below would be against a colour that is not
    // painted.
    ASSERT_FALSE(out);
    EXPECT_EQ(pixel(slice, 61, 81), (std::array<std::uint8_t, 3>{c.r, c.g, c.b}));
    // Far outside the display's range: white.
    EXPECT_EQ(pixel(slice, 398, 2), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

TEST(GmaEditorPictures, GraphShowsEachAnchorAtItsValue) {
    GmaRecord rec = defaults();
    rec.anchors[Red].H[2] = 0.6;   // y = 75 - 45 = 30
    const platform::Bitmap g = renderParameterGraph(rec, 2, 100);
    // Red's point is at x = 27, its hue in degrees, and y = 30; its circle reaches four pixels
    // higher.
    EXPECT_EQ(pixel(g, 27, 26), (std::array<std::uint8_t, 3>{0, 0, 0}));     // the circle's top
    EXPECT_EQ(pixel(g, 17, 75), (std::array<std::uint8_t, 3>{128, 128, 128}));   // the polyline climbs here
    EXPECT_EQ(pixel(g, 200, 75), (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(pixel(g, 100, 140), (std::array<std::uint8_t, 3>{0, 0, 0}));   // the current hue's mark
    EXPECT_EQ(pixel(g, 197, 20), (std::array<std::uint8_t, 3>{255, 255, 255}));   // the cyan line at 198 only
    EXPECT_EQ(pixel(g, 198, 20), (std::array<std::uint8_t, 3>{0, 255, 255}));
}

// ---- The window on the scripted backend ----

class RecordingUi : public platform::ScriptedUi {
public:
    // Keeps the command line and reports success, so a test can check the call without opening a
    // program.
    bool startProgram(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
    std::vector<std::vector<std::string>> started;
};

// dir is declared before profile, whose initializer uses it, since members are initialized in the
// order of their declaration.
class GmaEditorWindow : public GmaEditorEngine {
protected:
    void SetUp() override {
        // The engine is loaded from the sample, and the window then gets a copy of the same
        // profile. original holds the copy's bytes for the tests that expect no change.
        GmaEditorEngine::SetUp();
        fs::copy_file(sampleProfile(), profile);
        original = bytesOf(profile);
    }
    test::TempDir dir;
    fs::path profile = dir / "copy.icc";
    std::string original;
    RecordingUi ui;
};

TEST_F(GmaEditorWindow, WriteAsksAndWritesTheChosenSectionOnly) {
    Tfmakegma form(ui, engine, profile, nullptr);
    // Pressing on Red's point at (27, 75) picks the anchor, the move to y = 0 drags it to 1.0, and
    // the release ends the drag.
    form.mouse(form["GraphBox"], platform::ui::Form::Mouse::Down, 27, 75);
    form.mouse(form["GraphBox"], platform::ui::Form::Mouse::Move, 27, 0);
    form.mouse(form["GraphBox"], platform::ui::Form::Mouse::Up, 27, 0);
    EXPECT_EQ(form.record().anchors[Red].H[0], 1.0);
    EXPECT_EQ(form.currentHue(), 27);
    form.select(form["SectionList"], 7);
    form.select(form["IntentList"], 5);
    form.typeText(form["DescEdit"], "A description longer than the forty characters it can hold");

    // Assigning replaces the queue of answers. After a No the file must be unchanged to the byte,
    // and the Yes below then writes the same edits.
    ui.replies = {platform::ModalResult::No};
    form.click("WriteButton");
    EXPECT_EQ(bytesOf(profile), original);

    ui.replies = {platform::ModalResult::Yes};
    form.click("WriteButton");
    EXPECT_EQ(ui.messages.back().text, "Write GMA to Profile?");
    EXPECT_EQ(ui.beeps, 1);
    const std::string after = bytesOf(profile);
    EXPECT_NE(after, original);
    // Everything but the new section is the profile as it was.
    EXPECT_EQ(after.substr(0, original.size()), original);
    GmaRecord read = defaults();
    ASSERT_EQ(readGmaSection(profile, "GMA_7", read), "");
    EXPECT_EQ(read.intent, 5);
    // The first forty characters of the text typed above.
    EXPECT_EQ(read.description.view(), "A description longer than the forty char");
    EXPECT_EQ(read.anchors[Red].H[0], 1.0);
}

TEST_F(GmaEditorWindow, ReadingABadSectionSaysSoAndTheWindowGoesOn) {
    writeText(profile, original + "[GMA_4]\r\nGMA=0,zz,0.4,0.5,0.5,0.7,0\r\nH#5=0.3,q\r\n");
    // Taken again after the damaged section was added, so the last check compares with the file as
    // the window found it.
    original = bytesOf(profile);
    Tfmakegma form(ui, engine, profile, nullptr);
    form.select(form["SectionList"], 4);
    form.click("ReadButton");
    ASSERT_FALSE(ui.messages.empty());
    const std::string said = ui.messages.back().text;
    EXPECT_NE(said.find("[GMA_4] of copy.icc"), std::string::npos) << said;
    // H#5 is not in the list: it is present, though one of its items is bad, and is reported
    // separately.
    EXPECT_NE(said.find("missing DESC, RI#, M#, H#0, H#1, H#2, H#3, H#4, H#6"), std::string::npos) << said;
    EXPECT_NE(said.find("GMA holds \"zz\", which is not a number"), std::string::npos) << said;
    EXPECT_NE(said.find("H#5 holds \"q\", which is not a number (read as 0)"), std::string::npos) << said;
    // As the profile library reads it: the global values keep their defaults, the anchors are read.
    EXPECT_EQ(form.record().anchors[5].H[0], 0.3);
    // The bar counts in hundredths, so the default gamma of 0.38 stands at 38.
    EXPECT_EQ(form["GammaBar"].position, 38);   // the defaults
    // The window must still take edits after the message. Orange's point is at x = 48, and y = 150
    // is the bottom of the graph, -1.
    form.mouse(form["GraphBox"], platform::ui::Form::Mouse::Down, 48, 75);
    form.mouse(form["GraphBox"], platform::ui::Form::Mouse::Move, 48, 150);
    EXPECT_EQ(form.record().anchors[Orange].H[0], -1.0);
    EXPECT_EQ(bytesOf(profile), original);
}

// A right click in the preview pastes the clipboard picture: the paint box and the
// engine's preview take it.
TEST_F(GmaEditorWindow, ARightClickInThePreviewPastesTheClipboardPicture) {
    Tfmakegma form(ui, engine, profile, nullptr);
    form.rightClick(form["PreviewBox"]);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Clipboard does not contain a valid graphic!");

    // Blue grows with x and green with y, so each pixel has its own colour. The largest values, 5
    // x 47 = 235 and 12 x 19 = 228, still fit a byte.
    platform::Bitmap picture(48, 20, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 48; ++x) {
            std::uint8_t* p = picture.scanLine(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(5 * x), p[1] = static_cast<std::uint8_t>(12 * y), p[2] = 200;
        }
    ui.setClipboardBitmap(picture);
    form.rightClick(form["PreviewBox"]);
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(form["PreviewBox"].bounds.width, 48);
    EXPECT_EQ(form["PreviewBox"].bounds.height, 20);
    EXPECT_EQ(engine.preview.width, 48);
    EXPECT_EQ(engine.preview.height, 20);
    // The pixel at (10, 5) has blue 5 x 10 = 50 and green 12 x 5 = 60, with red 200 throughout.
    form.mouse(form["PreviewBox"], platform::ui::Form::Mouse::Down, 10, 5);   // the pasted pixel is the probe
    EXPECT_TRUE(form["SourceSwatch"].colour == (platform::Rgb{200, 60, 50}));
}

TEST_F(GmaEditorWindow, AProfileWithoutBoundaryOrTableIsSaidAndNothingIsWritten) {
    const fs::path thin = dir / "thin.icc";
    writeText(thin, "[Profile Info]\r\nName=thin\r\n");
    const std::string before = bytesOf(thin);
    // The missing boundary is already reported while the window is built, before any button is
    // pressed.
    Tfmakegma form(ui, engine, thin, nullptr);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_NE(ui.messages.back().text.find("no gamut boundary [GBD]"), std::string::npos);
    form.click("LoadButton");
    EXPECT_NE(ui.messages.back().text.find("no lookup table"), std::string::npos);
    form.click("InspectButton");   // nothing probed yet: nothing to do
    // A press in the colour bars chooses a colour to probe, which gives the next click on
    // InspectButton something to show.
    form.mouse(form["UpperBars"], platform::ui::Form::Mouse::Down, 100, 10);
    EXPECT_TRUE(form["ProbeSwatch"].colour.has_value());
    form.click("InspectButton");
    EXPECT_EQ(form["InspectMemo"].text.rfind("RGB  : ", 0), 0u);   // the probe works on the defaults
    EXPECT_NE(form["InspectMemo"].text.find("INK     : 0 , 0 , 0 , 0 , 0 , 0"), std::string::npos);
    EXPECT_EQ(bytesOf(thin), before);

    // Without any profile the commands that need one say so.
    Tfmakegma none(ui, engine, {}, nullptr);
    EXPECT_EQ(none["TitleLabel"].caption, "Click to Load Profile");
    // Counted after the window is built, so the one message more can come only from the click.
    const std::size_t said = ui.messages.size();
    none.click("WriteButton");
    EXPECT_EQ(ui.messages.size(), said + 1);
    EXPECT_NE(ui.messages.back().text.find("No profile is loaded"), std::string::npos);
}

TEST_F(GmaEditorWindow, PresetsStoresKeysAndTheEditor) {
    Tfmakegma form(ui, engine, profile, nullptr);
    // The preset button asks before it writes to the profile, so the answer has to be queued
    // first.
    ui.replies = {platform::ModalResult::Yes};
    form.click("PresetSt");
    GmaRecord read = defaults();
    ASSERT_EQ(readGmaSection(profile, "GMA_2", read), "");
    EXPECT_EQ(read.description.view(), "Saturation");
    EXPECT_EQ(read.method, colour::kMethodKClip);
    EXPECT_EQ(read.anchors[Cyan].H[0], 0.4);
    EXPECT_EQ(form["SectionList"].itemIndex, 2);
    EXPECT_EQ(form["MethodList"].itemIndex, 1);

    // Slot 1 keeps the preset's record through a reset.
    form.rightClick(form["Slot1"]);
    form.click("ResetButton");
    EXPECT_EQ(form.record().anchors[Cyan].H[0], 0.0);
    form.click("Slot1");
    EXPECT_EQ(form.record().anchors[Cyan].H[0], 0.4);
    // A right click on a preset reads its section back.
    form.click("ResetButton");
    // Section 9 is chosen first, so the 2 seen afterwards must have been set by the right click.
    form.select(form["SectionList"], 9);
    form.rightClick(form["PresetSt"]);
    EXPECT_EQ(form["SectionList"].itemIndex, 2);
    EXPECT_EQ(form.record().anchors[Cyan].H[0], 0.4);
    EXPECT_EQ(form["DescEdit"].text, "Saturation");

    // F3 edits the target; CLR clears only it.
    form.key(form["GraphBox"], "F3");
    EXPECT_EQ(form.editMode(), 2);
    form.click("CLRTool");
    // Mode 2 shows H[2], so the clear must leave the hue shift in H[0] alone.
    EXPECT_EQ(form.record().anchors[Cyan].H[2], 0.0);
    EXPECT_EQ(form.record().anchors[Cyan].H[0], 0.4);

    form.click("EditCurrent1");
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_EQ(ui.started[0], (std::vector<std::string>{"xdg-open", profile.string()}));

    ui.inputs = {std::string("x")};
    form.click("SetMinAngle1");
    EXPECT_NE(ui.messages.back().text.find("not a valid integer"), std::string::npos);

    // "Hue" against the profile's printer: every shift within the 50-degree unit; a
    // cancelled or non-numeric answer changes nothing.
    form.click("ResetButton");
    ui.inputs = {std::string("1.0")};
    form.click("HueTool");
    int shifted = 0;
    // More than six shifted anchors means that the ones between the six printer colours were moved
    // too, by the means of their neighbours.
    for (const auto& a : form.record().anchors) {
        EXPECT_LT(std::abs(a.H[0]), 1.0);
        shifted += a.H[0] != 0.0;
    }
    EXPECT_GT(shifted, 6);
    // A copy, so that a change made by the two refused commands below would show.
    const GmaRecord afterHue = form.record();
    ui.inputs = {std::string("much")};
    form.click("HueTool");
    ui.inputs = {std::nullopt};
    form.click("LSTool");
    EXPECT_EQ(std::memcmp(&afterHue, &form.record(), sizeof afterHue), 0);
}

TEST_F(GmaEditorWindow, BoundaryCommandsRepairAndSaveThePrinterGamut) {
    Tfmakegma form(ui, engine, profile, nullptr);
    // A copy of the table as loaded. p below refers into the engine's live table, so the test and
    // the window's commands work on the same point.
    const colour::SegmentTable loaded = engine.gamut.printer;
    colour::SegmentPoint& p = engine.gamut.printer.at(4, 9);
    // Only the polar values are wiped. The command has to rebuild them from J, a and b, and must
    // arrive at the radius the profile held.
    p.hue = 0.0f, p.radius = 0.0f;
    form.click("RecalcPolar1");
    const colour::Spherical s = colour::toSpherical(p.J, p.a, p.b);
    EXPECT_FLOAT_EQ(p.hue, static_cast<float>(s.hue));
    EXPECT_FLOAT_EQ(p.radius, static_cast<float>(s.radius));
    EXPECT_NEAR(p.radius, loaded.at(4, 9).radius, 1e-3);

    // Pull one point inward: smoothing moves it and beeps.
    p.J = 50.0f + (p.J - 50.0f) * 0.3f, p.a *= 0.3f, p.b *= 0.3f;
    // Copied before smoothing because p changes with the table. The dent pulls the point to 0.3 of
    // its distance from J = 50 on the grey axis: J = 80 would become 59.
    const colour::SegmentPoint dented = p;
    form.click("SmoothInkButton");
    EXPECT_GE(ui.beeps, 1);
    EXPECT_NE(std::memcmp(&dented, &engine.gamut.printer.at(4, 9), sizeof dented), 0);

    form.click("SaveGBDButton");
    colour::SegmentTable read;
    const float blackJ = colour::readBoundary(platform::IniFile::load(profile), read);
    // The boundary goes through decimal text in the profile, so the values are compared with a
    // tolerance.
    EXPECT_NEAR(blackJ, engine.gamut.destinationBlackJ, 1e-4);
    EXPECT_NEAR(read.at(4, 9).J, engine.gamut.printer.at(4, 9).J, 1e-4);
}

// Done when: a record the editor writes into a copy of a sample profile is the one the
// next print with its intent uses.
TEST(GmaEditorCli, TheNextPrintUsesTheWrittenRecord) {
    test::TempDir dir;
    test::CliRun how;
    how.env = test::privateFolders(dir.path());
    // The profile and its lookup table are separate files and are both copied, so the test works
    // on neither original.
    for (const char* ext : {".icc", ".LUT"})
        fs::copy_file(sampleProfile().replace_extension(ext), dir / (std::string("copy") + ext));
    // The copy names its own table.
    platform::IniFile ini = platform::IniFile::load(dir / "copy.icc");
    ini.writeString("Lookup Tables", "CIECAM97LUT", "copy.LUT");
    ini.save();
    // A photograph where they lie beside the checkout, else the demo picture.
    const std::optional<fs::path> photo =
        test::sharedPhoto("coffee.png").value_or(test::sourceDir() / "data" / "demo.png");
    const std::string copy = (dir / "copy.icc").string();
    // The arguments are the same each time but for the output file, so a difference between two
    // prints comes from the profile.
    const auto print = [&](const std::string& out) {
        const auto r = test::runQuendra(
            {"print", photo->string(), "--profile", copy, "--intent", "5", "--width", "40", "-o", out, "--yes"}, how);
        EXPECT_EQ(r.status, 0) << r.err;
        return bytesOf(out);
    };
    const std::string before = print((dir / "before.prn").string());
    // Drags the anchor at x = 198, Cyan, to the top of the graph and writes the record to section
    // 5, the one a print with --intent 5 uses.
    writeText(dir / "actions.txt",
              "select IntentList 5\nmouse GraphBox down 198 75\nmouse GraphBox move 198 0\nmouse GraphBox up 198 0\n"
              "select SectionList 5\nanswer Yes\nclick WriteButton\n");
    const auto r = test::runQuendra({"dialog", "gma-editor", "--profile", copy, "--actions", (dir / "actions.txt").string()},
                                    how);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(bytesOf(copy).find("[GMA_5]"), std::string::npos);
    const std::string after = print((dir / "after.prn").string());
    EXPECT_NE(before, after);
    // A repeated print gives the same bytes, so the difference found above comes from the written
    // record and not from chance in the output.
    EXPECT_EQ(after, print((dir / "again.prn").string()));
}

}  // namespace
