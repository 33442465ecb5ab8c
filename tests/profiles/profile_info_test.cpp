// Profile information: reading the record, scoring, finding the best and the closest
// profile, loading one as current, the default GMA record and the check against the
// settings. Profiles are written as text into a private folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/gma_record.h"
#include "platform/ini_file.h"
#include "platform/ui.h"
#include "platform/atomic_file.h"
#include "model/ink_tables.h"
#include "plugin/plugin_fixture.h"
#include "plugin/settings.h"
#include "profiles/profile_info.h"

namespace quendra::profiles {
namespace {

namespace fs = std::filesystem;
using plugin::DriverSettings;
using plugin::UcrSettings;

// Binary mode keeps line ends and control bytes exactly as given, which the byte-for-byte
// comparison of a profile later relies on. The stream closes on return, so a reader sees the whole
// text.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A colour profile for this printer with the given search and printed settings.
std::string profileText(const std::string& output = "NORMAL", int dpi = 300, const std::string& inkSetName = "CMYK",
                        int inkSet = 0, const std::string& extra = "") {
    // The ink set is written twice, as a name under INK_Set and as a number under Inkset, so that
    // a test can make the two disagree. There is no YResolution key. The extra text follows the
    // last key of [PrintedSettings], so it has to open with its own section header.
    return "[Search Info]\nProfile_Catagory=CLR\nGeneric_Profile=0\nPRN_Catagory=Quendra_Pro\nINK_Set=" + inkSetName +
           "\nINK_Catagory=Pigment\nMEDIA_Catagory=Glossy\nOutput_Catagory=" + output +
           "\n\n[PrintedSettings]\nXResolution=" + std::to_string(dpi) +
           "\nUCR_X1=0.25\nUCR_Y1=0.5\nUCR_X2=0.75\nUCR_Y2=1\nUCR_MaxInk=700\nUCR_MODE=0\nInkset=" +
           std::to_string(inkSet) + "\n" + extra;
}

// Differs from the UCR values of profileText in each field, so a test can tell which source a
// value came from. The fractions are eighths, exact in float and double, so they can be compared
// with EXPECT_EQ.
constexpr UcrSettings kWorking{0.125, 0.375, 0.625, 0.875, 900, 1};

// Agrees with the categories profileText writes by default. With the same resolution and Inkset=0
// such a profile reaches the full score of 5.
ProfileInfo wanted(int dpi = 300) {
    ProfileInfo w;
    w.profileCategory.assign("CLR");
    w.printerCategory.assign("Quendra_Pro");
    w.inkCategory.assign("Pigment");
    w.mediaCategory.assign("Glossy");
    w.outputCategory.assign("NORMAL");
    w.xResolution = w.yResolution = dpi;
    return w;
}

// The file names of the folder in the order the file system lists them.
std::vector<std::string> listingOrder(const fs::path& folder) {
    // The order of directory_iterator is unspecified, so the tie test asks for it at run time
    // instead of assuming an alphabetical one.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

// The score tells how far the comparison got before a rule failed: -1 for the profile or printer
// category, 0 for the ink set, 1 for the resolution, 2, 3 and 4 for the ink, media and output
// category, and 5 when all match.
TEST(ScoreProfile, EachRuleDecidesInItsTurn) {
    struct Case {
        const char* what;
        void (*change)(ProfileInfo&);
        int score;
    };
    // Several cases break a later rule as well, to show that the earlier one decides: wrong media
    // together with wrong output gives 3, not 4. For the resolution, 320 against 300 is 20 apart
    // and fails, while 281 is 19 apart and passes.
    const Case cases[] = {
        {"all match", [](ProfileInfo&) {}, 5},
        {"output category", [](ProfileInfo& c) { c.outputCategory.assign("HIRES"); }, 4},
        {"media category", [](ProfileInfo& c) { c.mediaCategory.assign("Matte"); c.outputCategory.assign("x"); }, 3},
        {"ink category", [](ProfileInfo& c) { c.inkCategory.assign("Dye"); c.mediaCategory.assign("x"); }, 2},
        {"resolution 20 apart", [](ProfileInfo& c) { c.xResolution = 320; c.inkCategory.assign("x"); }, 1},
        {"resolution 19 apart", [](ProfileInfo& c) { c.xResolution = 281; }, 5},
        {"vertical not compared", [](ProfileInfo& c) { c.yResolution = 9000; }, 5},
        {"ink set", [](ProfileInfo& c) { c.inkSet = 2; c.xResolution = 1; }, 0},
        {"printer category", [](ProfileInfo& c) { c.printerCategory.assign("Other"); c.inkSet = 2; }, -1},
        {"profile category", [](ProfileInfo& c) { c.profileCategory.assign("TRC"); }, -1},
        {"categories are case-sensitive", [](ProfileInfo& c) { c.profileCategory.assign("clr"); }, -1},
        {"extreme resolutions", [](ProfileInfo& c) { c.xResolution = INT32_MIN; }, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ProfileInfo c = wanted();
        k.change(c);
        EXPECT_EQ(scoreProfile(wanted(), c), k.score);
    }
    // The difference of these two is 4294967295, which does not fit 32 signed bits. Wrapped around
    // it would be -1, look like a near match and score 5, so the subtraction needs a wider type.
    ProfileInfo high = wanted();
    high.xResolution = INT32_MAX;
    ProfileInfo low = wanted();
    low.xResolution = INT32_MIN;
    EXPECT_EQ(scoreProfile(high, low), 1);
}

// Keeps its profiles in a folder of its own, apart from the Profiles folder under w.home where
// bare names are looked up. Both references point into w, which therefore has to be declared
// first.
class Profiles : public ::testing::Test {
protected:
    test::PluginWorld w;
    fs::path folder = test::PluginWorld::made(w.dir / "profiles");
    DriverSettings& s = w.driver.settings;
    UcrSettings& working = w.driver.colour.workingUcr;

    void SetUp() override {
        // The reset is handed the colour state that contains the working UCR block, so kWorking is
        // assigned after it; the other way round the reset could overwrite it.
        plugin::resetSettings(s, w.driver.colour);
        working = kWorking;
    }
    // Replaces a file of the same name, which lets the loops below reuse one name for all their
    // cases.
    fs::path put(const std::string& name, const std::string& text) {
        writeText(folder / name, text);
        return folder / name;
    }
};

TEST_F(Profiles, ReadsTheRecordWithCategoriesCutTo20) {
    // The letters all differ, so the cut is visible: the 20 characters kept end in T.
    const std::string long25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const fs::path p = put("p.icc", "[Search Info]\nProfile_Catagory=CLR\nPRN_Catagory=" + long25 +
                                        "\nINK_Set=" + long25 + "\nOutput_Catagory=" + long25 + "\n" +
                                        "[PrintedSettings]\nXResolution=720\nUCR_X1=0.5\nInkset=3\n");
    const ProfileInfo info = readProfileInfo(p, kWorking);
    EXPECT_EQ(info.profileCategory.view(), "CLR");
    // The file has no Generic_Profile key, and a profile that does not say counts as generic.
    EXPECT_TRUE(info.generic);
    EXPECT_EQ(info.printerCategory.view(), long25.substr(0, 20));
    EXPECT_EQ(info.inkSetName.view(), long25.substr(0, 20));
    EXPECT_EQ(info.outputCategory.view(), long25.substr(0, 20));
    EXPECT_EQ(info.inkCategory.view(), "");
    EXPECT_EQ(info.xResolution, 720);
    // Without a YResolution key the vertical resolution follows the horizontal one.
    EXPECT_EQ(info.yResolution, 720);
    EXPECT_EQ(info.ucrX1, 0.5f);
    EXPECT_EQ(info.ucrY1, 0.375f);   // the working block's value
    EXPECT_EQ(info.ucrMaxInk, 900);
    EXPECT_EQ(info.ucrMode, 1);
    EXPECT_EQ(info.inkSet, 3);

    // A 25-character category is compared by its first 20 characters.
    ProfileInfo want = info;
    want.printerCategory.assign(long25.substr(0, 20) + "#####");
    EXPECT_EQ(scoreProfile(want, info), 5);
}

TEST_F(Profiles, BadInputReadsAsTheDefaults) {
    fs::create_directory(folder / "directory.icc");   // exists, but cannot be read as a file
    // An empty path means that the text is written to bad.icc first. The rubbish text is built
    // with an explicit length of 10 because it begins with a NUL, at which a plain literal would
    // end. The huge values lie just or far outside their types: 4294967296 would become 0 if cut
    // to 32 bits, 2147483648 is one above the int maximum, and 3.5e38 is finite as a double but
    // too large for a float.
    const struct {
        const char* what;
        std::string text;   // empty: the file is not written
        fs::path path;
    } cases[] = {
        {"missing file", "", folder / "missing.icc"},
        {"unreadable file", "", folder / "directory.icc"},
        {"no sections", "just text\nXResolution=300\n", {}},
        {"binary rubbish", std::string("\0\xff[\x01]=\n\r\r[", 10), {}},
        {"non-numeric values",
         "[Search Info]\nGeneric_Profile=yes\n[PrintedSettings]\nXResolution=three\n"
         "UCR_X1=abc\nUCR_Y1=\nUCR_X2=nan\nUCR_Y2=inf\nUCR_MaxInk=1.5\nUCR_MODE=x\nInkset=--1\n",
         {}},
        {"huge values",
         "[PrintedSettings]\nXResolution=99999999999\nUCR_X1=1e300\nUCR_Y1=-1e39\nUCR_X2=1e999\nUCR_Y2=3.5e38\n"
         "UCR_MaxInk=4294967296\nUCR_MODE=-2147483649\nInkset=2147483648\n",
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fs::path path = k.path;
        if (path.empty()) path = put("bad.icc", k.text);
        const ProfileInfo info = readProfileInfo(path, kWorking);
        EXPECT_EQ(info.profileCategory.view(), "");
        EXPECT_TRUE(info.generic);
        EXPECT_EQ(info.outputCategory.view(), "CUSTOM");
        // The case without sections does contain XResolution=300, but a key outside
        // [PrintedSettings] does not count, so it ends at 1 like the others.
        EXPECT_EQ(info.xResolution, 1);
        EXPECT_EQ(info.yResolution, 1);
        // The UCR values fall back to the block passed in, not to zero, even where the text parses
        // as nan, inf or a number out of range.
        EXPECT_EQ(info.ucrX1, 0.125f);
        EXPECT_EQ(info.ucrY1, 0.375f);
        EXPECT_EQ(info.ucrX2, 0.625f);
        EXPECT_EQ(info.ucrY2, 0.875f);
        EXPECT_EQ(info.ucrMaxInk, 900);
        EXPECT_EQ(info.ucrMode, 1);
        EXPECT_EQ(info.inkSet, 0);
    }
}

TEST_F(Profiles, BestProfileIsTheFirstListedOfTheHighestScore) {
    // An empty folder and one that does not exist give the same answer, an empty path, and no
    // exception.
    EXPECT_EQ(findBestProfile(folder, wanted(), kWorking), "");
    EXPECT_EQ(findBestProfile(w.dir / "no such folder", wanted(), kWorking), "");

    // The only profile is for another printer: it is still the best.
    put("other.icc", "[Search Info]\nPRN_Catagory=Elsewhere\n");
    // Would score 5 if it were considered; its extension keeps it out.
    put("notes.txt", profileText());
    // other.icc scores -1, so a candidate with the lowest score still has to beat having none.
    EXPECT_EQ(findBestProfile(folder, wanted(), kWorking), (folder / "other.icc").string());

    // Wanted 600 dpi: 581 passes the resolution rule, 580 does not.
    put("at580.icc", profileText("NORMAL", 580));
    // Has the wrong output category, yet wins with 4: at580.icc matches that category but is 20
    // dpi off, which stops it at 1.
    put("at581.icc", profileText("HIRES", 581));
    EXPECT_EQ(findBestProfile(folder, wanted(600), kWorking), (folder / "at581.icc").string());

    // Two profiles of score 5: the one the folder lists first wins.
    put("tie_a.icc", profileText("NORMAL", 600));
    // 605 is within the resolution rule, so it scores 5 like the exact 600; being nearer earns
    // nothing. The upper-case extension is accepted too.
    put("TIE_B.ICC", profileText("NORMAL", 605));
    std::string first;
    for (const std::string& name : listingOrder(folder))
        if (name == "tie_a.icc" || name == "TIE_B.ICC") {
            first = name;
            break;
        }
    EXPECT_EQ(findBestProfile(folder, wanted(600), kWorking), (folder / first).string());

    const auto listed = listProfiles(folder, wanted(600), kWorking);
    // The five are other.icc, at580.icc, at581.icc, tie_a.icc and TIE_B.ICC. The list leaves out
    // no profile for a low score.
    ASSERT_EQ(listed.size(), 5u);   // notes.txt is no profile
    for (const auto& p : listed) EXPECT_EQ(p.score, scoreProfile(wanted(600), p.info)) << p.path;
}

TEST_F(Profiles, LoadingAppliesTheOutputCategory) {
    // A passes value of -1 marks the case in which passes and dot mode must stay untouched. CUSTOM
    // also keeps the 720 dpi of the file. The lower-case custom is not recognised as CUSTOM and
    // gets 300 dpi and 4 passes, like the unknown category Photo.
    const struct {
        std::string output;
        int dpi, passes;
    } cases[] = {
        {"DRAFT", 150, 2}, {"NORMAL", 300, 4}, {"HIRES", 300, 4}, {"Photo", 300, 4}, {"CUSTOM", 720, -1},
        {"custom", 300, 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.output);
        plugin::resetSettings(s, w.driver.colour);
        // 7 and 3 are values that no output category sets, so an overwritten field shows.
        s.Passes = 7;
        s.DotMode = 3;
        working = kWorking;
        // The file says 720 dpi in all cases, so a result of 150 or 300 must come from the output
        // category.
        const fs::path p = put("p.icc", profileText(k.output, 720, "CMYK_LCLM", 2));
        loadProfileAsCurrent(s, working, p.string(), w.folders);
        EXPECT_EQ(s.ProfileName.view(), p.string());
        EXPECT_EQ(s.XResolution, k.dpi);
        EXPECT_EQ(s.YResolution, k.dpi);
        EXPECT_EQ(s.Passes, k.passes < 0 ? 7 : k.passes);
        EXPECT_EQ(s.DotMode, k.passes < 0 ? 3 : 0);
        EXPECT_EQ(s.InkSet, 2);
        // The curve points and the limit come from the profile, the mode stays the working one.
        EXPECT_EQ(working.X1, 0.25);
        EXPECT_EQ(working.Y2, 1.0);
        EXPECT_EQ(working.MaxInk, 700);
        // The profile says UCR_MODE=0, so a mode taken from it would show here.
        EXPECT_EQ(working.Mode, 1);
        // The settings must hold the same block as the working state after a load. Comparing the
        // bytes covers all fields at once.
        EXPECT_EQ(std::memcmp(&s.Ucr, &working, sizeof working), 0);
    }
}

TEST_F(Profiles, LoadingToleratesUnknownInkSetsAndMissingSettings) {
    // An INK_Set naming no ink set gives ink set 0 (the Inkset key is not what counts).
    s.InkSet = 4;
    loadProfileAsCurrent(s, working, put("p.icc", profileText("NORMAL", 300, "CMYK_Purple", 3)).string(), w.folders);
    // 0 is neither the 4 set beforehand nor the 3 of the Inkset key, so it can only stand for the
    // unknown name.
    EXPECT_EQ(s.InkSet, 0);

    // No [PrintedSettings]: the UCR values stay, the resolution is 1 x 1 dpi.
    s.Ucr = working = kWorking;
    loadProfileAsCurrent(s, working, put("q.icc", "[Search Info]\nProfile_Catagory=CLR\n").string(), w.folders);
    // Both blocks started as kWorking, so this shows that the load brought in no zeros for the
    // absent keys.
    EXPECT_EQ(std::memcmp(&s.Ucr, &kWorking, sizeof kWorking), 0);
    EXPECT_EQ(s.XResolution, 1);
    EXPECT_EQ(s.YResolution, 1);

    // A bare name is a file of the host program directory's Profiles folder.
    loadProfileAsCurrent(s, working, "Bare.icc", w.folders);
    // Bare.icc does not exist; the full path is stored all the same.
    EXPECT_EQ(fs::path(s.ProfileName.str()), w.home / "Profiles" / "Bare.icc");

    // The name is cut to the 255 characters the settings hold.
    const std::string longName = "/" + std::string(300, 'n') + ".icc";
    // The leading slash makes this a path and not a bare name, so no folder is put in front. Of
    // its 305 characters the slash and 254 letters remain, and the extension is lost.
    loadProfileAsCurrent(s, working, longName, w.folders);
    EXPECT_EQ(s.ProfileName.view(), longName.substr(0, 255));
}

TEST_F(Profiles, ClosestProfileMatchesTheSettingsAndReadsItsDefaultGma) {
    s.ProfileName.assign("");
    s.Gma.description.assign("kept");
    // The folder is still empty here. Without a candidate the call returns false and must leave
    // both the profile name and the GMA record alone.
    EXPECT_FALSE(findClosestProfile(s, working, folder, w.folders));
    EXPECT_EQ(s.ProfileName.view(), "");
    EXPECT_EQ(s.Gma.description.view(), "kept");

    // The current profile gives ink, media and output categories; the settings the rest.
    put("current.icc", profileText("DRAFT", 150, "CMYK", 0) + "[GAM_0]\nDESC=Draft default\n");
    put("normal.icc", profileText("NORMAL", 300, "CMYK", 0) + "[GAM_0]\nDESC=Normal default\nRI#=3\n");
    // Matches the wanted resolution but is made for ink set 2, and the ink set is judged before
    // the resolution.
    put("lclm.icc", profileText("NORMAL", 300, "CMYK_LCLM", 2));
    s.ProfileName.assign((folder / "current.icc").string());
    // Disagrees with the 150 dpi of current.icc on purpose: the search wants the DRAFT category of
    // the current profile but the 300 dpi of the settings.
    s.XResolution = s.YResolution = 300;
    s.InkSet = 0;
    EXPECT_TRUE(findClosestProfile(s, working, folder, w.folders));
    // normal.icc scores 4 (output category), current.icc 1 (resolution), lclm.icc 0.
    EXPECT_EQ(s.ProfileName.view(), (folder / "normal.icc").string());
    // The chosen profile is loaded as current and its [GAM_0] record replaces the one marked kept,
    // RI# giving the intent.
    EXPECT_EQ(s.Gma.description.view(), "Normal default");
    EXPECT_EQ(s.Gma.intent, 3);
    EXPECT_EQ(s.XResolution, 300);
    EXPECT_EQ(s.Passes, 4);
}

TEST_F(Profiles, CheckAgainstSettings) {
    const fs::path p = put("p.icc", profileText("HIRES", 300, "CMYK_OrGr", 1));
    s.ProfileName.assign(p.string());
    s.InkSet = 1;
    struct Case {
        int x, y;
        bool error;
    };
    // Up to 10 dpi either way is accepted on both axes: 310 and 290 against 300 pass, 311 and 289
    // fail. Unlike the score, this check also looks at the vertical resolution.
    for (const Case& k : {Case{310, 290, false}, Case{311, 300, true}, Case{300, 289, true}}) {
        // Puts both numbers into one trace value, 310290 for the first case.
        SCOPED_TRACE(k.x * 1000 + k.y);
        s.XResolution = k.x;
        s.YResolution = k.y;
        const ProfileCheck c = checkProfileAgainstSettings(s, working, w.folders);
        EXPECT_EQ(c.error, k.error);
        // A match reads Custom Profile because the file has Generic_Profile=0; a generic one gets
        // a different text further down.
        EXPECT_EQ(c.description, k.error ? "Profile Resolution (300x300) does not match current: " +
                                                std::to_string(k.x) + "x" + std::to_string(k.y) + "."
                                          : "Custom Profile");
        EXPECT_EQ(c.profileLabel, "Profile HIRES (300 x 300 dpi.)");
        EXPECT_EQ(c.currentLabel, "Current " + std::to_string(k.x) + " x " + std::to_string(k.y) + " dpi.");
        EXPECT_EQ(c.inkSetLabel, "Inkset P: 1  C: 1");
        // The button follows the output category of the profile, so it stays HiRes in the cases
        // that report an error.
        EXPECT_EQ(c.mode, PrintModeButton::HiRes);
    }

    // The last failing test's text wins: a resolution and an ink set mismatch show the ink set.
    s.XResolution = 600;
    s.InkSet = 2;
    ProfileCheck c = checkProfileAgainstSettings(s, working, w.folders);
    EXPECT_TRUE(c.error);
    EXPECT_EQ(c.description, "Profile is designed for a different Ink Set (CMYK_OrGr), not CMYK_LCLM");
    EXPECT_EQ(c.inkSetLabel, "Inkset P: 1  C: 2");

    // A generic profile that matches; then a profile that is missing.
    s.XResolution = s.YResolution = 150;
    s.InkSet = 0;
    // Has no Generic_Profile key, which makes it generic, and no ink set key, which reads as ink
    // set 0 and so matches the settings.
    s.ProfileName.assign(put("g.icc", "[Search Info]\nProfile_Catagory=CLR\nOutput_Catagory=DRAFT\n"
                                      "[PrintedSettings]\nXResolution=150\n").string());
    c = checkProfileAgainstSettings(s, working, w.folders);
    EXPECT_FALSE(c.error);
    EXPECT_EQ(c.description, "Generic Profile");
    EXPECT_EQ(c.mode, PrintModeButton::Draft);

    s.ProfileName.assign((folder / "gone.icc").string());
    c = checkProfileAgainstSettings(s, working, w.folders);
    EXPECT_TRUE(c.error);
    // The settings still say 150 dpi against the 1 dpi read for a missing file, yet the text about
    // the missing profile is the one shown.
    EXPECT_EQ(c.description, "Incorrect/Missing Profile");
    EXPECT_EQ(c.profileLabel, "Profile CUSTOM (1 x 1 dpi.)");
    EXPECT_EQ(c.mode, PrintModeButton::Custom);
}

TEST_F(Profiles, WriteGmaToProfileAsksAndKeepsTheRestOfTheFile) {
    s.ProfileName.assign((folder / "gone.icc").string());
    // With no profile file there is nothing to ask: the user gets an error message, and the call
    // must not create the file.
    EXPECT_FALSE(writeGmaToProfile(s, *w.ui, w.folders));
    ASSERT_EQ(w.ui->messages.size(), 1u);
    EXPECT_EQ(w.ui->messages[0].text, "No Profile Selected!");
    EXPECT_EQ(w.ui->messages[0].type, platform::MsgType::Error);
    EXPECT_FALSE(fs::exists(folder / "gone.icc"));

    // The comment line, the other sections and the old record let the test tell what a write
    // replaces and what it has to preserve.
    const std::string original = "; made by the profiling service\n" + profileText() + "[GAM_0]\nDESC=Old\n";
    const fs::path p = put("p.icc", original);
    s.ProfileName.assign(p.string());
    s.Gma.description.assign("Tuned");
    s.Gma.intent = 4;

    w.ui->replies = {platform::ModalResult::No};
    EXPECT_FALSE(writeGmaToProfile(s, *w.ui, w.folders));
    // The messages add up over the whole test, so the question is the second one, after the error
    // above.
    ASSERT_EQ(w.ui->messages.size(), 2u);
    EXPECT_EQ(w.ui->messages[1].text,
              "Do you want to overwrite the existing Default GMA with the current one?\r\r"
              "You should save the old one before you proceed.");
    EXPECT_EQ(w.ui->messages[1].buttons, platform::mbYesNo);
    // Answering No must leave the file identical to the last byte, not merely equal in content.
    EXPECT_EQ(test::readFileText(p), original);

    w.ui->replies = {platform::ModalResult::Yes};
    EXPECT_TRUE(writeGmaToProfile(s, *w.ui, w.folders));
    // Starts zeroed, so the description and intent checked below must have been read from the
    // file.
    colour::GmaRecord back{};
    readDefaultGma(p.string(), back, w.folders);
    EXPECT_EQ(back.description.view(), "Tuned");
    EXPECT_EQ(back.intent, 4);
    const std::string text = test::readFileText(p);
    // The write changes the default GMA section in place: a comment line ahead of the first
    // section and the keys of other sections survive it.
    EXPECT_NE(text.find("; made by the profiling service"), std::string::npos);
    EXPECT_NE(text.find("XResolution=300"), std::string::npos);
    EXPECT_EQ(readProfileInfo(p, kWorking).outputCategory.view(), "NORMAL");

    // A profile that cannot be read is not replaced.
    fs::create_directory(folder / "dir.icc");
    // The error has to reach the caller. Treating the unreadable profile as empty and writing a
    // new one would lose whatever was there.
    EXPECT_THROW(writeDefaultGma((folder / "dir.icc").string(), s.Gma, w.folders), platform::FileError);
    EXPECT_TRUE(fs::is_directory(folder / "dir.icc"));
}

TEST_F(Profiles, InformationLines) {
    const fs::path p = put("Glossy.icc", "[Profile Info]\nProfile_Desc=Glossy photo\nInk_Set=CMYK\nDPI=300 x 300\n");
    // An entry is a label, a tab and a value; lines that continue a group have an empty label and
    // begin with the tab. Details the file does not give appear as Unknown or a question mark, so
    // the number of lines stays the same.
    const std::vector<std::string> expected{
        "Desc\tGlossy photo", "", "Name\tGlossy.icc", "Ink\tCMYK", "\tUnknown", "\t?", "\t?", "Media\tUnknown",
        "\t?", "\t?", "DPI\tNormal", "\t300 x 300"};
    EXPECT_EQ(informationLines(p), expected);
    const auto missing = informationLines(folder / "none.icc");
    // A missing file also gives the full 12 lines, filled with defaults. The assertion guards the
    // indexing that follows.
    ASSERT_EQ(missing.size(), 12u);
    EXPECT_EQ(missing[0], "Desc\tGeneric");
    EXPECT_EQ(missing[3], "Ink\tCMYK ???");
}

}  // namespace
}  // namespace quendra::profiles
