// The GMA window list, its .gmw files, the colour chart and its spot colour list.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "colour/gma_multipoly_calc.h"
#include "platform/atomic_file.h"
#include "profiles/gma_windows/colour_chart.h"
#include "profiles/gma_windows/colour_graph.h"
#include "profiles/gma_windows/gma_window_list.h"
#include "profiles/gma_windows_fixture.h"
#include "support/test_support.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;
using profiles::GmaWindowList;

// A failed read counts as a test failure but does not stop the caller, which goes on with whatever
// the string then holds.
std::string bytesOf(const fs::path& p) {
    std::string s;
    EXPECT_TRUE(platform::readFile(p, s)) << p;
    return s;
}

// Binary mode keeps "\n" and "\r\n" as written. The temporary stream closes at the end of the
// statement, so the bytes are on disk before the caller reads them, and opening truncates, so the
// same path can be reused for the next case.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A window of a given size without rendering.
profiles::GmaWindow& addSized(GmaWindowList& list, int w, int h) {
    // The default record only fills the list entry; the blank bitmap stands for its preview. The
    // list adds the top panel to the picture's height, so that much is taken off here for the
    // whole window to come out h pixels high.
    colour::GmaRecord r{};
    colour::setGmaDefaults(r);
    return list.add(r, platform::Bitmap(w, h - profiles::kGmaWindowTopPanel, 24));
}

TEST(GmaWindowList, WindowsShowThePreviewAsGetGmaDataKind2Does) {
    GmaWorld world;
    GmaWindowList list;
    // A copy, not a reference: rendering three other records through the same engine must leave
    // its active record byte for byte as it was.
    const colour::GmaRecord before = world.driver.colour.gma.active;
    for (const colour::GmaRecord& r : variants(3)) list.add(world.driver.colour, r);
    EXPECT_EQ(std::memcmp(&before, &world.driver.colour.gma.active, sizeof before), 0) << "the active record is kept";
    for (const profiles::GmaWindow& w : list.windows()) {
        SCOPED_TRACE(w.caption);
        // getGmaData works from the driver's settings, so each window's record has to be put there
        // before kind 2 is asked for.
        world.driver.settings.Gma = w.record;
        const auto kind2 = plugin::getGmaData(world.driver, 2, 0, 0);
        ASSERT_NE(kind2, nullptr);
        ASSERT_EQ(kind2->width(), w.picture.width());
        ASSERT_EQ(kind2->height(), w.picture.height());
        // Rows are compared one at a time over width * 3 bytes, which leaves out any padding at
        // the end of a scan line.
        for (int y = 0; y < w.picture.height(); ++y)
            ASSERT_EQ(std::memcmp(kind2->scanLine(y), w.picture.scanLine(y), w.picture.width() * 3), 0) << "row " << y;
    }
    // Without this check, a renderer that ignored the record and gave every window the same
    // picture would pass the loop above.
    EXPECT_NE(std::memcmp(list.windows()[0].picture.data(), list.windows()[2].picture.data(),
                          list.windows()[0].picture.stride() * list.windows()[0].picture.height()),
              0)
        << "the variants map differently";
}

TEST(GmaWindowList, SavedFileLoadsAndSavesAgainByteForByte) {
    GmaWorld world;
    GmaWindowList list;
    for (const colour::GmaRecord& r : variants(5)) list.add(world.driver.colour, r);
    // Hiding windows 1 and 3 leaves V0, V2 and V4 to be saved. The sections are numbered without
    // gaps, so V2, third in the list, becomes GMW_1, and GMW_3 must not exist.
    list.windows()[1].visible = false;
    list.windows()[3].visible = false;
    const fs::path first = world.dir / "first.gmw", second = world.dir / "second.gmw";
    list.save(first, "Fixture.icc");
    const platform::IniFile ini(bytesOf(first));
    EXPECT_EQ(ini.readInteger("GMA WINDOWS", "COUNT", -1), 3);
    EXPECT_EQ(ini.readString("GMA WINDOWS", "PROFILENAME", ""), "Fixture.icc");
    EXPECT_EQ(ini.readString("GMW_1", "DESC", ""), "V2");
    EXPECT_FALSE(ini.sectionExists("GMW_3"));

    const colour::GmaRecord active = world.driver.colour.gma.active;
    GmaWindowList loaded;
    const profiles::WindowListLoad result = loaded.load(first, world.driver.colour, "fixture.ICC");
    EXPECT_EQ(result.loaded, 3);
    EXPECT_FALSE(result.differentProfile) << "names are compared ignoring case";
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(std::memcmp(&active, &world.driver.colour.gma.active, sizeof active), 0);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded.windows()[2].caption, "V4");
    for (const profiles::GmaWindow& w : loaded.windows()) EXPECT_TRUE(w.small);
    // The loaded windows show the same pictures as the ones saved.
    EXPECT_EQ(std::memcmp(loaded.windows()[1].picture.data(), list.windows()[2].picture.data(),
                          list.windows()[2].picture.stride() * list.windows()[2].picture.height()),
              0);
    // Saving what was loaded must lose nothing: any field dropped or rounded while reading would
    // show up as a byte difference here.
    loaded.save(second, "Fixture.icc");
    EXPECT_EQ(bytesOf(first), bytesOf(second));

    EXPECT_TRUE(loaded.load(first, world.driver.colour, "Other.icc").differentProfile);
}

