/*
 * Checks that a GMA record survives being written to and read from profile sections and .gma
 * settings files, and that flawed text reads as defaults with a stated reason. Tests that need
 * files build them as text in a temporary folder, call the reading and writing functions, and
 * compare bytes or fields. tunedRecord supplies the record to write and expectSameRecord the
 * comparison that the round trips share. The last test reads one section both through the tools'
 * reader and through the colour engine, and the two have to agree.
 */
#include "profiles/gma_sections.h"

#include <gtest/gtest.h>

#include <fstream>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/gma_select.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
namespace fs = std::filesystem;

// Binary mode keeps the line ends exactly as given, which the byte comparisons rely on. The stream
// closes at the end of the statement, so the file can be read at once.
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Starts from the defaults and moves the description, the intent, one global value and two anchors
// away from them. A value lost on the way would come back as its default and fail the comparison.
colour::GmaRecord tunedRecord() {
    colour::GmaRecord rec{};
    colour::setGmaDefaults(rec);
    rec.description.assign("Tuned");
    rec.intent = 2;
    rec.global[colour::kContrast] = 0.61;
    rec.anchors[4].H[0] = -0.35;
    rec.anchors[11].H[6] = 0.2;
    return rec;
}

// Uses EXPECT throughout, so one run lists every difference. global[0] and the anchors' names are
// not compared.
void expectSameRecord(const colour::GmaRecord& a, const colour::GmaRecord& b) {
    EXPECT_EQ(a.description.str(), b.description.str());
    EXPECT_EQ(a.intent, b.intent);
    EXPECT_EQ(a.method, b.method);
    for (int i = 1; i < 6; ++i) EXPECT_DOUBLE_EQ(a.global[i], b.global[i]) << "global " << i;
    for (int n = 0; n < colour::kHueAnchors; ++n)
        for (int r = 0; r < 10; ++r) EXPECT_DOUBLE_EQ(a.anchors[n].H[r], b.anchors[n].H[r]) << "H#" << n << " " << r;
}

// Everything outside the written section stays as it was, whatever the line ends.
TEST(GmaSections, WritingASectionKeepsTheRestOfTheProfileByteForByte) {
    // Both kinds of line end are tried, because the writer has to adopt the one the file already
    // uses.
    for (const std::string eol : {"\n", "\r\n"}) {
        // The comment, the spaces after the value and the blank line are things that a plain
        // rewrite of the settings would lose.
        const std::string head = "; comment" + eol + "[Profile]" + eol + "Name = x  " + eol + eol;
        // The text ends without a line break, which matters when a section is appended further
        // down.
        const std::string tail = "[GMA_1]" + eol + "DESC=Other" + eol + "[GBD]" + eol + "Data=abc";
        // The name is in lower case, so the writer has to find the section whatever its case. A
        // key it does not know has to survive as well.
        const std::string oldSection = "[gma_0]" + eol + "DESC=Old" + eol + "Extra=kept" + eol + eol;
        test::TempDir dir;
        const fs::path p = dir / "p.icc";
        writeText(p, head + oldSection + tail);
        const colour::GmaRecord rec = tunedRecord();
        profiles::writeProfileGma(p, 0, rec);

        const std::string after = test::readFileText(p);
        ASSERT_EQ(after.substr(0, head.size()), head);
        ASSERT_EQ(after.substr(after.size() - tail.size()), tail);
        // What lies between the unchanged head and tail is the rewritten section. The two checks
        // before it have to hold first, or the cut would be in the wrong place.
        const std::string section = after.substr(head.size(), after.size() - head.size() - tail.size());
        EXPECT_NE(section.find("Extra=kept"), std::string::npos);
        // True on both sides or false on both: the new lines have to use the file's own line end.
        EXPECT_EQ(section.find("\r\n") != std::string::npos, eol == "\r\n");
        const profiles::GmaRead read = profiles::readProfileGma(p, 0);
        // The text after << is evaluated only on failure, when there is a first problem to show.
        EXPECT_TRUE(read.problems.empty()) << read.problems.front();
        expectSameRecord(read.record, rec);
        EXPECT_EQ(profiles::readProfileGma(p, 1).record.description.str(), "Other");

        // A section the profile lacks is appended; the old text stays its prefix.
        profiles::writeProfileGma(p, 7, rec);
        const std::string appended = test::readFileText(p);
        EXPECT_EQ(appended.substr(0, after.size()), after);
        expectSameRecord(profiles::readProfileGma(p, 7).record, rec);
        // Sections 0, 1 and 7 are listed, so the gap in the numbers is not filled and the new one
        // is third.
        ASSERT_EQ(profiles::listProfileGma(p).size(), 3u);
        EXPECT_EQ(profiles::listProfileGma(p)[2].number, 7);
        EXPECT_EQ(profiles::listProfileGma(p)[2].intent, 2);
    }
}

