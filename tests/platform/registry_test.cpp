/*
 * Tests a registry kept as files: each key is a folder with a lower-case name, and its values
 * share one text file inside it. The tests go through the public calls and then look at the files
 * themselves, to see where data lands, what a damaged file does and what a failed write leaves
 * behind. Each test has its own root, so none sees the user's registry or another test's values.
 * Reads report absence with nullopt, while writes that cannot be done throw RegistryError.
 */
#include "platform/atomic_file.h"
#include "platform/registry.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quendra::platform;
using quendra::test::ScopedEnv;
using quendra::test::TempDir;

namespace {

const char* const key = "\\software\\Corvane\\Quendra_Pro";

// Takes a view with a length, so bytes after an embedded NUL are kept when a std::string is
// passed.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Counts regular files at any depth and leaves folders out, so a stray temporary or an escaped
// file changes the total.
int countFiles(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

}  // namespace

TEST(Registry, RoundTripsTypedValuesCaseInsensitively) {
    TempDir dir;
    Registry reg(dir.path());
    EXPECT_FALSE(reg.keyExists(key));
    EXPECT_EQ(reg.readString(key, "x"), std::nullopt);

    std::vector<std::uint8_t> record(2248);
    // The step 7 is odd, so each run of 256 bytes holds every byte value once, including NUL,
    // quotes and line breaks.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    // The value has the same name as a subkey of the same parent; both must exist side by side.
    reg.writeBinary("\\software\\Corvane", "Quendra_Pro", record);
    reg.writeString(key, "Preset A", "C:\\Data\\\"quoted\"");
    reg.writeString("\\SOFTWARE\\corvane\\QUENDRA_PRO", "preset a", "second");   // same key, same value

    EXPECT_TRUE(reg.keyExists("\\Software\\CORVANE"));
    EXPECT_EQ(reg.readBinary("\\software\\corvane", "QUENDRA_PRO"), record);
    EXPECT_EQ(reg.readString(key, "PRESET A"), "second");
    EXPECT_EQ(reg.valueNames(key), (std::vector<std::string>{"Preset A"}));   // first spelling kept
    // A value of the other type reads as missing.
    EXPECT_EQ(reg.readString("\\software\\Corvane", "Quendra_Pro"), std::nullopt);
    EXPECT_EQ(reg.readBinary(key, "Preset A"), std::nullopt);
    // Rewriting with another type replaces it.
    reg.writeBinary(key, "preset A", bytes(""));
    // An empty binary value is present, not missing: it reads as an empty vector and not as
    // nullopt.
    EXPECT_EQ(reg.readBinary(key, "Preset A"), bytes(""));

    EXPECT_TRUE(reg.deleteValue(key, "PRESET a"));
    EXPECT_FALSE(reg.deleteValue(key, "Preset A"));
    // Deleting from an unknown key returns false and, as the next check shows, does not create
    // that key.
    EXPECT_FALSE(reg.deleteValue("\\no\\such", "x"));
    EXPECT_FALSE(reg.keyExists("\\no\\such"));
    EXPECT_TRUE(reg.valueNames(key).empty());

    // A key without any values still exists.
    reg.createKey("\\software\\Empty");
    EXPECT_TRUE(reg.keyExists("\\software\\empty"));
    // A second registry object on the same root sees everything (nothing is cached).
    EXPECT_EQ(Registry(dir.path()).readBinary("\\software\\Corvane", "Quendra_Pro"), record);
}

TEST(Registry, HostileNamesStayInsideTheKeysFile) {
    TempDir dir;
    // The root is one level below the temporary folder, so a file that escaped from it would still
    // be inside dir and be counted.
    Registry reg(dir.path() / "reg");
    // Names that would break a path, a line or a quoted string if stored raw, among them the name
    // of the values file itself. The NUL case passes its length, since a plain literal would end
    // at the NUL.
    const std::string names[] = {
        "", "a/b", "../../escape", ".", "..", "x\\y", "line\nbreak\r", std::string("nul\0byte", 8),
        "\"quoted\" \\x41", std::string(255, 'N'), "caf\xC3\xA9", "\x7F\x01\x1B[31m", "@values.reg", " spaced ",
    };
    // Each value carries its index, so two names that collapsed into one would show as a wrong
    // number.
    for (std::size_t i = 0; i < std::size(names); ++i) reg.writeString(key, names[i], "v" + std::to_string(i));
    reg.writeBinary(key, "bin", bytes(std::string("\0\xFF\n\"", 4)));

    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(reg.readString(key, names[i]), "v" + std::to_string(i)) << i;
    EXPECT_EQ(reg.readBinary(key, "bin"), bytes(std::string("\0\xFF\n\"", 4)));
    EXPECT_EQ(reg.valueNames(key).size(), std::size(names) + 1);
    // Index 1 is the second name written: the list keeps the order of writing.
    EXPECT_EQ(reg.valueNames(key)[1], "a/b");
    // One file for the key, nothing outside the root, and the file is printable text.
    EXPECT_EQ(countFiles(dir.path()), 1);
    const std::string text = quendra::test::readFileText(dir.path() / "reg/software/corvane/quendra_pro/@values.reg");
    // Bytes from 0x80 up fail this as well, whether char is signed or not, so the accented name
    // must be stored escaped.
    for (char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);

    // Hostile key names cannot leave the root either.
    reg.writeString("\\..\\..\\out", "v", "1");
    reg.writeString("\\a/b\\.\\c", "v", "2");
    EXPECT_EQ(reg.readString("\\..\\..\\out", "v"), "1");
    EXPECT_EQ(reg.readString("\\a/b\\.\\c", "v"), "2");
    // The slash is part of a key name and not a separator: "a/b" is one key, so no key b exists
    // under a.
    EXPECT_FALSE(reg.keyExists("\\a\\b"));
    EXPECT_EQ(countFiles(dir.path()), 3);
    // Both counts are 3, so all three files lie under the root.
    EXPECT_EQ(countFiles(dir.path() / "reg"), 3);
}

TEST(Registry, UnparsableFileReadsAsMissingAndIsKeptAsideOnWrite) {
    TempDir dir;
    Registry reg(dir.path());
    reg.writeString(key, "good", "1");
    const auto file = dir.path() / "software/corvane/quendra_pro/@values.reg";
    const std::string valid = quendra::test::readFileText(file);
    // Most cases append one bad line to a valid file, so the good entry is still readable there.
    // It must read as missing all the same: a file is accepted as a whole or not at all. The
    // version case swaps only the first line.
    const std::string broken[] = {
        valid + "string \"bad\n",                       // unterminated quote
        valid + "binary \"b\" 0g\n",                    // not hexadecimal
        valid + "binary \"b\" 123\n",                   // odd number of digits
        valid + "string \"GOOD\" \"twice\"\n",          // a name twice
        valid + "colour \"x\" \"y\"\n",                 // unknown type
        "QUENDRA-REGISTRY 2\n" + valid.substr(valid.find('\n') + 1),
        std::string("\x00\x01garbage", 9),
    };
    for (const std::string& text : broken) {
        writeFileAtomically(file, text);
        EXPECT_EQ(reg.readString(key, "good"), std::nullopt) << text;
        EXPECT_TRUE(reg.valueNames(key).empty());
        EXPECT_FALSE(reg.deleteValue(key, "good"));
        EXPECT_EQ(quendra::test::readFileText(file), text);     // a delete touches nothing
    }
    // A write starts the key afresh but keeps the damaged file beside it.
    reg.writeString(key, "new", "2");
    EXPECT_EQ(reg.readString(key, "new"), "2");
    // The loop left its last damaged text in place, so that is what the write moved aside.
    EXPECT_EQ(quendra::test::readFileText(file.string() + ".corrupt"), broken[std::size(broken) - 1]);
    writeFileAtomically(file, std::string("junk"));
    reg.writeString(key, "new", "3");
    // A second damaged file gets a numbered name instead of overwriting the first one.
    EXPECT_EQ(quendra::test::readFileText(file.string() + ".corrupt.2"), "junk");
    EXPECT_EQ(reg.readString(key, "new"), "3");
    // Comments and CRLF line ends (an edit by hand) are accepted.
    writeFileAtomically(file, "# edited\r\n" + valid);
    EXPECT_EQ(reg.readString(key, "good"), "1");
}

TEST(Registry, FailedWritesKeepThePreviousValue) {
    TempDir dir;
    Registry reg(dir.path());
    reg.writeString(key, "v", "old");

    // A file where a key's folder should be: no way to create the key.
    writeFileAtomically(dir.path() / "software/corvane/blocked", std::string("x"));
    try {
        // Key names are lower-cased on disk, so Blocked meets the file named blocked.
        reg.writeString("\\software\\Corvane\\Blocked\\Sub", "v", "x");
        FAIL();
    } catch (const RegistryError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a folder"), std::string::npos) << e.what();
    }

    // A write that fails half way (the file-size limit applies even to root).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write call returns an error instead.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the old one can be put back without special rights. The
    // 5000 characters below then fail after at most 1024 bytes.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(reg.writeString(key, "v", std::string(5000, 'n')), RegistryError);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(reg.readString(key, "v"), "old");
    EXPECT_EQ(countFiles(dir.path()), 2);     // the key's file and the blocker: no temporary left

    // Root is not held back by folder permissions, so this part would not fail as expected there.
    if (geteuid() != 0) {
        // Mode 0500 allows reading but no new or renamed entries, which blocks a replacement of
        // the file. The mode is set back afterwards so that the folder can be cleaned up.
        const auto folder = dir.path() / "software/corvane/quendra_pro";
        ::chmod(folder.c_str(), 0500);
        try {
            reg.writeString(key, "v", "new");
            ADD_FAILURE();
        } catch (const RegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
        }
        ::chmod(folder.c_str(), 0700);
        EXPECT_EQ(reg.readString(key, "v"), "old");
    }
}

TEST(Registry, DefaultRoot) {
    {
        ScopedEnv r("QUENDRA_REGISTRY", "/some/where");
        // The override is used as it stands, without the corvane/registry part that the fallbacks
        // append.
        EXPECT_EQ(Registry::defaultRoot(), "/some/where");
    }
    // An empty variable counts as unset, here and for XDG_CONFIG_HOME below, so the search moves
    // on to the next source.
    ScopedEnv r("QUENDRA_REGISTRY", "");
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv x("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(Registry::defaultRoot(), "/cfg/corvane/registry");
    }
    ScopedEnv x("XDG_CONFIG_HOME", "");
    EXPECT_EQ(Registry::defaultRoot(), "/home/u/.config/corvane/registry");
}
