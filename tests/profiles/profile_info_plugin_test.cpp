// The sample profiles through the plug-in's boundary: selecting one by its bare name,
// reloading its default GMA record (Choose_Plugin_Data 25), activating it and choosing a
// GMA record by rendering intent (data kind 21); and profiles with bad content that
// activate and load without failing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "colour/ulut.h"
#include "boundary/boundary.h"
#include "model/ink_tables.h"
#include "plugin/activation.h"
#include "plugin/job.h"
#include "platform/ini_file.h"
#include "plugin/plugin_fixture.h"
#include "boundary/profile_loader.h"
#include "plugin/settings.h"
#include "profiles/profile_info.h"
#include "quendra/plugin.h"
#include "separation/separation_tables.h"

namespace quendra::profiles {
namespace {

namespace fs = std::filesystem;

// Drops the file name from QUENDRA_CLI_PATH and appends Profiles, so the samples have to lie
// beside that file. If the folder is missing, the iterator in SetUp throws and the test fails
// before its body runs.
fs::path sampleDir() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"; }

// Gives a test its own copies of the sample profiles under w.home, so it can add files or folders
// without touching the originals. The reference s points into w, so w has to stay declared ahead
// of it.
class PluginProfiles : public ::testing::Test {
protected:
    test::PluginWorld w;
    plugin::DriverSettings& s = w.driver.settings;
    fs::path profiles = test::PluginWorld::made(w.home / "Profiles");