TEST(GmaWindowList, BadFilesLoadWhatIsSoundAndNameTheRest) {
    GmaWorld world;
    GmaWindowList list;
    for (const colour::GmaRecord& r : variants(3)) list.add(world.driver.colour, r);
    const fs::path good = world.dir / "good.gmw";
    list.save(good, "Fixture.icc");
    const std::string text = bytesOf(good);

    // Each case gives the file's content and the expected result: windows loaded, whether the file
    // counts as empty, and how many messages name what was left out.
    struct Case {
        const char* name;
        std::string content;
        int loaded;
        bool empty;
        std::size_t skipped;
    };
    std::string badNumber = text;
    // The offset 4 steps over "GMA=", so only the first character of the first window's value is
    // spoiled and the other two windows still load.
    badNumber.replace(badNumber.find("GMA=") + 4, 1, "x");
    std::string missingSection = text;
    missingSection.replace(missingSection.find("[GMW_1]"), 7, "[XYZ_1]");
    std::string hugeCount = text;
    // The count is far beyond the three sections present. The loader has to give up with a single
    // message, not one for each missing number.
    hugeCount.replace(hugeCount.find("COUNT=3"), 7, "COUNT=2000000000");
    // The cut case keeps half the text and appends its own GMA WINDOWS section with COUNT=3; of
    // the three windows announced, one loads and two are named as skipped.
    const Case cases[] = {
        {"empty file", "", 0, true, 0},
        {"garbage", "\x01\x02 not an ini file at all \xff\n===\n[", 0, true, 0},
        {"cut in the middle", text.substr(0, text.size() / 2) + "\r\n[GMA WINDOWS]\r\nCOUNT=3\r\n", 1, false, 2},
        {"a value that is no number", badNumber, 2, false, 1},
        {"a section missing", missingSection, 2, false, 1},
        {"a count past the sections", hugeCount, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = world.dir / "bad.gmw";
        put(file, c.content);
        // A fresh list for each case, so its size reflects this load alone.
        GmaWindowList loaded;
        profiles::WindowListLoad r;
        ASSERT_NO_THROW(r = loaded.load(file, world.driver.colour, "Fixture.icc"));
        EXPECT_EQ(r.empty, c.empty);
        EXPECT_EQ(r.loaded, c.loaded);
        EXPECT_EQ(static_cast<int>(loaded.size()), c.loaded);
        EXPECT_EQ(r.skipped.size(), c.skipped) << (r.skipped.empty() ? "" : r.skipped.front());
    }
    // A file that cannot be opened throws, unlike damaged content, which is reported through the
    // result.
    GmaWindowList none;
    EXPECT_THROW(none.load(world.dir / "missing.gmw", world.driver.colour, ""), platform::FileError);
}

TEST(GmaWindowList, TileCascadeAndTheHolderOffset) {
    GmaWindowList list;
    list.panelWidth = 300;
    list.holderWidth = 260;
    // Each add moves the cascade offset on by 18, so three give 54. The limit is 260 - 200 = 60; a
    // fourth step would reach 72, so the offset returns to 0.
    for (int i = 0; i < 3; ++i) addSized(list, 143, 122);
    EXPECT_EQ(list.cascadeOffset, 54);
    addSized(list, 143, 122);
    EXPECT_EQ(list.cascadeOffset, 0) << "72 is past the holder's width - 200";
    list.windows().pop_back();
    // Two windows take 286 of the panel's 300 pixels. A third would end at 429, so it starts a new
    // row at y 122, the height of the first.
    list.tile();
    EXPECT_EQ(std::pair(list.windows()[0].x, list.windows()[0].y), std::pair(0, 0));
    EXPECT_EQ(std::pair(list.windows()[1].x, list.windows()[1].y), std::pair(143, 0));
    EXPECT_EQ(std::pair(list.windows()[2].x, list.windows()[2].y), std::pair(0, 122));
    // The cascade steps by 50 for each visible window. With the middle one hidden, the third
    // window lands at 50 instead of 100.
    list.windows()[1].visible = false;
    list.cascade();
    EXPECT_EQ(list.windows()[2].x, 50) << "hidden windows take no step";
    list.setAllSmall(true);
    EXPECT_EQ(list.windows()[0].width(), profiles::kGmaWindowMinWidth) << "half of 143, widened to its buttons";
    // Only the picture is halved, to 49 rows; the top panel keeps its full height.
    EXPECT_EQ(list.windows()[0].height(), profiles::kGmaWindowTopPanel + 49);
    list.clear();
    EXPECT_EQ(list.cascadeOffset, 0);
    EXPECT_EQ(list.itemsText(), "Items: 0");
}

TEST(GmaWindowList, DraggedWindowsSnapToTheirNeighbours) {
    GmaWindowList list;
    // The neighbour covers x 100 to 243 and y 50 to 172, which gives the edges expected below. The
    // first two cases are 3 pixels off in both directions and are pulled onto those edges.
    profiles::GmaWindow& other = addSized(list, 143, 122);
    other.x = 100;
    other.y = 50;
    addSized(list, 143, 122);
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {
        {246, 53, 243, 50},    // flush right of it, tops aligned
        {103, 175, 100, 172},  // directly below, left edges aligned
        {-20, -5, 0, 0},       // never outside the panel
        {400, 400, 400, 400},  // far away: as dragged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Index 1 is the dragged window itself, so the window at 100, 50 is its only neighbour.
        EXPECT_EQ(list.snap(1, c.x, c.y), std::pair(c.wantX, c.wantY));
    }
}

TEST(GmaWindowList, TheOriginalsWindowIsNeverPicked) {
    GmaWindowList list;
    std::vector<std::string> picked;
    list.onPick = [&](const profiles::GmaWindow& w) { picked.push_back(w.caption); };
    colour::GmaRecord r{};
    colour::setGmaDefaults(r);
    r.description.assign("Original");
    // A method of -1 is what marks the original's window; the caption alone does not decide it.
    r.method = -1;
    list.add(r, platform::Bitmap(10, 10, 24));
    r.description.assign("Photo");
    r.method = 0;
    list.add(r, platform::Bitmap(10, 10, 24));
    EXPECT_FALSE(list.pick(0));
    EXPECT_TRUE(list.pick(1));
    // A single entry shows that the refused pick did not run the callback either.
    EXPECT_EQ(picked, std::vector<std::string>{"Photo"});
    EXPECT_EQ(list.lastLoaded, "Photo");
}

TEST(ColourChart, GeometryAndNamedHues) {
    // The pitch is the largest at which a margin of one pitch and 16 columns fit the width: 17 *
    // 47 = 799 within 810, while 48 would need 816. For 303 it is 17 * 17 = 289, while 18 would
    // need 306.
    EXPECT_EQ(profiles::chartGeometry(810).pitch, 47);
    EXPECT_EQ(profiles::chartGeometry(810).patch, 41);
    EXPECT_EQ(profiles::chartGeometry(810).fontHeight, 27);
    EXPECT_EQ(profiles::chartGeometry(303).pitch, 17);
    EXPECT_EQ(profiles::chartGeometry(303).patch, 14);
    // Hue is circular, so 0 and 360 must give the same name.
    for (auto [angle, name] : {std::pair{180.0, "Cyan"}, std::pair{0.0, "Maroon"}, std::pair{360.0, "Maroon"},
                               std::pair{100.0, "Yellow"}, std::pair{320.0, "Magenta"}})
        EXPECT_EQ(profiles::kNamedHues[profiles::nearestNamedHue(angle)].name, name) << angle;
}

TEST(ColourChart, LabPatchesAndTheSpotListAgree) {
    GmaWorld world;
    colour::ColourEngine& engine = world.driver.colour;
    profiles::SpotList list;
    const double hue = 197.87;
    const platform::Bitmap chart =
        profiles::buildColourChart(engine, profiles::kPrintedChartWidth, profiles::kPrintedChartHeight, "C", true, &list, hue);
    // Three header lines, then one line for each patch: 20 rows, A to T, of 16 columns, in row
    // order from A1 to T16.
    ASSERT_EQ(list.size(), 3u + 320u);
    EXPECT_EQ(list[0], "[ColorChart Info]");
    EXPECT_EQ(list[1], "ChartName=C");
    EXPECT_EQ(list[2], "[Colors]");
    EXPECT_EQ(list[3].substr(0, 3), "A1=");
    EXPECT_EQ(list.back().substr(0, 4), "T16=");
    const double cmax = profiles::chartMaxChroma(engine, hue);
    EXPECT_GT(cmax, 0);
    // Patch T16 (row 19, column 15) at x 47 + 47·15, y 94 + 47·19: J 97.5, C 31·Cmax/30.
    const double theta = hue * M_PI / 180, C = 15.5 * cmax / 15;
    const colour::Lab lab = colour::jabToLab(engine.conversions, {97.5, C * std::cos(theta), C * std::sin(theta)});
    // The patch is 41 pixels square, so offsets 0 and 40 are its first and last pixels; checking
    // both corners proves position and size together.
    for (auto [x, y] : {std::pair{47 + 47 * 15, 94 + 47 * 19}, std::pair{47 + 47 * 15 + 40, 94 + 47 * 19 + 40}}) {
        const std::uint8_t* p = chart.scanLine(y) + x * 3;
        // The bytes hold L*, a*, b* in that order: L* scaled from 0..100 to 0..255, a* and b*
        // shifted by 128. Clamping covers colours beyond what a byte can hold.
        EXPECT_EQ(p[0], std::clamp(std::nearbyint(lab.L * 2.55), 0.0, 255.0));
        EXPECT_EQ(p[1], std::clamp(std::nearbyint(lab.a) + 128, 0.0, 255.0));
        EXPECT_EQ(p[2], std::clamp(std::nearbyint(lab.b) + 128, 0.0, 255.0));
    }
    // Offset 41 is the first pixel right of the patch, inside the 6 pixel gap that a pitch of 47
    // leaves.
    const std::uint8_t* gap = chart.scanLine(94 + 47 * 19) + (47 + 47 * 15 + 41) * 3;
    EXPECT_EQ(std::vector<int>(gap, gap + 3), (std::vector<int>{255, 128, 128})) << "L*a*b* white between patches";

    // Saved, read back and written again: the same bytes.
    const fs::path file = world.dir / "C.ini", again = world.dir / "again.ini";
    profiles::saveSpotList(file, list);
    const profiles::SpotListFile read = profiles::readSpotList(file);
    EXPECT_TRUE(read.skipped.empty());
    EXPECT_EQ(read.chartName, "C");
    ASSERT_EQ(read.entries.size(), 320u);
    profiles::SpotList rebuilt{"[ColorChart Info]", "ChartName=" + read.chartName, "[Colors]"};
    for (const profiles::SpotEntry& e : read.entries) {
        char line[128];
        // The same two decimals as the saved file; any other precision would break the byte
        // comparison.
        std::snprintf(line, sizeof line, "%s=%.2f,%.2f,%.2f", e.name.c_str(), e.L, e.a, e.b);
        rebuilt.push_back(line);
    }
    profiles::saveSpotList(again, rebuilt);
    EXPECT_EQ(bytesOf(file), bytesOf(again));
}

TEST(ColourChart, BadSpotListLinesAreSkippedAndNamed) {
    TempDir dir;
    put(dir / "bad.ini",
        "[ColorChart Info]\nChartName=X\n[Colors]\nA1=50.00,10.00,-5.00\nA2=fifty,1,2\nA3=1,2\nno equals sign\n"
        "A4=20,0,0 trailing\nA5=nan,0,0\nA6=70.5,-3,4");
    // A1 and A6 are sound, the latter even without a line end. The other five fail on a word, a
    // missing value, a missing equals sign, trailing text and a nan.
    const profiles::SpotListFile read = profiles::readSpotList(dir / "bad.ini");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].name, "A6");
    EXPECT_EQ(read.skipped.size(), 5u);
    EXPECT_EQ(read.skipped.front().substr(0, 7), "line 5:");
    EXPECT_THROW(profiles::readSpotList(dir / "missing.ini"), platform::FileError);
    // Each colour prints as itself from its own L*a*b* bytes.
    const auto spots = profiles::spotColoursOf(read.entries);
    // L* 50 gives 127.5, rounded to 128; a* 10 gives 138 and b* -5 gives 123. The spread is 0, so
    // the colour matches only its own bytes.
    EXPECT_EQ((std::vector<int>{spots[0].c1, spots[0].c2, spots[0].c3, spots[0].spread, spots[0].l, spots[0].a, spots[0].b}),
              (std::vector<int>{128, 138, 123, 0, 50, 10, -5}));
}

