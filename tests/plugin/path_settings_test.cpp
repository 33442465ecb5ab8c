// The folder settings shared with the host.
#include <gtest/gtest.h>

#include <fstream>

#include "plugin/path_settings.h"
#include "plugin/settings.h"
#include "plugin_fixture.h"

namespace quendra::plugin {
namespace {

namespace fs = std::filesystem;

// Nothing is stored in the registry here, so getPath falls back to its defaults. Two subfolders
// are created, and just their two settings point below the host folder; the others give the folder
// itself. TempDir and SpoolDir do not depend on it.
TEST(PathSettings, DefaultsUseTheHostFolderOnlyWhenItsSubfolderExists) {
    test::PluginWorld w;
    const std::string home = w.home.string() + "/";
    fs::create_directories(w.home / "Profiles");
    fs::create_directories(w.home / "Cutfiles");
    struct Case {
        std::string_view value;
        std::string expected;
    };
    const Case cases[] = {
        {"DocumentDir", home},
        {"ImageDir", home},
        {"EMFDir", home},
        {"ProfileDir", home + "Profiles/"},
        {"DataDir", home},
        {"CacheDir", home},
        {"RipDir", home},
        {"CutDir", home + "Cutfiles/"},
        {"TempDir", (w.dir / "tmp").string() + "/"},
        {"SpoolDir", "/var/spool/cups/"},
    };
    for (const auto& c : cases) {
        // Names the setting in a failure message, since the cases share one EXPECT.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(getPath(*w.registry, w.folders, c.value), c.expected);
    }
}

// The folder is checked at the time of reading: once it is gone the default returns, though the
// registry still has the old text.
TEST(PathSettings, AStoredFolderIsUsedWhileItExists) {
    test::PluginWorld w;
    const fs::path images = w.dir / "my images";
    fs::create_directories(images);
    w.registry->writeString(kSettingsKey, "ImageDir", images.string());
    EXPECT_EQ(getPath(*w.registry, w.folders, "ImageDir"), images.string() + "/");
    fs::remove(images);
    EXPECT_EQ(getPath(*w.registry, w.folders, "ImageDir"), w.home.string() + "/");
    // An empty value counts as not set.
    w.registry->writeString(kSettingsKey, "ImageDir", "");
    EXPECT_EQ(getPath(*w.registry, w.folders, "ImageDir"), w.home.string() + "/");
}

TEST(PathSettings, SavePathAddsTheSeparatorAndCreatesTheFolder) {
    test::PluginWorld w;
    // None of the three levels exists yet, so the missing parents must be created too.
    const std::string deep = (w.dir / "a" / "b" / "c").string();
    EXPECT_EQ(savePath(*w.registry, "RipDir", deep), deep + "/");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(w.registry->readString(kSettingsKey, "RipDir"), deep + "/");
    EXPECT_EQ(getPath(*w.registry, w.folders, "RipDir"), deep + "/");

    EXPECT_EQ(savePath(*w.registry, "RipDir", deep + "/"), deep + "/") << "no second separator";
}

TEST(PathSettings, AFolderThatCannotBeCreatedIsStoredEmpty) {
    test::PluginWorld w;
    // A file where a parent folder should be makes creation fail whatever rights the test runs
    // with.
    std::ofstream(w.dir / "plain file") << "x";
    // Failure shows as an empty result, not an exception, and the empty text is stored.
    EXPECT_EQ(savePath(*w.registry, "CacheDir", (w.dir / "plain file" / "cache").string()), "");
    EXPECT_EQ(w.registry->readString(kSettingsKey, "CacheDir"), "");
    EXPECT_EQ(getPath(*w.registry, w.folders, "CacheDir"), w.home.string() + "/");

    // An empty path stays empty: adding the separator would turn it into the root folder.
    EXPECT_EQ(savePath(*w.registry, "CacheDir", ""), "");
    EXPECT_EQ(w.registry->readString(kSettingsKey, "CacheDir"), "");
}

}  // namespace
}  // namespace quendra::plugin
