/*
 * Exercises the INI reader and writer first on text held in memory, then through real files in a
 * fresh temporary folder. The in-memory tests fix the lookup rules (case, trimming, duplicates,
 * defaults) and the exact bytes that edits produce. The disk tests load, change, save and load
 * again, and compare raw file bytes, since a second parse alone would hide lost marks or line
 * ends. The last test drives the atomic file writer directly: content, permissions, leftovers and
 * failure.
 */
#include "platform/atomic_file.h"
#include "platform/ini_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quendra::platform;
using quendra::test::TempDir;

TEST(IniFile, ReadsTheWindowsWay) {
    // Far longer than a typical line buffer, so a reader that cuts or splits lines would return a
    // different string.
    const std::string longValue(100000, 'x');
    const struct { const char* name; std::string text; const char* section; const char* key; std::string want; } cases[] = {
        {"LF", "[A]\nk=v\n", "A", "k", "v"},
        {"CRLF", "[A]\r\nk=v\r\n", "A", "k", "v"},
        {"BOM", "\xEF\xBB\xBF[A]\r\nk=v", "A", "k", "v"},
        {"no final break", "[A]\nk=v", "A", "k", "v"},
        {"case-insensitive", "[Section]\nKey=v\n", "SECTION", "key", "v"},
        {"trimmed", "  [ A ]  \n\t k \t=  v w \t\n", "A", "k", "v w"},
        {"value with =", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
        {"first section wins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "1"},
        {"key only in a later duplicate", "[A]\nx=1\n[a]\nk=2\n", "A", "k", "def"},
        {"line without =", "[A]\nnoise\nk=v\n", "A", "k", "v"},
        {"comment", "[A]\n;k=c\nk=v\n", "A", "k", "v"},
        {"key before any section", "k=v\n[A]\n", "A", "k", "def"},
        {"other section", "[B]\nk=v\n", "A", "k", "def"},
        {"very long line", "[A]\nk=" + longValue + "\n", "A", "k", longValue},
        {"header without ]", "[A\nk=v\n", "A", "k", "v"},
    };
    // The default is "def", so a case that wants "def" expects the lookup to miss, while "empty
    // value" wants "" because a key with nothing after the = is still found. In the
    // later-duplicate case the search stops at the first [A], which holds only x, and never
    // reaches k=2 under [a].
    for (const auto& c : cases)
        EXPECT_EQ(IniFile(c.text).readString(c.section, c.key, "def"), c.want) << c.name;
}

TEST(IniFile, TypedReaders) {
    const IniFile ini("[N]\ni=42\nh=$1F\nx=0x10\nbad=12abc\nf=812.5\nfe=-1e3\nfc=1,5\nb0=0\nb1=7\nbt=true\nempty=\n");
    EXPECT_EQ(ini.readInteger("N", "i", -1), 42);
    EXPECT_EQ(ini.readInteger("N", "h", -1), 31);
    EXPECT_EQ(ini.readInteger("N", "x", -1), 16);
    // A value that is only partly a number falls back to the default as a whole; 12abc does not
    // read as 12.
    EXPECT_EQ(ini.readInteger("N", "bad", -1), -1);
    EXPECT_EQ(ini.readInteger("N", "missing", -1), -1);
    EXPECT_DOUBLE_EQ(ini.readFloat("N", "f", 0), 812.5);
    EXPECT_DOUBLE_EQ(ini.readFloat("N", "fe", 0), -1000);
    // The decimal comma is refused. The default 9 tells this apart from a parse that stops at the
    // comma and returns 1.
    EXPECT_DOUBLE_EQ(ini.readFloat("N", "fc", 9), 9);
    EXPECT_DOUBLE_EQ(ini.readFloat("N", "empty", 9), 9);
    EXPECT_FALSE(ini.readBool("N", "b0", true));
    EXPECT_TRUE(ini.readBool("N", "b1", false));
    // The text "true" is not understood as a boolean, so the caller's default comes back. Asking
    // with both defaults proves it, as one call alone could pass by chance.
    EXPECT_TRUE(ini.readBool("N", "bt", true));
    EXPECT_FALSE(ini.readBool("N", "bt", false));
    EXPECT_TRUE(ini.readBool("N", "missing", true));
}

TEST(IniFile, ListsSectionsAndKeysOnce) {
    const IniFile ini("[One]\na=1\nB=2\nb=3\n[two]\n[ONE]\nc=4\n");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"One", "two"}));
    // B and b are one key, listed once in the spelling seen first. The key c stands under the
    // second [ONE], so neither this list nor valueExists below shows it.
    EXPECT_EQ(ini.keys("one"), (std::vector<std::string>{"a", "B"}));
    EXPECT_TRUE(ini.keys("missing").empty());
    EXPECT_TRUE(ini.sectionExists("TWO"));
    EXPECT_TRUE(ini.valueExists("one", "b"));
    EXPECT_FALSE(ini.valueExists("one", "c"));
}