TEST(ColourGraph, CurvesAndAnchorsLandWhereTheirValuesSay) {
    colour::GmaRecord r{};
    colour::setGmaDefaults(r);
    // The same value at every anchor makes the curve a flat line, so its height does not depend on
    // the column examined.
    for (colour::HueAnchor& a : r.anchors) a.H[6] = 0.5;   // red curve at a quarter height
    const platform::Bitmap plot = profiles::paintColourGraph(r, 3, 360, 200);
    // Values run from 1 at the top to -1 at the bottom: 0.5 lands at 50 of 200, and -1 at 200, one
    // past the last row.
    EXPECT_EQ(profiles::graphY(0.5, 200), 50);
    EXPECT_EQ(profiles::graphY(-1, 200), 200);
    const int x = 180;   // between anchors, away from their lines
    auto px = [&](int xx, int yy) {
        const std::uint8_t* p = plot.scanLine(yy) + xx * 3;
        // The bitmap stores blue, green, red; the order is turned round so that expectations read
        // as RGB.
        return std::vector<int>{p[2], p[1], p[0]};
    };
    EXPECT_EQ(px(x, 50), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(px(x, 100), (std::vector<int>{0, 0, 0})) << "H0 of 0 on the middle line";
    EXPECT_EQ(px(x, 75), (std::vector<int>{255, 255, 255}));
}

}  // namespace
}  // namespace quendra::test