TEST(GmaSections, AProfileThatCannotBeWrittenIsLeftAlone) {
    test::TempDir dir;
    // Writing changes an existing profile; it does not create one.
    EXPECT_THROW(profiles::writeProfileGma(dir / "missing.icc", 0, tunedRecord()), platform::FileError);
    EXPECT_FALSE(fs::exists(dir / "missing.icc"));
    fs::create_directory(dir / "folder.icc");
    EXPECT_THROW(profiles::writeProfileGma(dir / "folder.icc", 0, tunedRecord()), platform::FileError);
    // The folder alone would give a FileError. Getting out_of_range instead shows that the section
    // number is checked before the file is touched.
    EXPECT_THROW(profiles::writeProfileGma(dir / "folder.icc", 21, tunedRecord()), std::out_of_range);
}

TEST(GmaSections, FlawedSectionsReadAsDefaultsAndSayWhy) {
    colour::GmaRecord defaults{};
    colour::setGmaDefaults(defaults);
    // The reader works through the text and lists what it finds; only the first entry is compared.
    // In the first case 0.9 could be read, but the whole GMA line still falls back to the
    // defaults.
    struct Case {
        const char* text;
        const char* problem;   // the first problem reported
    } cases[] = {
        {"[X]\nDESC=d\nRI#=1\nM#=0\nGMA=0,0.9,x,0.5,0.5,0.4,0\n", "GMA: 'x' is not a number"},
        {"[X]\nDESC=d\nRI#=1\nM#=0\nGMA=0,0.9,0.4\n", "GMA has 3 values, 6 expected"},
        {"[X]\nDESC=d\nRI#=one\n", "RI#: 'one' is not a number"},
        {"[X]\nRI#=1\n", "DESC missing"},
        {"[Y]\nDESC=d\n", "[X] missing"},
    };
    for (const Case& c : cases) {
        const profiles::GmaRead read = profiles::readGmaSection(platform::IniFile(c.text), "X");
        // Has to stop here if the list is empty, because front() follows.
        ASSERT_FALSE(read.problems.empty()) << c.text;
        EXPECT_EQ(read.problems.front(), c.problem) << c.text;
        for (int i = 1; i < 6; ++i) EXPECT_DOUBLE_EQ(read.record.global[i], defaults.global[i]) << c.text;
    }
    const profiles::GmaRead shortAnchor =
        profiles::readGmaSection(platform::IniFile("[X]\nH#3=0.5,0.1\n"), "X");
    // The whole list is searched, because this section lacks other keys too and the anchor need
    // not come first.
    EXPECT_NE(std::find(shortAnchor.problems.begin(), shortAnchor.problems.end(), "H#3 has 2 values, 10 expected"),
              shortAnchor.problems.end());
    // A short anchor line is reported but keeps the values it has, unlike a short GMA line, which
    // is dropped whole.
    EXPECT_DOUBLE_EQ(shortAnchor.record.anchors[3].H[0], 0.5);
}