    void SetUp() override {
        plugin::initializePlugin(w.driver);
        // copy_file without options throws when the target exists or the source is a directory, so
        // the sample folder has to hold plain files and the new folder none of their names.
        for (const auto& e : fs::directory_iterator(sampleDir()))
            fs::copy_file(e.path(), profiles / e.path().filename());
    }
};

TEST_F(PluginProfiles, SelectorAndKindReadTheSampleProfilesRecords) {
    ASSERT_TRUE(fs::exists(profiles / "Quendra_CMYK_HiRes.icc"));
    loadProfileAsCurrent(w.driver.settings, w.driver.colour.workingUcr, "Quendra_CMYK_HiRes.icc", w.driver.folders());
    EXPECT_EQ(fs::path(s.ProfileName.str()), profiles / "Quendra_CMYK_HiRes.icc");
    EXPECT_EQ(s.XResolution, 300);
    EXPECT_EQ(s.Passes, 4);

    // Overwrites the record first, so the values expected below can come only from the reload and
    // not from the load before it.
    s.Gma.description.assign("stale");
    s.Gma.intent = 5;
    EXPECT_TRUE(plugin::choosePluginData(w.driver, QUENDRA_SELECT_DEFAULT_GMA));
    EXPECT_EQ(s.Gma.description.view(), "Default");
    EXPECT_EQ(s.Gma.intent, 0);

    // Kind 21 picks among the GMA_n sections of the profile activated last.
    plugin::loadProfile(w.driver);
    EXPECT_TRUE(w.driver.separation.profileActive);
    // The order makes the expected record change from one case to the next, so a call that did
    // nothing would show. The last case asks for 5 and expects the Default record with intent 0,
    // not an intent of 5.
    const struct {
        const char* value;
        const char* description;
        int intent;
    } cases[] = {{"1", "Acurate", 1}, {"3", "Photo", 3}, {"2", "Saturation", 2}, {"5", "Default", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_TRUE(plugin::setPluginDatatype(w.driver, QUENDRA_KIND_RENDERING_INTENT, k.value));
        EXPECT_EQ(s.Gma.description.view(), k.description);
        EXPECT_EQ(s.Gma.intent, k.intent);
    }
    // Text that is no number is refused and leaves the record of the last case, Default, in place.
    EXPECT_FALSE(plugin::setPluginDatatype(w.driver, QUENDRA_KIND_RENDERING_INTENT, "photo"));
    EXPECT_EQ(s.Gma.description.view(), "Default");
    // The kind can be set but reads back as empty text, even after the successful calls above.
    EXPECT_EQ(plugin::getPluginDatatype(w.driver, QUENDRA_KIND_RENDERING_INTENT), "");
}

TEST_F(PluginProfiles, ClosestSampleFollowsThePrintMode) {
    // The Draft, Normal and Hi-Res buttons set the print mode, then find the closest profile.
    s.ProfileName.assign("Quendra_CMYK_HiRes.icc");
    plugin::applyPrintMode(s, "DRAFT");
    // The search starts from the Hi-Res profile still named in the settings and has to move to the
    // Draft one, whose category brings 150 dpi and 2 passes.
    ASSERT_TRUE(findClosestProfile(w.driver.settings, w.driver.colour.workingUcr, profileDirectory(w.driver.registry(), w.driver.folders()), w.driver.folders()));
    EXPECT_EQ(fs::path(s.ProfileName.str()), profiles / "Quendra_CMYK_Draft.icc");
    EXPECT_EQ(s.XResolution, 150);
    EXPECT_EQ(s.Passes, 2);
    EXPECT_FALSE(checkProfileAgainstSettings(s, w.driver.colour.workingUcr, w.driver.folders()).error);
}

TEST_F(PluginProfiles, BadProfilesActivateAndLoadWithTheirDefaults) {
    fs::create_directory(profiles / "Unreadable.icc");
    // A null text means that no file is written: Unreadable.icc is the directory made above, and
    // Missing.icc does not exist at all.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"MissingLut.icc", "[Search Info]\nProfile_Catagory=TRC\n[Lookup Tables]\nCIECAM97LUT=NoSuch.LUT\n"},
        {"Sections.icc", "[Curves]\nBlack=1,2,x\n[GAM_0]\n[PrintedSettings]\nXResolution=99999999999\n"},
        {"Unreadable.icc", nullptr},
        {"Missing.icc", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the load reads it.
        if (k.text) std::ofstream(profiles / k.name) << k.text;
        // Starts from 300 so that the 1 expected below proves that the load wrote the resolution.
        s.XResolution = s.YResolution = 300;
        EXPECT_NO_THROW(loadProfileAsCurrent(w.driver.settings, w.driver.colour.workingUcr, k.name, w.driver.folders()));
        EXPECT_EQ(s.XResolution, 1);   // no resolution key and output CUSTOM
        EXPECT_EQ(s.InkSet, 0);
        EXPECT_NO_THROW(plugin::activateProfile(w.driver, s.ProfileName.view(), true, 0.0));
        EXPECT_FALSE(w.driver.colour.lookupTable.present());
        EXPECT_TRUE(plugin::choosePluginData(w.driver, QUENDRA_SELECT_DEFAULT_GMA));
        // Sections.icc does have a [GAM_0] section, but an empty one; it gives the same UNTITLED
        // record as a profile without the section.
        EXPECT_EQ(s.Gma.description.view(), "UNTITLED");
        EXPECT_TRUE(checkProfileAgainstSettings(s, w.driver.colour.workingUcr, w.driver.folders()).error);
        // Ends the round, so that the next case does not start with this profile still active.
        plugin::releaseProfile(w.driver);
    }
}

TEST_F(PluginProfiles, PublishedLoaderActivatesTheNamedProfile) {
    // Other components read the address from CORVANELOG.INI and call the loader on the
    // process-wide instance.
    auto own = std::make_unique<plugin::Driver>(w.driver.services());
    // Takes the reference before the move empties own. The object itself stays where it is, so d
    // remains valid until the instance is replaced.
    plugin::Driver& d = *own;
    plugin::Driver::setInstance(std::move(own));
    const std::string address = platform::IniFile::load(w.windir / "CORVANELOG.INI")
                                    .readString("ADDRESS", "@GMA_LOAD_PROFILE", "");
    // Stops here if the key is absent: stoull throws on empty text, and a wrong number would be
    // called as a function.
    ASSERT_GE(address.size(), 8u);
    const auto load = reinterpret_cast<QuendraLoadProfileFn>(std::stoull(address, nullptr, 16));
    EXPECT_EQ(load, &plugin::quendraGmaLoadProfile);

    const std::string name = "Quendra_CMYK_Normal.icc";
    // The loader takes a length byte followed by the characters, here 23 and then the name. One
    // byte limits such a name to 255 characters.
    std::string shortName(1, static_cast<char>(name.size()));
    shortName += name;
    load(reinterpret_cast<const std::uint8_t*>(shortName.data()), 1, 0.0);
    EXPECT_TRUE(d.separation.profileActive);
    EXPECT_TRUE(d.colour.lookupTable.present());
    EXPECT_EQ(d.colour.gma.profile, profiles / name);

    // A profile that cannot be read and a nil name throw nothing across the boundary.
    fs::create_directory(profiles / "Folder.icc");
    shortName = std::string(1, 10) + "Folder.icc";
    load(reinterpret_cast<const std::uint8_t*>(shortName.data()), 1, 0.0);
    // The table loaded for the Normal profile must be gone: a failed load may not leave the
    // previous one in use.
    EXPECT_FALSE(d.colour.lookupTable.present());
    load(nullptr, 0, 0.0);
    // Gives up the instance while w still exists, because the driver was built from w's services.
    // d must not be used after this.
    plugin::Driver::setInstance(nullptr);
}

}  // namespace
}  // namespace quendra::profiles
