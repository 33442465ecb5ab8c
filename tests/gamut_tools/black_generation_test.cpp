/*
 * Checks the black-generation editor at three levels: its form driven in-process by scripted
 * actions, its drawing functions read back pixel by pixel, and the command-line dialog run against
 * a private settings folder. Form edits go straight into the engine's workingUcr, and the way the
 * window closes decides whether they stay. The drawing functions need only a settings block and
 * ink curves, so they are tested without a form. The command-line test depends on its order: the
 * stored settings are captured first, the rejected and cancelled runs are compared with that
 * capture, and only then does an accepted run change them.
 */
#include "gamut_tools/black_generation_graph.h"
#include "gamut_tools/forms/black_generation_form.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/script.h"
#include "plugin/settings.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

using namespace quendra;
using platform::ModalResult;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

namespace {

// The four coordinates all differ, so a swapped or skipped field shows up. MaxInk is held as
// percent times 2.55, which makes 800 appear in the form as 313.7.
constexpr plugin::UcrSettings kOpened{0.2, 0.4, 0.6, 0.8, 800, 1};

bool sameBlock(const plugin::UcrSettings& a, const plugin::UcrSettings& b) {
    return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2 && a.MaxInk == b.MaxInk && a.Mode == b.Mode;
}

// Reads the bytes in blue, green, red order and returns them as red, green, blue. The column
// offset uses the bitmap's own bytesPerPixel, so the helper does not depend on one pixel size.
platform::Rgb pixel(const platform::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + x * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

// Runs one whole modal edit inside the constructor. The members are initialised before the body
// runs, so the script is parsed first, then the opening block is put in place, and only then does
// the editor see the engine. Afterwards accepted and engine.workingUcr hold the outcome.
struct Edit {
    colour::ColourEngine engine;
    ScriptUi ui;
    bool accepted = false;
    explicit Edit(std::string_view actions) : ui(parseActions(actions)) {
        engine.workingUcr = kOpened;
        accepted = gamut_tools::editBlackGeneration(ui, engine);
    }
};

}  // namespace

TEST(BlackGenerationEditor, AcceptKeepsTheEditsAndEveryOtherCloseRestoresTheBlock) {
    const struct {
        const char* actions;
        bool accepted;
    } cases[] = {
        {"set EditX1 text 0.35\nset EditMaxInk text 300\nclick CancelButton", false},
        {"set EditX1 text 0.35\nset EditMaxInk text 300\nclose", false},
        {"set EditX1 text 0.35\nset EditMaxInk text 300", false},   // the actions end: closed by the window manager
        {"set EditX1 text 0.35\nset EditMaxInk text 300\nclick ResetButton\nclick AcceptButton", true},
    };
    // The last case is accepted and still ends with the opening block, because Reset undid both
    // edits before Accept. The return value therefore tells how the window closed, not whether
    // anything changed.
    for (const auto& c : cases) {
        Edit e(c.actions);
        EXPECT_EQ(e.accepted, c.accepted) << c.actions;
        EXPECT_TRUE(sameBlock(e.engine.workingUcr, kOpened)) << c.actions;
    }
    Edit accepted("set EditX1 text 0.35\nset EditY2 text 0.5\nset EditMaxInk text 300\nclick AcceptButton");
    EXPECT_TRUE(accepted.accepted);
    // 300 percent becomes 300 x 2.55 = 765. The fields that were not typed, Y1, X2 and Mode, keep
    // their opening values.
    EXPECT_TRUE(sameBlock(accepted.engine.workingUcr, {0.35, 0.4, 0.6, 0.5, 765, 1}));
}

TEST(BlackGenerationEditor, PresetsKeepMaxInkAndTypingDeselectsThem) {
    colour::ColourEngine engine;
    engine.workingUcr = kOpened;
    gamut_tools::Tfblackgeneration form(engine);
    ScriptUi ui(parseActions("select PresetMode Light BG (small CMY)"));
    // The script ends without Accept, yet the preset stays in the engine. Putting the old block
    // back is thus the work of editBlackGeneration, not of the form, and the form can still be
    // driven directly below.
    ui.run(form);
    EXPECT_TRUE(sameBlock(engine.workingUcr, {0.6, 0.5, 0.8, 0.6, 800, 1}));
    EXPECT_EQ(form["EditX1"].text, "0.60");
    EXPECT_EQ(form["EditMaxInk"].text, "313.7");

    form.typeText(form["EditX2"], "0.9");
    // With no preset selected the index is -1; one typed coordinate is enough, since the block no
    // longer matches the preset.
    EXPECT_EQ(form["PresetMode"].itemIndex, -1);
    EXPECT_EQ(engine.workingUcr.X2, 0.9);
    EXPECT_EQ(engine.workingUcr.MaxInk, 800);   // 313.7 x 2.55 rounds back to 800

    // This relies on the form having kept its own record of the opening block, as workingUcr has
    // by now been changed by both the preset and the typing.
    form.select(form["PresetMode"], 0);   // "Current Settings": the block the window opened with
    EXPECT_TRUE(sameBlock(engine.workingUcr, kOpened));

    // A value that cannot be read changes nothing.
    form.typeText(form["EditY1"], "half");
    EXPECT_TRUE(sameBlock(engine.workingUcr, kOpened));
}

TEST(BlackGenerationEditor, PointerReadout) {
    colour::ColourEngine engine;
    gamut_tools::Tfblackgeneration form(engine);
    form.mouse(form["PaintBox1"], platform::ui::Form::Mouse::Move, 100, 50);
    // Both axes count down from 255: column 100 gives (255 - 100) / 255 = 60.78%, and row 50 gives
    // (255 - 50) / 255 = 80.39%.
    EXPECT_EQ(form["StatusBar1"].text, "Black Channel Value: 60.78%  Ink Value: 80.39%");
    EXPECT_EQ(gamut_tools::blackGenerationReadout(255, 255), "Black Channel Value: 0.00%  Ink Value: 0.00%");
}

TEST(BlackGenerationGraph, WithoutBlackGenerationNoColouredInkAndBlackFollowsTheInput) {
    colour::InkCurves curves;   // released: identity folding
    plugin::UcrSettings none = plugin::kUcrPresets[4];
    const platform::Bitmap g = gamut_tools::renderBlackGenerationEditorGraph(none, curves);
    ASSERT_EQ(g.width(), 255);
    ASSERT_EQ(g.height(), 256);
    // Curves are plotted at row 255 minus their value, so a coloured amount of 0 belongs in row
    // 255. The scan stops at row 254 and looks only for amounts above zero.
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 255; ++x) {
            const platform::Rgb p = pixel(g, x, y);
            const bool coloured = p == platform::Rgb{0, 128, 255} || p == platform::Rgb{255, 0, 200} ||
                                  p == platform::Rgb{150, 150, 0};
            EXPECT_FALSE(coloured) << x << "," << y;
        }
    // At column i the black amount is 255 - i, which is plotted at row 255 - (255 - i) = i. The
    // black curve is therefore the diagonal of the bitmap, sampled here from 10 to 230.
    for (int i = 10; i < 250; i += 20) EXPECT_EQ(pixel(g, i, i), (platform::Rgb{0, 0, 0})) << i;
}

