// The settings record: first start, loading, reset, the store and the UCR presets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/ini_file.h"
#include "boundary/boundary.h"
#include "plugin/settings.h"
#include "plugin_fixture.h"
#include "support/settings_golden.h"

namespace quendra::plugin {
namespace {

using test::PluginWorld;

TEST(FirstStart, StoresTheDefaultRecordByteForByte) {
    PluginWorld w;
    initializePlugin(w.driver);

    // Key and value name are spelled out, not taken from kSettingsKey and kSettingsValue, so a
    // change to either constant shows here.
    const auto stored = w.registry->readBinary("\\software\\Corvane", "Quendra_Pro");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2248u);
    EXPECT_EQ(0, std::memcmp(stored->data(), &w.driver.settings, 2248)) << "memory and store differ";

    // The defaults against the golden record; QUENDRA_UPDATE_GOLDEN=1 rewrites it after a
    // change that is meant.
    const std::filesystem::path golden =
        std::filesystem::path(QUENDRA_SOURCE_DIR) / "tests" / "plugin" / "default_settings.hex";
    // With the variable set, the file is rewritten from the record just stored, so the comparison
    // below then reads back its own output and passes.
    if (std::getenv("QUENDRA_UPDATE_GOLDEN"))
        std::ofstream(golden) << "# The settings record as Initialize_Plugin stores it on a first start: 2248 bytes.\n"
                                 "# QUENDRA_UPDATE_GOLDEN=1 test_plugin --gtest_filter=FirstStart.* rewrites it.\n"
                              << test::toHexText(*stored);
    EXPECT_EQ(test::settingsDiff(test::readHexFile(golden), *stored), "");
}

TEST(FirstStart, TheGoldenRecordDiffNamesTheFieldThatDiffers) {
    DriverSettings a{}, b{};
    // Two fields differ: Passes is 6, shown as the little-endian bytes 06000000, and one element
    // inside an array. The array is reported once under its own name and starting offset 392, not
    // by the element.
    b.Passes = 6;
    b.Gma.global[1] = 0.5;
    EXPECT_EQ(test::settingsDiff(test::recordBytes(a), test::recordBytes(a)), "");
    const std::string diff = test::settingsDiff(test::recordBytes(a), test::recordBytes(b));
    EXPECT_NE(diff.find("Passes (offset 1976): want 00000000, got 06000000"), std::string::npos) << diff;
    EXPECT_NE(diff.find("Gma.global (offset 392)"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("PrinterIndex"), std::string::npos) << diff;
}

TEST(FirstStart, PublishesTheProfileLoaderAddress) {
    PluginWorld w;
    initializePlugin(w.driver);
    const auto ini = platform::IniFile::load(w.windir / "CORVANELOG.INI");
    const std::string address = ini.readString("ADDRESS", "@GMA_LOAD_PROFILE", "");
    // The address is upper-case hexadecimal text of at least eight digits. Parsed in base 16 it
    // must not be zero, which rules out a field filled with zeros.
    ASSERT_GE(address.size(), 8u);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
    EXPECT_NE(std::stoull(address, nullptr, 16), 0u);
}

TEST(FirstStart, AnUnwritableWindowsDirectoryStillLoadsTheSettings) {
    PluginWorld w;
    // A plain file stands where a parent folder would have to be, so the Windows directory cannot
    // be created, whatever rights the test runs with.
    std::ofstream(w.dir / "blocker") << "x";
    // The folders have to be replaced before initializePlugin, which uses them.
    w.driver.services().folders =
        platform::Folders::fixed(w.home, w.dir / "blocker" / "windows", w.tmp, w.dir / "cache");
    initializePlugin(w.driver);
    EXPECT_EQ(w.driver.settings.RecordSize, 2248);
    EXPECT_TRUE(w.registry->readBinary(kSettingsKey, kSettingsValue));
}

// A stored value that is not a whole record of binary type is treated as missing:
// the defaults are installed and stored in its place.
TEST(LoadSettings, AValueThatIsNoWholeRecordIsMissing) {
    struct Case {
        const char* what;
        std::function<void(platform::Registry&)> store;
    };
    // The lambdas below capture these buffers by reference, so they must outlive cases. 2249 bytes
    // is one more than a whole record, and the string case has the right length of 2248 but the
    // wrong type.
    std::vector<std::uint8_t> longer(2249, 7), shorter(100, 7), empty;
    const Case cases[] = {
        {"longer", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, longer); }},
        {"shorter", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, shorter); }},
        {"empty", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, empty); }},
        {"string", [&](platform::Registry& r) { r.writeString(kSettingsKey, kSettingsValue, std::string(2248, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case, since initializePlugin replaces the bad value with a whole
        // record that the next case must not find.
        PluginWorld w;
        c.store(*w.registry);
        DriverSettings s{};
        EXPECT_FALSE(loadSettings(*w.registry, w.folders, s));
        EXPECT_EQ(s.RecordSize, 0) << "nothing of the value reaches the record";
        initializePlugin(w.driver);
        EXPECT_EQ(w.driver.settings.XResolution, 300);
        EXPECT_EQ(w.driver.settings.NoiseAmount, 5);
        EXPECT_EQ(w.registry->readBinary(kSettingsKey, kSettingsValue)->size(), 2248u);
    }
}

TEST(LoadSettings, AnUnparsableRegistryFileIsMissing) {
    PluginWorld w;
    initializePlugin(w.driver);
    DriverSettings changed = w.driver.settings;
    // 600 differs from the default of 300, so the 300 at the end shows that the defaults were
    // installed and the damaged store was not used.
    changed.XResolution = 600;
    saveSettings(*w.registry, changed);
    // Each file below the root is overwritten, so the test does not depend on how the registry
    // names or divides its files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(w.registryRoot))
        if (entry.is_regular_file()) std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "\x01\xff garbage [[[";
    DriverSettings s{};
    EXPECT_FALSE(loadSettings(*w.registry, w.folders, s));
    plugin::Driver d{plugin::Services{w.registry, w.clock, w.ui, nullptr, w.folders}};  // a fresh start on the damaged store
    initializePlugin(d);
    EXPECT_EQ(d.settings.XResolution, 300);
}

TEST(LoadSettings, ABareProfileNameIsTakenFromTheProfilesFolder) {
    PluginWorld w;
    struct Case {
        std::string stored, loaded;
    };
    // A name without a slash is looked up in the Profiles folder, while a name with a slash, even
    // a relative one, and an empty name stay as they are. The joined path is cut to 255
    // characters: with 250 letters the folder stays whole and the end of the name is lost.
    const Case cases[] = {
        {"Glossy.icc", (w.home / "Profiles" / "Glossy.icc").string()},
        {"/media/profiles/Matte.icc", "/media/profiles/Matte.icc"},
        {"sub/Matte.icc", "sub/Matte.icc"},
        {"", ""},
        {std::string(250, 'p'), ((w.home / "Profiles").string() + "/" + std::string(250, 'p')).substr(0, 255)},
    };
    for (const auto& c : cases) {
        DriverSettings s{};
        // Each record starts from a reset, so only the profile name differs between the cases.
        resetSettings(s, w.driver.colour);
        s.ProfileName.assign(c.stored);
        saveSettings(*w.registry, s);
        DriverSettings loaded{};
        ASSERT_TRUE(loadSettings(*w.registry, w.folders, loaded));
        EXPECT_EQ(loaded.ProfileName.view(), c.loaded);
    }
}

TEST(ResetSettings, KeepsUnidirectionalAndScreenAnglesAndTheWorkingMaxInk) {
    PluginWorld w;
    DriverSettings s{};
    // Filled with 0xAB so that a field the reset fails to write keeps a visible wrong value. The
    // values set after this are the ones it has to keep.
    std::memset(&s, 0xAB, sizeof s);
    s.Unidirectional = 1;
    for (int i = 0; i < 8; ++i) s.ScreenAngles[i] = 10.0 * i;
    // Of these six values only MaxInk, 800, survives. The record's own Ucr still holds the 0xAB
    // fill, so its 800 can come only from here, and the reset writes the same result to both
    // places.
    w.driver.colour.workingUcr = {0.3, 0.3, 0.3, 0.3, 800, 7};
    resetSettings(s, w.driver.colour);

    EXPECT_EQ(s.Unidirectional, 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.ScreenAngles[i], 10.0 * i);
    const UcrSettings expected{0, 0, 1, 1, 800, 1};
    EXPECT_EQ(0, std::memcmp(&s.Ucr, &expected, sizeof expected));
    EXPECT_EQ(0, std::memcmp(&w.driver.colour.workingUcr, &expected, sizeof expected));
    EXPECT_TRUE(hasDriverSignature(s));
    EXPECT_EQ(s.ProfileName.size(), 0u);
    EXPECT_EQ(s.OutputFile.size(), 0u);
    EXPECT_EQ(s.Gma.description.view(), "UNTITLED");
    EXPECT_EQ(s.Gma.intent, 0);
    EXPECT_EQ(s.PrinterIndex, -1);
    EXPECT_EQ(s.Passes, 4);
    // Reserved fields are cleared as well, so 0xAB must be gone here.
    EXPECT_EQ(s.reserved33, 0);
}

TEST(SaveSettings, AStoreThatCannotBeWrittenThrows) {
    PluginWorld w;
    std::ofstream(w.dir / "file") << "x";
    // The registry's root lies below a plain file, so its folder cannot be created and the save
    // has to report this by throwing.
    platform::Registry blocked(w.dir / "file" / "registry");
    DriverSettings s{};
    resetSettings(s, w.driver.colour);
    EXPECT_THROW(saveSettings(blocked, s), platform::RegistryError);
}

TEST(UcrPresets, ChoosingAPresetKeepsMaxInk) {
    // MaxInk 800 differs from the table's value and the last member 9 from the preset's 1, so the
    // result shows which members are replaced.
    UcrSettings working{0, 0, 0, 0, 800, 9};
    chooseUcrPreset(working, 3);  // "Light"
    const UcrSettings light{0.6, 0.5, 0.8, 0.6, 800, 1};
    EXPECT_EQ(0, std::memcmp(&working, &light, sizeof light));
    EXPECT_EQ(kUcrPresetDialogLabels[3], "Light");

    const UcrSettings before = working;
    // Index 5 is one past the end and -1 one before the start, so the valid range is 0 to 4.
    chooseUcrPreset(working, 5);
    chooseUcrPreset(working, -1);
    EXPECT_EQ(0, std::memcmp(&working, &before, sizeof before)) << "presets outside the table change nothing";
    // Every preset carries 1020, so the 800 kept above cannot have come from the table.
    for (const auto& p : kUcrPresets) EXPECT_EQ(p.MaxInk, 1020);
}

}  // namespace
}  // namespace quendra::plugin
