// The settings record: first start, loading, reset, the store and the UCR presets.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/ini_file.h"
#include "boundary/boundary.h"
#include "plugin/settings.h"
#include "plugin_fixture.h"

namespace quendra::plugin {
namespace {

using test::PluginWorld;

template <typename T>
T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

TEST(FirstStart, StoresTheDefaultRecordByteForByte) {
    PluginWorld w;
    initializePlugin(w.driver);

    const auto stored = w.registry->readBinary("\\software\\Corvane", "Quendra_Pro");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2248u);
    EXPECT_EQ(0, std::memcmp(stored->data(), &w.driver.settings, 2248)) << "memory and store differ";

    const auto& b = *stored;
    EXPECT_EQ(at<std::int32_t>(b, 0), 2248);
    EXPECT_EQ(b[4], 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[5]), 11), "Quendra_Pro");
    EXPECT_EQ(b[25], 0);                                   // Unidirectional: never set
    EXPECT_EQ(at<std::int32_t>(b, 28), 2);                 // RollWidthIndex
    EXPECT_EQ(b[32], 1);                                   // RollMedia
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 0);                                   // ProfileName empty
    EXPECT_EQ(at<double>(b, 296), 0.0);                    // Ucr X1, Y1, X2, Y2, MaxInk, Mode
    EXPECT_EQ(at<double>(b, 304), 0.0);
    EXPECT_EQ(at<double>(b, 312), 1.0);
    EXPECT_EQ(at<double>(b, 320), 1.0);
    EXPECT_EQ(at<std::int32_t>(b, 328), 1020);
    EXPECT_EQ(at<std::int32_t>(b, 332), 1);
    EXPECT_EQ(b[336], 8);                                  // Gma description "UNTITLED"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[337]), 8), "UNTITLED");
    EXPECT_EQ(at<std::int32_t>(b, 336 + 44), 0);           // intent
    EXPECT_EQ(at<double>(b, 336 + 56 + 8), 0.85);          // Clipping
    EXPECT_EQ(b[1880], 0);                                 // Gma disabled flag
    EXPECT_EQ(at<std::int32_t>(b, 1888), 0);               // DitherType
    EXPECT_EQ(at<std::int32_t>(b, 1892), 5);               // NoiseAmount
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at<double>(b, 1896 + 8 * i), 0.0);
    EXPECT_EQ(at<std::int32_t>(b, 1960), 300);
    EXPECT_EQ(at<std::int32_t>(b, 1964), 300);
    EXPECT_EQ(at<std::int32_t>(b, 1968), 0);
    EXPECT_EQ(at<std::int32_t>(b, 1972), 0);
    EXPECT_EQ(at<std::int32_t>(b, 1976), 4);
    EXPECT_EQ(at<std::int32_t>(b, 1980), -1);
    EXPECT_EQ(b[1984], 0);
    EXPECT_EQ(at<float>(b, 2240), 1500.0f);
    EXPECT_EQ(at<float>(b, 2244), 0.0f);
}

TEST(FirstStart, PublishesTheProfileLoaderAddress) {
    PluginWorld w;
    initializePlugin(w.driver);
    const auto ini = platform::IniFile::load(w.windir / "CORVANELOG.INI");
    const std::string address = ini.readString("ADDRESS", "@GMA_LOAD_PROFILE", "");
    ASSERT_GE(address.size(), 8u);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << address;
    EXPECT_NE(std::stoull(address, nullptr, 16), 0u);
}

TEST(FirstStart, AnUnwritableWindowsDirectoryStillLoadsTheSettings) {
    PluginWorld w;
    std::ofstream(w.dir / "blocker") << "x";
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
    std::vector<std::uint8_t> longer(2249, 7), shorter(100, 7), empty;
    const Case cases[] = {
        {"longer", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, longer); }},
        {"shorter", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, shorter); }},
        {"empty", [&](platform::Registry& r) { r.writeBinary(kSettingsKey, kSettingsValue, empty); }},
        {"string", [&](platform::Registry& r) { r.writeString(kSettingsKey, kSettingsValue, std::string(2248, 'x')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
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
    changed.XResolution = 600;
    saveSettings(*w.registry, changed);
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
    const Case cases[] = {
        {"Glossy.icc", (w.home / "Profiles" / "Glossy.icc").string()},
        {"/media/profiles/Matte.icc", "/media/profiles/Matte.icc"},
        {"sub/Matte.icc", "sub/Matte.icc"},
        {"", ""},
        {std::string(250, 'p'), ((w.home / "Profiles").string() + "/" + std::string(250, 'p')).substr(0, 255)},
    };
    for (const auto& c : cases) {
        DriverSettings s{};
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
    std::memset(&s, 0xAB, sizeof s);
    s.Unidirectional = 1;
    for (int i = 0; i < 8; ++i) s.ScreenAngles[i] = 10.0 * i;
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
    EXPECT_EQ(s.reserved33, 0);
}

TEST(SaveSettings, AStoreThatCannotBeWrittenThrows) {
    PluginWorld w;
    std::ofstream(w.dir / "file") << "x";
    platform::Registry blocked(w.dir / "file" / "registry");
    DriverSettings s{};
    resetSettings(s, w.driver.colour);
    EXPECT_THROW(saveSettings(blocked, s), platform::RegistryError);
}

TEST(UcrPresets, ChoosingAPresetKeepsMaxInk) {
    UcrSettings working{0, 0, 0, 0, 800, 9};
    chooseUcrPreset(working, 3);  // "Light"
    const UcrSettings light{0.6, 0.5, 0.8, 0.6, 800, 1};
    EXPECT_EQ(0, std::memcmp(&working, &light, sizeof light));
    EXPECT_EQ(kUcrPresetDialogLabels[3], "Light");

    const UcrSettings before = working;
    chooseUcrPreset(working, 5);
    chooseUcrPreset(working, -1);
    EXPECT_EQ(0, std::memcmp(&working, &before, sizeof before)) << "presets outside the table change nothing";
    for (const auto& p : kUcrPresets) EXPECT_EQ(p.MaxInk, 1020);
}

}  // namespace
}  // namespace quendra::plugin