TEST(BlackGenerationGraph, RegionsGridAndFoldedCurves) {
    colour::InkCurves curves;
    curves.loaded = true;
    for (auto& t : curves.lightness) t = colour::identityTable();
    // The columns come from 0.33 x 255 = 84.15 and 0.71 x 255 = 181.05. A MaxInk of 1020 is 400
    // percent, full coverage of four inks.
    const plugin::UcrSettings ucr{0.33, 0.5, 0.71, 1.0, 1020, 1};   // verticals at 84 and 181
    const platform::Bitmap g = gamut_tools::renderBlackGenerationEditorGraph(ucr, curves);
    EXPECT_EQ(pixel(g, 5, 3), (platform::Rgb{230, 255, 255}));     // black only, left of X1
    EXPECT_EQ(pixel(g, 240, 3), (platform::Rgb{255, 255, 230}));   // total generation right of X2
    EXPECT_EQ(pixel(g, 150, 3), (platform::Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(g, 25, 7), (platform::Rgb{192, 192, 192}));    // grid at 25
    EXPECT_EQ(pixel(g, 84, 0), (platform::Rgb{0, 0, 0}));          // dotted X1
    EXPECT_EQ(pixel(g, 83, 1), (platform::Rgb{230, 255, 255}));
    // Row 1 falls in a gap of the dotted line, so the background shows through. Column 84 is
    // already untinted while column 83 is still tinted, which fixes the region's edge at X1
    // itself.
    EXPECT_EQ(pixel(g, 84, 1), (platform::Rgb{255, 255, 255}));
    EXPECT_EQ(pixel(g, 181, 2), (platform::Rgb{0, 0, 0}));
    // Beyond X2 all of the black is replaced and folded into equal cyan, magenta and yellow.
    const auto p = gamut_tools::blackGenerationPoint(ucr, curves, 200);
    // Input 200 has a darkness of 255 - 200 = 55. With Y2 at 1.0 all of it is replaced, leaving k
    // at 0, and the identity curves pass 55 on unchanged to each coloured ink.
    EXPECT_EQ(p.a, 55);
    EXPECT_EQ(std::vector<int>({p.c, p.m, p.y, p.k}), std::vector<int>({55, 55, 55, 0}));
    EXPECT_EQ(pixel(g, 200, 255 - 55), (platform::Rgb{0, 128, 255}));   // cyan drawn last of the three
    EXPECT_EQ(gamut_tools::blackGenerationPoint(ucr, curves, 0).a, 0);    // left of X1 black stays black
}

TEST(BlackGenerationGraph, SmallGraphAndLegend) {
    colour::InkCurves curves;
    const platform::Bitmap g = gamut_tools::renderBlackGenerationGraph(plugin::kUcrPresets[2], curves, 100, 60);
    EXPECT_EQ(pixel(g, 0, 0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(g, 50, 3), (platform::Rgb{164, 164, 164}));
    EXPECT_EQ(pixel(g, 20, 3), (platform::Rgb{175, 175, 175}));
    EXPECT_EQ(pixel(g, 1, 27), (platform::Rgb{192, 192, 192}));
    const platform::Bitmap legend = gamut_tools::renderGreyLegend(255, 4);
    EXPECT_EQ(pixel(legend, 0, 0), (platform::Rgb{0, 0, 0}));
    // At a width of 255 the grey level equals the column number, so column 128 must be exactly
    // grey 128.
    EXPECT_EQ(pixel(legend, 128, 2), (platform::Rgb{128, 128, 128}));
}

TEST(BlackGenerationDialog, ActionsChangeTheStoredBlockAndBadOnesChangeNothing) {
    test::TempDir dir;
    auto env = test::privateFolders(dir.path());
    env["QT_QPA_PLATFORM"] = "offscreen";
    test::CliRun run;
    run.env = env;
    const auto actions = [&](const std::string& name, const std::string& text) {
        const auto p = dir.path() / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child process opens it.
        std::ofstream(p) << text;
        return p.string();
    };
    const auto show = test::runQuendra({"settings", "show", "--json"}, run);
    ASSERT_EQ(show.status, 0) << show.err;

    auto r = test::runQuendra({"dialog", "black-generation", "--actions",
                               actions("bad.txt", "set EditX1 text 0.5\nset EditY2 text 7\nclick AcceptButton\n")},
                              run);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 2: The value 7 is outside 0 ... 1 of EditY2"), std::string::npos) << r.err;
    EXPECT_EQ(test::runQuendra({"settings", "show", "--json"}, run).out, show.out);

    r = test::runQuendra({"dialog", "black-generation", "--actions",
                          actions("cancel.txt", "set EditX1 text 0.5\nclick CancelButton\n")},
                         run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::runQuendra({"settings", "show", "--json"}, run).out, show.out);

    r = test::runQuendra({"dialog", "black-generation", "--json", "--actions",
                          actions("ok.txt", "set EditX1 text 0.5\nclick AcceptButton\n")},
                         run);
    EXPECT_EQ(r.status, 0) << r.err;
    // The report gives old and new values as text. The old X1 of 0 also confirms that neither
    // earlier run stored its 0.5.
    EXPECT_NE(r.out.find("\"Ucr.X1\":{\"From\":\"0\",\"To\":\"0.5\"}"), std::string::npos) << r.out;
    EXPECT_NE(test::runQuendra({"settings", "show", "--json"}, run).out.find("\"X1\":0.5"), std::string::npos);

    // Without a display the editor says so and changes nothing.
    env["QT_QPA_PLATFORM"] = "";
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    run.env = env;
    r = test::runQuendra({"dialog", "black-generation"}, run);
    // Cancelling gives status 1 as well, so the exact error text is what tells the two outcomes
    // apart.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The black-generation editor needs a display (DISPLAY or WAYLAND_DISPLAY)\n");
}