namespace quendra::test {
namespace {

TEST(GmaWindowList, ThePreviewsCommandsNameAndMarkTheirWindows) {
    GmaWorld world;
    colour::ColourEngine& engine = world.driver.colour;
    GmaWindowList list;
    engine.gma.active.description.assign("D");
    list.addCurrent(engine);
    // The first call renamed the active record to "D [0]", so this one starts from a name that
    // already carries a bracket.
    list.addCurrent(engine);
    EXPECT_EQ(list.windows()[0].caption, "D [0]");
    EXPECT_EQ(list.windows()[1].caption, "D [1]") << "the bracket is replaced, not repeated";
    EXPECT_EQ(engine.gma.active.description.view(), "D [1]");
    // 39 characters plus a bracketed number would exceed 40, so the caption is cut to that length.
    engine.gma.active.description.assign(std::string(39, 'x'));
    EXPECT_EQ(list.addCurrent(engine).caption.size(), 40u);

    const profiles::GmaWindow& original = list.addOriginal(engine);
    EXPECT_EQ(original.caption, "Original");
    EXPECT_TRUE(original.original());
    EXPECT_FALSE(list.pick(list.size() - 1));
    // The original is recorded with method -1, but that value must not stay behind in the engine's
    // active record.
    EXPECT_GE(engine.gma.active.method, 0) << "the active record stays mapped";

    // Numbering follows the position in the list, so after clearing it starts again at 0.
    list.clear();
    list.addAll(engine, variants(3));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.windows()[2].caption, "V2 [2]");
    EXPECT_EQ(list.windows()[2].x, 100) << "cascaded";
    list.windows()[1].visible = false;
    EXPECT_EQ(list.visibleRecords().size(), 2u);

    EXPECT_EQ(profiles::nextSampleListName(world.dir.path()).filename(), "GMW0001.GMW");
    // An empty file is enough to take the name: the next one is chosen by what exists, not by
    // content.
    std::ofstream(world.dir / "GMW0001.GMW") << "";
    EXPECT_EQ(profiles::nextSampleListName(world.dir.path()).filename(), "GMW0002.GMW");
}

}  // namespace
}  // namespace quendra::test