TEST(GmaSections, GmaSettingsFilesRoundTripAndRefuseOtherFiles) {
    test::TempDir dir;
    const colour::GmaRecord rec = tunedRecord();
    profiles::writeGmaFile(dir / "a.gma", "Quendra_CMYK_Normal.icc", rec);
    const profiles::GmaFile f = profiles::readGmaFile(dir / "a.gma");
    EXPECT_EQ(f.profileName, "Quendra_CMYK_Normal.icc");
    EXPECT_EQ(f.count, 1);
    EXPECT_TRUE(f.entry.problems.empty());
    expectSameRecord(f.entry.record, rec);

    // The length is given because the text contains zero bytes; without it the string would end at
    // the first of them.
    writeText(dir / "garbage.gma", std::string("\x89PNG\r\n\x1a\n\0\0\x01", 11));
    writeText(dir / "empty.gma", "");
    for (const char* name : {"garbage.gma", "empty.gma"}) {
        // Written out as try and catch because the message is checked too, not only the type of
        // the error.
        try {
            profiles::readGmaFile(dir / name);
            ADD_FAILURE() << name;
        } catch (const platform::FileError& e) {
            EXPECT_STREQ(e.what(), "This file does not contain any GMA Data");
        }
    }
    EXPECT_THROW(profiles::readGmaFile(dir / "none.gma"), platform::FileError);
    // Cut short after its header: the entry is reported missing and reads as the defaults.
    writeText(dir / "short.gma", "[GMA WINDOWS]\nPROFILENAME=p.icc\nCOUNT=1\n[GMW_0]\nDESC=Cut");
    const profiles::GmaFile cut = profiles::readGmaFile(dir / "short.gma");
    // The last line has no line end and is still read.
    EXPECT_EQ(cut.entry.record.description.str(), "Cut");
    EXPECT_FALSE(cut.entry.problems.empty());
}

}  // namespace

// The print (loading the profile's colour data, choosing a record by intent) reads a
// damaged section as the GMA tools show it: whole records, never an error, and never
// the stored values before a bad item mixed with the defaults after it.
TEST(GmaSections, ThePrintReadsADamagedSectionAsTheToolsShowIt) {
    // The anchor line is sound in all cases, so H[6] has to read 0.4 even where the GMA line is
    // turned down: each line falls back on its own.
    const std::string anchors = "H#0=0.1,0.2,0.3,0,0,0,0.4,0,0,0,0\n";
    const struct Case {
        const char* what;
        std::string gma;
        double contrast;   // what both read
    } cases[] = {
        {"sound", "GMA=0,0.9,0.61,0.5,0.5,0.4,0\n", 0.61},
        {"first item", "GMA=x,0.9,0.61,0.5,0.5,0.4,0\n", 0.44},
        {"middle item", "GMA=0,0.9,0.61,oops,0.5,0.4,0\n", 0.44},
        {"last item", "GMA=0,0.9,0.61,0.5,0.5,0.4x,0\n", 0.44},
        {"not finite", "GMA=0,0.9,0.61,0.5,inf,0.4,0\n", 0.44},
        {"empty item", "GMA=0,0.9,0.61,,0.5,0.4,0\n", 0.44},
        {"five items", "GMA=0,0.9,0.61,0.5,0.5\n", 0.44},
        {"a seventh item is never read", "GMA=0,0.9,0.61,0.5,0.5,0.4,x\n", 0.61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path profile = dir / "p.icc";
        writeText(profile, "[GMA_0]\nDESC=Damaged\nRI#=3\nM#=0\n" + c.gma + anchors);
        const profiles::GmaRead tools = profiles::readProfileGma(profile, 0);
        EXPECT_DOUBLE_EQ(tools.record.global[colour::kContrast], c.contrast);
        EXPECT_DOUBLE_EQ(tools.record.anchors[0].H[6], 0.4);

        // A new engine for each case, so no record from the case before can be mistaken for this
        // one.
        colour::ColourEngine engine;
        ASSERT_NO_THROW(colour::loadProfileColourData(engine, profile));
        expectSameRecord(engine.gma.active, tools.record);
        colour::GmaRecord settings{};
        // Asks for intent 3, the RI# of the section, so the choice has to end at the same record
        // the tools read.
        ASSERT_NO_THROW(colour::selectGmaByIntent(engine, 3, settings));
        expectSameRecord(settings, tools.record);
        // The description shows that the damaged section itself was read and not replaced by a
        // record made of defaults.
        EXPECT_EQ(settings.description.str(), "Damaged");
    }
}
