// The paths dialog driven by a scripted user.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/script.h"
#include "plugin/path_settings.h"
#include "plugin/plugin_fixture.h"
#include "profiles/forms/paths_form.h"

namespace quendra::profiles {
namespace {

namespace fs = std::filesystem;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

// Each test gets a world of its own, so registry values and folders stored by one cannot reach the
// next.
struct Paths : ::testing::Test {
    test::PluginWorld w;
    fs::path images = test::PluginWorld::made(w.dir / "images");

    // Gives the caller's ui a fresh script, so messages holds just what this run showed. The
    // result is true after OK, even when the user refuses to store, and false after Cancel.
    bool run(std::string_view actions, ScriptUi& ui) {
        ui = ScriptUi(parseActions(actions));
        return editPaths(*w.registry, w.driver.folders(), ui);
    }
};

TEST_F(Paths, ShowsStoresAndRestoresTheFolderSettings) {
    // Stored without a closing slash; the form and getPath both give it back with one.
    plugin::savePath(*w.registry, "ImageDir", images.string());
    ScriptUi ui;
    {
        Tfpaths form(*w.registry, w.driver.folders(), ui);
        EXPECT_EQ(form[pathEditName("ImageDir")].text, images.string() + "/");
        EXPECT_EQ(form[pathEditName("ImageDir")].hint, images.string() + "/");
        form.click("DefaultButton");   // shown, not stored
        EXPECT_EQ(form[pathEditName("ImageDir")].text, plugin::defaultPath(w.driver.folders(), "ImageDir"));
    }
    EXPECT_EQ(plugin::getPath(*w.registry, w.driver.folders(), "ImageDir"), images.string() + "/");

    // The folder browser fills the field; No to the question closes with OK but stores nothing.
    const fs::path docs = test::PluginWorld::made(w.dir / "docs");
    // The file line comes first because it is the reply the browse click takes; answer No is
    // likewise queued for the question OK asks.
    EXPECT_TRUE(run("file " + docs.string() + "\nclick BrowseDocumentDir\nanswer No\nclick OKButton", ui));
    EXPECT_EQ(ui.messages.at(0).text, kUpdatePaths);
    EXPECT_NE(plugin::getPath(*w.registry, w.driver.folders(), "DocumentDir"), docs.string() + "/");
    EXPECT_TRUE(run("file " + docs.string() + "\nclick BrowseDocumentDir\nanswer Yes\nclick OKButton", ui));
    EXPECT_EQ(plugin::getPath(*w.registry, w.driver.folders(), "DocumentDir"), docs.string() + "/");

    EXPECT_FALSE(run("set EditImageDir text " + docs.string() + "\nclick CancelButton", ui));
    EXPECT_EQ(plugin::getPath(*w.registry, w.driver.folders(), "ImageDir"), images.string() + "/");
}

TEST_F(Paths, AMissingFolderIsCreatedOnlyWhenTheUserSaysSo) {
    const fs::path missing = w.dir / "new" / "cut";
    ScriptUi ui;
    // OK asks twice: Yes stores the paths, No refuses the folder. The dialog still closes with
    // true.
    EXPECT_TRUE(run("set EditCutDir text " + missing.string() + "\nanswer Yes\nanswer No\nclick OKButton", ui));
    EXPECT_FALSE(fs::exists(missing));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, "The folder " + missing.string() + " does not exist.\rDo you want to create it?");
    // The first refusal left nothing on disk, so the same script with a second Yes meets the same
    // question and now creates both levels, new and cut.
    EXPECT_TRUE(run("set EditCutDir text " + missing.string() + "\nanswer Yes\nanswer Yes\nclick OKButton", ui));
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(plugin::getPath(*w.registry, w.driver.folders(), "CutDir"), missing.string() + "/");
}

}  // namespace
}  // namespace quendra::profiles
