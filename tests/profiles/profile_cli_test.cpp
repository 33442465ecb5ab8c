// quendra profile list, info, select, closest and previews, run as a user runs them on
// private folders, with the sample profiles in the host program directory's Profiles folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "platform/bitmap.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "model/records.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using Result = quendra::test::CliResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test its own copy of the sample profiles and its own registry folder, so a test may
// edit or delete profiles without touching the built ones. The members are initialised in the
// order they are declared: profiles builds on home, and both build on the base class's dir.
class ProfileCli : public quendra::test::CliTest {
protected:
    fs::path home = dir / "home";
    fs::path profiles = home / "Profiles";
    fs::path registryRoot = dir / "registry";

    void SetUp() override {
        fs::create_directories(profiles);
        for (const auto& e : fs::directory_iterator(fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"))
            fs::copy_file(e.path(), profiles / e.path().filename());
    }

    // Reads the settings record the program saved, as raw bytes. The result is empty when the
    // value is missing or its size is not that of DriverSettings, so a record of another layout is
    // never copied into the struct. The bytes are copied with memcpy because a byte buffer may not
    // be read through a pointer to the struct.
    std::optional<quendra::plugin::DriverSettings> stored() {
        const auto value = quendra::platform::Registry(registryRoot).readBinary("\\software\\Corvane", "Quendra_Pro");
        if (!value || value->size() != sizeof(quendra::plugin::DriverSettings)) return std::nullopt;
        quendra::plugin::DriverSettings s;
        std::memcpy(&s, value->data(), sizeof s);
        return s;
    }
    // The counterpart of stored(): writes the whole struct as it lies in memory, which gives the
    // size that stored() checks for. Tests use it to put the program into a state that no command
    // produced.
    void store(const quendra::plugin::DriverSettings& s) {
        quendra::platform::Registry(registryRoot)
            .writeBinary("\\software\\Corvane", "Quendra_Pro",
                         std::span(reinterpret_cast<const std::uint8_t*>(&s), sizeof s));
    }
};

TEST_F(ProfileCli, ListScoresEveryProfileBestFirst) {
    // The defaults want 300 dpi and ink set 0 with the categories of no profile.
    auto r = run({"profile", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t normal = r.out.find("Quendra_CMYK_Normal.icc"), hires = r.out.find("Quendra_CMYK_HiRes.icc"),
                      draft = r.out.find("Quendra_CMYK_Draft.icc");
    ASSERT_NE(draft, std::string::npos) << r.out;
    // The offsets in the output stand for the order of the list. They also prove that both names
    // are there, because a missing one gives npos, which is not less than draft.
    EXPECT_LT(normal, draft);
    EXPECT_LT(hires, draft);
    // The leading line break ties the score to the start of the line, so a 1 elsewhere in the
    // table cannot match. Draft is 150 dpi where the defaults want 300.
    EXPECT_TRUE(contains(r.out, "\n1      Quendra_CMYK_Draft.icc")) << r.out;

    r = run({"profile", "list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.front(), '{');
    // This JSON has no space after its colons, unlike the output of decode --json that a later
    // test searches.
    EXPECT_TRUE(contains(r.out, "\"Name\":\"Quendra_CMYK_Draft.icc\",\"Score\":1,")) << r.out;
    EXPECT_TRUE(contains(r.out, "\"OutputCategory\":\"DRAFT\",\"XResolution\":150")) << r.out;
    EXPECT_TRUE(contains(r.out, "\"ProfileDir\":" + std::string("\"") + profiles.string() + "/\"")) << r.out;

    // After selecting Draft, Draft matches in every respect.
    ASSERT_EQ(run({"profile", "select", "Quendra_CMYK_Draft"}).status, 0);
    r = run({"profile", "list"});
    EXPECT_TRUE(contains(r.out, "\n5      Quendra_CMYK_Draft.icc")) << r.out;

    fs::remove_all(profiles);
    r = run({"profile", "list"});
    // A missing Profiles folder counts as an empty list, not as an error.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "No profiles.")) << r.out;
}

TEST_F(ProfileCli, InfoShowsTheLinesAndTheCheckAsIfCurrent) {
    const auto r = run({"profile", "info", (profiles / "Quendra_CMYK_Draft.icc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected mismatch comes from Draft's 150 dpi against the 300 dpi of the current
    // settings. It is reported in the text while the command itself still exits with 0.
    for (const char* part : {"Name         Quendra_CMYK_Draft.icc\n", "Ink          CMYK\n", "DPI          Draft\n",
                             "\n             150 x 150\n",
                             "Description  Profile Resolution (150x150) does not match current: 300x300.\n",
                             "Error        true\n", "Profile      Profile DRAFT (150 x 150 dpi.)\n",
                             "Current      Current 300 x 300 dpi.\n", "Inkset       Inkset P: 0  C: 0\n",
                             "Mode         Draft\n"})
        EXPECT_TRUE(contains(r.out, part)) << part << "\n" << r.out;
    // Looking is not choosing.
    EXPECT_EQ(stored()->ProfileName.view(), "");

    const auto missing = run({"profile", "info", "NoSuchProfile"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "NoSuchProfile")) << missing.err;
}

TEST_F(ProfileCli, SelectLoadsTheProfileAndItsDefaultGmaAndSaves) {
    // A default GMA record of its own shows that GAM_0 is read (not GMA_0).
    quendra::platform::IniFile hires = quendra::platform::IniFile::load(profiles / "Quendra_CMYK_HiRes.icc");
    hires.writeString("GAM_0", "DESC", "HiRes house default");
    hires.writeString("GAM_0", "RI#", "3");
    hires.save();

    auto r = run({"profile", "select", "Quendra_CMYK_Draft.icc"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto s = stored();
    ASSERT_TRUE(s);
    // The profile was named without a folder, but the settings must hold its full path.
    EXPECT_EQ(fs::path(s->ProfileName.str()), profiles / "Quendra_CMYK_Draft.icc");
    EXPECT_EQ(s->XResolution, 150);
    EXPECT_EQ(s->YResolution, 150);
    EXPECT_EQ(s->Passes, 2);
    EXPECT_EQ(s->Ucr.MaxInk, 817);
    EXPECT_EQ(s->Gma.description.view(), "Default");
    EXPECT_TRUE(contains(r.out, "Description  Generic Profile\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Error        false\n")) << r.out;

    r = run({"profile", "select", (profiles / "Quendra_CMYK_HiRes.icc").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    s = stored();
    EXPECT_EQ(fs::path(s->ProfileName.str()), profiles / "Quendra_CMYK_HiRes.icc");
    EXPECT_EQ(s->XResolution, 300);
    EXPECT_EQ(s->Passes, 4);
    // Both values come from the GAM_0 keys written above, DESC and RI#. Draft was left alone and
    // so still gave the description Default.
    EXPECT_EQ(s->Gma.description.view(), "HiRes house default");
    EXPECT_EQ(s->Gma.intent, 3);

    // A profile that is not there changes nothing.
    r = run({"profile", "select", "Elsewhere"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(fs::path(stored()->ProfileName.str()), profiles / "Quendra_CMYK_HiRes.icc");
}

TEST_F(ProfileCli, ClosestFollowsTheSettingsAndWarnsWhenThereIsNone) {
    ASSERT_EQ(run({"profile", "select", "Quendra_CMYK_Normal"}).status, 0);
    auto s = *stored();
    // ProfileName still says Normal here, so a search that trusted the stored name instead of the
    // resolution would not end at Draft.
    s.XResolution = s.YResolution = 160;   // Draft is 10 dpi away, the others 140
    store(s);
    auto r = run({"profile", "closest"});
    ASSERT_EQ(r.status, 0) << r.err;
    s = *stored();
    EXPECT_EQ(fs::path(s.ProfileName.str()), profiles / "Quendra_CMYK_Draft.icc");
    // The settings were stored with 160 dpi. Reading 150 back shows that the profile found was
    // also loaded, not just named.
    EXPECT_EQ(s.XResolution, 150);
    EXPECT_EQ(s.Passes, 2);

    for (const auto& e : fs::directory_iterator(profiles)) fs::remove(e.path());
    r = run({"profile", "closest"});
    // Finding no match is a warning with status 1, apart from the status 2 of a profile name that
    // does not exist.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "No matching profile found!")) << r.err;
    s = *stored();
    EXPECT_EQ(s.ProfileName.view(), "");
    EXPECT_EQ(s.XResolution, 150);   // nothing else changes
}

TEST_F(ProfileCli, PreviewsWriteThreePictures) {
    // The test creates neither of these two folder levels, so the command has to make them before
    // it writes.
    const fs::path out = dir / "previews" / "draft";
    auto r = run({"profile", "previews", "Quendra_CMYK_Draft", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"gamut_diagram.png", "curves_graph.png"}) {
        SCOPED_TRACE(name);
        const quendra::platform::Bitmap b = quendra::platform::loadPng((out / name).string());
        EXPECT_EQ(b.width(), 150);
        EXPECT_EQ(b.height(), 150);
    }
    EXPECT_GE(quendra::platform::loadPng((out / "information.png").string()).width(), 300);

    // Without its table the diagram is the framed white square, and the command says so.
    fs::remove(profiles / "Quendra_CMYK_Draft.LUT");
    r = run({"profile", "previews", "Quendra_CMYK_Draft", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "(Not compiled yet!)")) << r.out;
    const quendra::platform::Bitmap blank = quendra::platform::loadPng((out / "gamut_diagram.png").string());
    // The diagram is 150 pixels wide and high, so row 75 and column 75 lie at its middle, well
    // away from the frame.
    const std::uint8_t* centre = blank.scanLine(75) + 75 * blank.bytesPerPixel();
    // The AND of the three bytes is 255 only when each of them is 255, so one comparison checks
    // for pure white.
    EXPECT_EQ(centre[0] & centre[1] & centre[2], 255);

    EXPECT_NE(run({"profile", "previews", "Quendra_CMYK_Draft"}).status, 0);   // -o is required
}

TEST_F(ProfileCli, SelectingAProfileChangesTheNextPrint) {
    quendra::platform::Bitmap picture(40, 30, 24);
    picture.fill(30, 40, 70);   // a dark brown that takes much ink
    const fs::path image = dir / "orange.png";
    quendra::platform::savePng(picture, image.string());
    // The same profile with a lower ink limit, so that only the profile tells the prints apart.
    quendra::platform::IniFile thin = quendra::platform::IniFile::load(profiles / "Quendra_CMYK_Normal.icc");
    thin.writeString("PrintedSettings", "UCR_MaxInk", "300");
    // The copy is called Thin.icc and there is no Thin.LUT, so the table has to be named outright.
    // Both profiles then print from the same table and differ in the ink limit.
    thin.writeString("Lookup Tables", "CIECAM97LUT", "Quendra_CMYK_Normal.LUT");
    thin.saveAs(profiles / "Thin.icc");

    // What the print file says: resolution, passes and the ink coverage of all planes.
    auto printWith = [&](const std::string& profile) {
        EXPECT_EQ(run({"profile", "select", profile}).status, 0);
        const fs::path out = dir / (profile + ".prn");
        const auto printed = run({"print", image.string(), "--width", "20", "-o", out.string(), "-y"});
        EXPECT_EQ(printed.status, 0) << printed.err;
        const auto decoded = run({"decode", "--json", out.string()});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        double ink = 0;
        // Adds up each "Percent" value in the JSON. The searched text is 11 characters long, so
        // the number starts at at + 11, and stod stops at the first character that does not belong
        // to it. The ++at moves the next search past this match.
        for (std::size_t at = 0; (at = decoded.out.find("\"Percent\": ", at)) != std::string::npos; ++at)
            ink += std::stod(decoded.out.substr(at + 11));
        // A resolution other than 150 or 300 comes back as 0, which no check below accepts. A pass
        // count of 4 means no more than that the text for 2 passes was not found.
        return std::make_tuple(contains(decoded.out, "\"XResolution\": 150") ? 150
                               : contains(decoded.out, "\"XResolution\": 300") ? 300
                                                                                : 0,
                               contains(decoded.out, "\"Passes\": 2,") ? 2 : 4, ink);
    };
    // Each call leaves its profile selected in the registry, so a call's print depends on its own
    // select and not on the order of the calls.
    const auto [draftDpi, draftPasses, draftInk] = printWith("Quendra_CMYK_Draft");
    EXPECT_EQ(draftDpi, 150);
    EXPECT_EQ(draftPasses, 2);
    const auto [normalDpi, normalPasses, normalInk] = printWith("Quendra_CMYK_Normal");
    EXPECT_EQ(normalDpi, 300);
    EXPECT_EQ(normalPasses, 4);
    const auto [thinDpi, thinPasses, thinInk] = printWith("Thin");
    EXPECT_EQ(thinDpi, 300);
    EXPECT_GT(normalInk, 0);
    // Resolution and table are the same for both prints, so a drop of more than a fifth can be put
    // down to the lower ink limit.
    EXPECT_LT(thinInk, normalInk * 0.8);
    (void)draftInk;
    (void)thinPasses;
}

}  // namespace
