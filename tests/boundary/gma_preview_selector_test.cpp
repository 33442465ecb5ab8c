// Selector 11: the soft-proof window on the settings' record, the profile active and
// the working UCR block in use; Accept takes both back, Cancel neither; the window's
// thumbnail print leaves the record being tuned alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "boundary/boundary.h"
#include "boundary/gma_tool_dialogs.h"
#include "boundary/window_table.h"
#include "platform/memory_spooler.h"
#include "platform/ui/script.h"
#include "profiles/gma_sections.h"
#include "profiles/gma_windows/gma_window_list.h"
#include "plugin/plugin_fixture.h"

namespace quendra::plugin {
namespace {

namespace fs = std::filesystem;

struct PreviewSelector : ::testing::Test {
    test::PluginWorld w;
    DriverSettings& s = w.driver.settings;
    void SetUp() override {
        initializePlugin(w.driver);
        const fs::path sample = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
        ASSERT_TRUE(setPluginDatatype(w.driver, 10, sample.string()));
        ASSERT_TRUE(choosePluginData(w.driver, 25));
    }
    bool choose(const std::string& actions) {
        w.driver.services().ui = std::make_shared<platform::ui::ScriptUi>(platform::ui::parseActions(actions));
        return choosePluginData(w.driver, 11);
    }
};

TEST_F(PreviewSelector, AcceptTakesTheTunedRecordAndTheUcrBlockCancelNeither) {
    w.driver.colour.workingUcr.MaxInk = 333;   // the window starts from the settings' block
    const DriverSettings before = s;
    EXPECT_FALSE(choose("scroll sccontrast 12\nclick Button2\n"));
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
    EXPECT_TRUE(w.driver.separation.profileActive);

    EXPECT_TRUE(choose("scroll sccontrast 12\nclick Button1\n"));
    EXPECT_DOUBLE_EQ(s.Gma.global[colour::kContrast], 0.12);
    EXPECT_EQ(s.Ucr.MaxInk, before.Ucr.MaxInk);
    EXPECT_EQ(w.driver.colour.workingUcr.MaxInk, before.Ucr.MaxInk);
    EXPECT_EQ(s.Gma.description.view(), before.Gma.description.view());
}

TEST_F(PreviewSelector, ThePrintCallbackKeepsTheRecordBeingTuned) {
    auto spooler = std::make_shared<platform::MemorySpooler>();
    w.driver.services().spooler = spooler;
    colour::GmaRecord tuned = s.Gma;
    tuned.global[colour::kSaturation] = 0.05;
    colour::setActiveGmaRecord(w.driver.colour, tuned);
    const platform::Bitmap picture(20, 10, 24);
    boundary::previewPrintCallback(w.driver, 2, picture, 100, 100);
    ASSERT_EQ(spooler->documents.size(), 1u);
    EXPECT_FALSE(spooler->lastBytes().empty());
    EXPECT_DOUBLE_EQ(w.driver.colour.gma.active.global[colour::kSaturation], 0.05);
    // Other kinds do nothing.
    boundary::previewPrintCallback(w.driver, 7, picture, 100, 100);
    EXPECT_EQ(spooler->documents.size(), 1u);
}

TEST_F(PreviewSelector, ItsGmaWindowButtonsFillTheProgramsWindowList) {
    profiles::GmaWindowList& list = boundary::programWindowList();
    list.clear();
    const fs::path sample = fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc";
    const std::size_t sections = profiles::listProfileGma(sample).size();
    ASSERT_GT(sections, 0u);
    // Add, Original, then Add All keeping them: every section of the profile joins.
    EXPECT_FALSE(choose("click DGRAB\nclick SpeedButton1\nanswer No\nclick AddAll\nclick Button2\n"));
    ASSERT_EQ(list.size(), 2 + sections);
    EXPECT_FALSE(list.windows()[0].original());
    EXPECT_TRUE(list.windows()[1].original());
    // The list outlives the window; Add All clearing first leaves the sections alone.
    EXPECT_FALSE(choose("answer Yes\nclick AddAll\nclick Button2\n"));
    EXPECT_EQ(list.size(), sections);
    EXPECT_FALSE(list.onPick);   // no window left to hand a record to
    list.clear();
}

}  // namespace
}  // namespace quendra::plugin
