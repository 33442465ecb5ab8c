// Presets: names are whatever the user typed, and none of them can reach a file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "plugin/presets.h"
#include "plugin/settings.h"
#include "plugin_fixture.h"

namespace quendra::plugin {
namespace {

namespace fs = std::filesystem;

// Each test gets its own PluginWorld, so no preset survives from one test to the next. list is the
// caller's view of the presets, and the tests call loadPresetList again to check what the registry
// itself holds.
struct Presets : ::testing::Test {
    test::PluginWorld w;
    DriverSettings record{};
    PresetList list;

    void SetUp() override { resetSettings(record, w.driver.colour); }

    // The name is queued as the scripted user's answer before the call, because storePreset asks
    // for it through the Ui while it runs.
    bool store(const std::string& name) {
        w.ui->inputs.push_back(name);
        return storePreset(*w.registry, *w.ui, list, record);
    }

    // Lists entries of each kind, folders included, so a stray directory counts as much as a stray
    // file. The iterator throws if root does not exist.
    std::set<fs::path> filesUnder(const fs::path& root) {
        std::set<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root)) files.insert(e.path());
        return files;
    }
};

TEST_F(Presets, StoreAsksForANameAndWritesTheRecord) {
    record.XResolution = 720;
    ASSERT_TRUE(store("Glossy 720"));
    ASSERT_EQ(w.ui->questions.size(), 1u);
    EXPECT_EQ(w.ui->questions[0].caption, "Remember Printer Settings");
    EXPECT_EQ(w.ui->questions[0].prompt, "Select a name to describe the current printer settings");
    EXPECT_EQ(w.ui->questions[0].defaultText, "");
    EXPECT_EQ(w.ui->beeps, 1);
    EXPECT_EQ(list.names, std::vector<std::string>{"Glossy 720"});
    EXPECT_EQ(list.selected, 0);

    // Reading into a zeroed record and comparing the whole struct shows that all bytes made the
    // round trip through the registry, not just the fields set here.
    DriverSettings read{};
    ASSERT_TRUE(selectPreset(*w.registry, "Glossy 720", read));
    EXPECT_EQ(std::memcmp(&read, &record, sizeof read), 0);
    EXPECT_EQ(loadPresetList(*w.registry).names, list.names);
}

TEST_F(Presets, StoringAnExistingNameOverwritesItWithoutAsking) {
    ASSERT_TRUE(store("Matte"));
    record.XResolution = 150;
    w.ui->inputs.push_back("MATTE");  // the default text offered is the selected preset
    ASSERT_TRUE(storePreset(*w.registry, *w.ui, list, record));
    EXPECT_EQ(w.ui->questions[1].defaultText, "Matte");
    // "MATTE" found "Matte" although the case differs, so the list still holds one name. The third
    // spelling below must find the same entry, now with 150.
    EXPECT_EQ(list.names.size(), 1u);
    EXPECT_TRUE(w.ui->messages.empty());
    DriverSettings read{};
    ASSERT_TRUE(selectPreset(*w.registry, "matte", read));
    EXPECT_EQ(read.XResolution, 150);
}

TEST_F(Presets, AnEmptyOrCancelledAnswerStoresNothing) {
    // An empty answer and a cancelled one (nullopt) are different replies. Both must leave the
    // registry without a preset and give no beep.
    EXPECT_FALSE(store(""));
    w.ui->inputs.push_back(std::nullopt);
    EXPECT_FALSE(storePreset(*w.registry, *w.ui, list, record));
    EXPECT_TRUE(loadPresetList(*w.registry).names.empty());
    EXPECT_EQ(w.ui->beeps, 0);
}

TEST_F(Presets, HostileNamesStayNamesInsideTheRegistry) {
    // Path steps, separators, control characters and INI syntax. The explicit length 21 takes in
    // the literal's closing null after its 20 characters, so that name also ends in a null byte.
    const std::string hostile[] = {
        "../../outside",        "/etc/passwd",  "a/b\\c",   "..",         ".", "\\software\\Corvane",
        std::string("ctl\x01\x1b[31m\r\nkey=value", 21), "[section]", "name=with=equals", std::string(255, 'n'),
        "  spaced  ",
    };
    fs::create_directories(w.registryRoot);
    // Snapshot before the first store, so that only paths the presets create are checked below.
    const auto outside = filesUnder(w.dir.path());
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        // The eleven names all differ in length (13, 11, 5, 2, 1, 17, 21, 9, 16, 255, 10), so the
        // length marks which record belongs to which name.
        record.PrinterIndex = static_cast<std::int32_t>(name.size());
        ASSERT_TRUE(store(name));
    }
    for (const auto& path : filesUnder(w.dir.path())) {
        if (outside.count(path)) continue;
        // rfind with position 0 can match only at the start, which makes this a test for the
        // registry root as prefix.
        EXPECT_EQ(path.string().rfind(w.registryRoot.string(), 0), 0u) << "written outside the registry: " << path;
    }

    const auto names = loadPresetList(*w.registry).names;
    ASSERT_EQ(names.size(), std::size(hostile));
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        DriverSettings read{};
        ASSERT_TRUE(selectPreset(*w.registry, name, read));
        EXPECT_EQ(read.PrinterIndex, static_cast<std::int32_t>(name.size()));
    }
}

TEST_F(Presets, DeleteAsksAndNoKeepsThePreset) {
    ASSERT_TRUE(store("Proof"));
    // Storing left "Proof" selected, and the deletion works on the selected preset.
    w.ui->replies.push_back(platform::ModalResult::No);
    EXPECT_FALSE(deletePreset(*w.registry, *w.ui, list));
    ASSERT_EQ(w.ui->messages.size(), 1u);
    EXPECT_EQ(w.ui->messages[0].text, "Delete Preset setting for Proof");
    EXPECT_EQ(w.ui->messages[0].type, platform::MsgType::Confirmation);
    EXPECT_EQ(w.ui->messages[0].buttons, platform::mbYesNo);
    EXPECT_EQ(loadPresetList(*w.registry).names.size(), 1u);

    w.ui->replies.push_back(platform::ModalResult::Yes);
    EXPECT_TRUE(deletePreset(*w.registry, *w.ui, list));
    EXPECT_TRUE(list.names.empty());
    EXPECT_TRUE(loadPresetList(*w.registry).names.empty());
    EXPECT_EQ(w.ui->beeps, 2);

    EXPECT_FALSE(deletePreset(*w.registry, *w.ui, list)) << "nothing selected: nothing asked";
    EXPECT_EQ(w.ui->messages.size(), 2u);
}

TEST_F(Presets, APresetThatIsNoWholeRecordLeavesTheSettingsAlone) {
    w.registry->writeBinary(kPresetsKey, "short", std::vector<std::uint8_t>(100, 1));
    // As long as a whole record but of string type, so a check of the length alone would let it
    // through.
    w.registry->writeString(kPresetsKey, "text", std::string(2248, 'x'));
    const DriverSettings before = record;
    for (const char* name : {"short", "text", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(selectPreset(*w.registry, name, record));
        // selectPreset has to check the value before it copies, since a failed call must leave the
        // caller's record unchanged.
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

}  // namespace
}  // namespace quendra::plugin
