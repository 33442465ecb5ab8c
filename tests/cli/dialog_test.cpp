// quendra dialog: the windows by name, usage errors, and a window closed before its actions.
#include <gtest/gtest.h>

#include <fstream>

#include "support/cli_runner.h"
#include "support/test_support.h"

using namespace quendra;

namespace {

// Drives the dialog command without a display: a script of actions stands in for the user, and the
// exit status, the printed report and the stored settings show what the window did. A DialogRun
// holds the folder and the environment shared by the commands of one test, so a settings listing
// taken before a dialog can be compared with one taken after it. In these tests an accepted window
// ends with 0, a cancelled one with 1 and a wrong request or script with 2.
struct DialogRun {
    test::TempDir dir;
    test::CliRun run;
    DialogRun() {
        // Must come before the next line, because the assignment replaces the whole environment
        // map and would drop the Qt platform set there.
        run.env = test::privateFolders(dir.path());
        run.env["QT_QPA_PLATFORM"] = "offscreen";
    }
    // Every call overwrites the same file, so a script must have been run before the next one is
    // written.
    std::string actions(const std::string& text) {
        const auto p = dir / "actions.txt";
        std::ofstream(p) << text;
        return p.string();
    }
};

}  // namespace

TEST(DialogCommand, ListsItsWindowsAndRefusesWhatItDoesNotKnow) {
    DialogRun d;
    const auto list = test::runQuendra({"dialog", "--list"}, d.run);
    EXPECT_EQ(list.status, 0);
    // Compares the complete text, so adding, renaming or reordering a window needs a change here
    // too.
    EXPECT_EQ(list.out,
              "settings\nblack-generation\npreview\ncustom-media\nhelp TOPIC\nstatus\nprogress\nspool FILE\nprofiles\nwizard\npaths\n"
              "gma-editor PROFILE\ngma-windows FILE.gmw\ncolour-chart\nprint-samples FILE.gmw\ncolour-graph\nedit-bitmap PICTURE\nmonitor\n");

    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"dialog", "settingz"}, "There is no window \"settingz\""},
        {{"dialog", "help"}, "The window help needs TOPIC"},
        {{"dialog", "status", "extra"}, "The window status takes no argument"},
        {{"dialog", "custom-media", "--actions", "/nonexistent/actions.txt"}, "Cannot read the actions file"},
        {{"dialog"}, "name a window"},
    };
    for (const auto& c : cases) {
        const auto r = test::runQuendra(c.args, d.run);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(DialogCommand, ActionsAfterTheWindowClosedAreAnErrorAndNothingIsStored) {
    DialogRun d;
    const auto before = test::runQuendra({"settings", "show", "--json"}, d.run);
    const auto r = test::runQuendra(
        {"dialog", "custom-media", "--actions", d.actions("select InkSetList 2\nclick OKButton\nclick Unidirectional\n")},
        d.run);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 3: the window had closed before this action"), std::string::npos) << r.err;
    EXPECT_EQ(test::runQuendra({"settings", "show", "--json"}, d.run).out, before.out);
}

TEST(DialogCommand, TheScreenshotIsAPngOfTheWindowAfterTheActions) {
    DialogRun d;
    const auto png = (d.dir / "shot.png").string();
    const auto r = test::runQuendra({"dialog", "help", "Dither", "--actions", d.actions(""), "--screenshot", png}, d.run);
    // The help file lies beside the host program; this run's host directory has none.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("message: Dither not found! -> OK"), std::string::npos) << r.out;

    const auto ok = test::runQuendra(
        {"dialog", "black-generation", "--actions", d.actions("click AcceptButton\n"), "--screenshot", png}, d.run);
    EXPECT_EQ(ok.status, 0) << ok.err;
    const std::string bytes = test::readFileText(png);
    // The PNG signature is eight bytes long and begins with a non-letter byte, which is why the
    // letters are read from offset 1.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(DialogCommand, SettingsPrintsTheChangedFieldsAndStoresThemOnlyOnOk) {
    DialogRun d;
    const auto before = test::runQuendra({"settings", "show", "--json"}, d.run);
    const auto cancel = test::runQuendra(
        {"dialog", "settings", "--json", "--actions", d.actions("click Dither2\nclick CancelButton\n")}, d.run);
    EXPECT_EQ(cancel.status, 1) << cancel.err;
    // A cancelled window still reports what had been changed in it. Only the comparison with the
    // earlier listing shows that nothing was stored.
    EXPECT_NE(cancel.out.find("\"DitherType\":{\"From\":\"0\",\"To\":\"2\"}"), std::string::npos) << cancel.out;
    EXPECT_EQ(test::runQuendra({"settings", "show", "--json"}, d.run).out, before.out);

    const auto ok = test::runQuendra({"dialog", "settings", "--json", "--actions",
                                      d.actions("set NoiseEdit text 12\nanswer Yes\nclick OKButton\n")},
                                     d.run);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("\"NoiseAmount\":{\"From\":"), std::string::npos) << ok.out;
    EXPECT_NE(test::runQuendra({"settings", "show", "--json"}, d.run).out.find("12"), std::string::npos);
}