TEST(IniFile, WritingKeepsEveryOtherLine) {
    // Holds a duplicate section, comments, a blank line and a line without =, so that any line an
    // edit drops, moves or reformats shows up in the exact comparison below.
    IniFile ini("; header comment\n[A]\nk=1\n; about x\nnoise line\n\n; about B\n[B]\nz=9\n[a]\nk=dup\n");
    ini.writeString("a", "K", "2");          // the first occurrence, stored spelling kept
    ini.writeString("A", "new", " v ");      // after the last entry of the first [A]
    ini.writeInteger("C", "n", -5);          // a new section at the end
    ini.writeBool("B", "flag", true);
    // Input with bare LF comes out with CRLF throughout. The new entry is stored trimmed and lands
    // before "; about x", flag=1 joins [B] ahead of the second [a], and the new section [C] gets a
    // blank line in front of it.
    EXPECT_EQ(ini.text(),
              "; header comment\r\n[A]\r\nk=2\r\nnew=v\r\n; about x\r\nnoise line\r\n\r\n; about B\r\n"
              "[B]\r\nz=9\r\nflag=1\r\n[a]\r\nk=dup\r\n\r\n[C]\r\nn=-5\r\n");
    EXPECT_EQ(IniFile(ini.text()).readString("A", "k", ""), "2");

    ini.deleteKey("A", "k");
    EXPECT_FALSE(ini.valueExists("A", "k"));
    ini.eraseSection("A");                   // both copies, so the duplicate does not show through
    EXPECT_FALSE(ini.sectionExists("A"));
    // Erasing takes everything from a header up to the next one, comments included. So "; about B"
    // goes with the first [A], and the blank line before [C] goes with the second, while "; header
    // comment" stays because it precedes any section.
    EXPECT_EQ(ini.text(), "; header comment\r\n[B]\r\nz=9\r\nflag=1\r\n[C]\r\nn=-5\r\n");
}

TEST(IniFile, LineBreaksInWrittenTextCannotAddEntries) {
    IniFile ini;
    // Written unchanged, this value would become three lines and so create a section and a key of
    // its own when read back.
    ini.writeString("S", "k", "a\r\n[Evil]\r\nx=1");
    const IniFile back(ini.text());
    EXPECT_FALSE(back.sectionExists("Evil"));
    // Each CR and each LF turns into one space, hence two spaces where a CRLF stood.
    EXPECT_EQ(back.readString("S", "k", ""), "a  [Evil]  x=1");
}

TEST(IniFile, LargeFilesRoundTripThroughDisk) {
    TempDir dir;
    const auto path = dir / "big.icc";
    // Starts with a byte order mark and uses bare LF, so the check on the saved file can tell that
    // the mark is kept and the line ends are converted.
    std::string text = "\xEF\xBB\xBF; profile\n";
    for (int s = 0; s < 60; ++s) {
        text += "[S" + std::to_string(s) + "]\n";
        for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\n";
    }
    // Guards the test's own premise: the 6000 entries with their headers come to about 70 KB,
    // beyond the 65,536 bytes that this test wants to exceed.
    ASSERT_GT(text.size(), 64u * 1024);
    writeFileAtomically(path, text);

    IniFile ini = IniFile::load(path);
    // The last entry of the file, 59 * 1000 + 99 = 59099, so a load that stops early fails here.
    EXPECT_EQ(ini.readInteger("s59", "KEY99", -1), 59099);
    ini.writeString("S0", "Key0", "changed");
    ini.save();
    const std::string saved = quendra::test::readFileText(path);
    // Fourteen bytes are the 3 of the mark, the 9 of "; profile" and the CRLF.
    EXPECT_EQ(saved.substr(0, 14), "\xEF\xBB\xBF; profile\r\n");
    EXPECT_EQ(IniFile::load(path).readString("S0", "key0", ""), "changed");
    EXPECT_EQ(IniFile::load(path).readInteger("S20", "Key50", -1), 20050);
}

TEST(IniFile, MissingFileAndOneShotWrite) {
    TempDir dir;
    const auto path = dir / "CORVANELOG.INI";
    // A missing file loads as an empty one instead of throwing, so readers simply get their
    // defaults.
    EXPECT_EQ(IniFile::load(path).readString("ADDRESS", "x", "def"), "def");
    writePrivateProfileString(path, "ADDRESS", "@GMA_LOAD_PROFILE", "1234");
    writePrivateProfileString(path, "ADDRESS", "other", "5");
    EXPECT_EQ(quendra::test::readFileText(path), "[ADDRESS]\r\n@GMA_LOAD_PROFILE=1234\r\nother=5\r\n");
    // An object built from text was given no path, so save has nowhere to write and throws.
    EXPECT_THROW(IniFile("[A]\n").save(), FileError);
    EXPECT_THROW(writePrivateProfileString(dir / "no" / "such" / "x.ini", "A", "k", "v"), FileError);
}

// An entry written again as it stands leaves the file alone (the plug-in writes its
// address at every start); a changed one replaces the file.
TEST(IniFile, AOneShotWriteOfTheSameValueLeavesTheFileAlone) {
    TempDir dir;
    const auto path = dir / "CORVANELOG.INI";
    // Identifies the file on disk. A replacement made by renaming a new file over the old one
    // changes the inode, whereas content and perhaps even the time stamp could look the same.
    const auto inode = [&] {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    writePrivateProfileString(path, "ADDRESS", "@GMA_LOAD_PROFILE", "1234");
    const auto first = inode();
    // Section and key differ in case only, so the entry counts as unchanged and its stored
    // spelling stays.
    writePrivateProfileString(path, "address", "@gma_load_profile", "1234");
    EXPECT_EQ(inode(), first) << "rewritten although nothing changed";
    writePrivateProfileString(path, "ADDRESS", "@GMA_LOAD_PROFILE", "5678");
    EXPECT_NE(inode(), first);
    EXPECT_EQ(quendra::test::readFileText(path), "[ADDRESS]\r\n@GMA_LOAD_PROFILE=5678\r\n");
}

TEST(AtomicFile, ReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    const auto path = dir / "f.bin";
    writeFileAtomically(path, std::string("old"));
    ::chmod(path.c_str(), 0640);
    writeFileAtomically(path, std::string("new contents"));
    std::string back;
    ASSERT_TRUE(readFile(path, back));
    EXPECT_EQ(back, "new contents");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement is a new file and would otherwise get default permissions; the mode set on
    // the old one has to be carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left

    // A folder in the way of the rename: the error names the reason and nothing is left behind.
    std::filesystem::create_directory(dir / "sub");
    try {
        // A regular file cannot be renamed over a folder, so the failure comes after the new
        // contents were prepared, which is when a temporary could be left lying around.
        writeFileAtomically(dir / "sub", std::string("x"));
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("sub"), std::string::npos);
    }
    // The two entries are f.bin and sub.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // A missing file and a folder are both reported by a false return, not by an exception.
    EXPECT_FALSE(readFile(dir / "missing", back));
    EXPECT_FALSE(readFile(dir / "sub", back));
}
