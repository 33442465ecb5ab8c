// A damaged separation-table cache never prints: tables whose check is missing or does
// not match are rebuilt, whatever their bytes; a cache slot holding anything but a
// regular file is left alone and the job's tables are built in memory; a job that
// changes nothing writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/gma_record.h"
#include "plugin/plugin_fixture.h"
#include "plugin/activation.h"
#include "separation/separation_tables.h"
#include "separation/table_profile.h"
#include "support/cli_fixture.h"

namespace quendra::separation {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The seed is fixed and mt19937 is defined by the standard, so each run gets the same bytes and a
// failure can be repeated.
Bytes randomBytes(std::size_t n) {
    std::mt19937 gen(20261225);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(gen());
    return b;
}

// A driver with its own folders and fixed settings. Each case makes a new one, so no cache file or
// warning is left over from the case before.
struct World : test::PluginWorld {
    fs::path profile = test::writeSampleProfile(home / "Profiles", "Sample.icc");

    World() {
        driver.settings.ProfileName.assign("Sample.icc");
        colour::setGmaDefaults(driver.settings.Gma);
        driver.settings.Ucr = {0.4, 0.5, 0.7, 1.0, 900, 1};
    }
    // A copy, so that the tables kept by a test do not change when the next build fills the
    // driver's own.
    Bytes tables() const {
        const auto b = driver.separation.tables.bytes();
        return {b.begin(), b.end()};
    }
    // The job's build; true when it ran the 65^3 separation (not a cache load).
    bool build(BuildOutcome* outcome = nullptr) {
        // Emptied first, so any progress found afterwards belongs to this build. That is how a
        // rebuild is told from a cache load, which reports none.
        ui->progress.clear();
        const BuildOutcome o = plugin::buildSeparationTables(driver, 1, 4);
        if (outcome) *outcome = o;
        return !ui->progress.empty();
    }
    // The 1 and 4 must match those passed in build(), or the tests would look at another slot than
    // the one the job uses.
    fs::path cacheFile() const { return cacheFileName(folders.cache(), cacheKey(driver.settings, 1, 4)); }
    // Messages are not cleared by build(), so warnings add up over the jobs of one World.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& m : ui->messages)
            if (m.type == platform::MsgType::Warning) out.push_back(m.text);
        return out;
    }
};

TEST(DamagedCache, TablesWithoutAMatchingCheckAreRebuiltNeverPrinted) {
    struct Case {
        const char* what;
        // Plain function pointers suffice, as the lambdas capture nothing; only the last case
        // needs the World.
        void (*spoil)(World& w, const fs::path& file, const fs::path& check);
    };
    const Case cases[] = {
        {"tables zeroed", [](World&, const fs::path& f, const fs::path&) { writeBytes(f, Bytes(4 * kTableSize, 0)); }},
        {"tables random",
         [](World&, const fs::path& f, const fs::path&) { writeBytes(f, randomBytes(4 * kTableSize)); }},
        {"one cell changed",
         [](World&, const fs::path& f, const fs::path&) {
             Bytes b = readBytes(f);
             // Flips the lowest bit of one table byte. The size stays right and the value hardly
             // changes, so only the check can reveal it.
             b[cellIndex(20, 30, 40)] ^= 1;
             writeBytes(f, b);
         }},
        {"no check", [](World&, const fs::path&, const fs::path& c) { fs::remove(c); }},
        {"check zeroed", [](World&, const fs::path&, const fs::path& c) { writeBytes(c, Bytes(kCacheCheckSize, 0)); }},
        {"check cut short",
         [](World&, const fs::path&, const fs::path& c) { fs::resize_file(c, kCacheCheckSize - 1); }},
        // Another job's tables and their own check, copied into this job's slot.
        {"foreign tables and check",
         [](World& w, const fs::path& f, const fs::path& c) {
             const auto kept = w.driver.settings.Ucr;
             // Another ink limit gives another cache key, so this build fills a slot of its own
             // and leaves the first one alone.
             w.driver.settings.Ucr.MaxInk = 600;
             w.build();
             const fs::path other = w.cacheFile();
             // Put back before returning, so that the test's next build asks for the original slot
             // again. The driver still holds the other job's tables at that point, so the build
             // has to replace them.
             w.driver.settings.Ucr = kept;
             fs::copy_file(other, f, fs::copy_options::overwrite_existing);
             // The copied pair agrees with itself, so the check has to depend on the job as well
             // as on the tables' bytes.
             fs::copy_file(cacheCheckFileName(other), c, fs::copy_options::overwrite_existing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // The cache starts empty, so this build must run the separation; it also writes the tables
        // and the check that the case then spoils.
        ASSERT_TRUE(w.build());
        const Bytes cold = w.tables();
        const fs::path file = w.cacheFile(), check = cacheCheckFileName(file);
        ASSERT_TRUE(fs::is_regular_file(check));
        c.spoil(w, file, check);

        BuildOutcome o;
        EXPECT_TRUE(w.build(&o)) << "rebuilt";
        EXPECT_FALSE(o.loadedFromCache);
        EXPECT_TRUE(w.tables() == cold) << "the job prints the cold-built tables";
        EXPECT_TRUE(o.saved);
        // Damaged tables are replaced without a message to the user.
        EXPECT_TRUE(w.warnings().empty());
        // False means loaded from the cache, so the repair must have written both tables and check
        // correctly.
        EXPECT_FALSE(w.build()) << "the rewritten cache serves the next job";
        EXPECT_TRUE(w.tables() == cold);
    }
}

TEST(DamagedCache, ASlotThatIsNotARegularFileIsLeftAloneAndTheJobPrints) {
    struct Case {
        const char* what;
        bool checkSlot;   // the check's place rather than the tables'
        // Puts something else in the slot. A write through the dangling link would create its
        // target, and opening a FIFO that has no partner waits, so the slot has to be examined
        // before it is opened.
        void (*make)(const fs::path& slot, const fs::path& outside);
    };
    const Case cases[] = {
        {"link to a file", false, [](const fs::path& s, const fs::path& o) { fs::create_symlink(o, s); }},
        {"dangling link", false,
         [](const fs::path& s, const fs::path& o) { fs::create_symlink(o.string() + ".none", s); }},
        {"folder", false, [](const fs::path& s, const fs::path&) { fs::create_directory(s); }},
        {"FIFO", false, [](const fs::path& s, const fs::path&) { ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0); }},
        {"check is a link to a file", true, [](const fs::path& s, const fs::path& o) { fs::create_symlink(o, s); }},
        {"check is a FIFO", true, [](const fs::path& s, const fs::path&) { ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // With the cache off, the reference build leaves the slot free; creating a link, folder or
        // FIFO there needs a name not yet taken.
        w.driver.separation.switches.disableCachedLut = true;
        ASSERT_TRUE(w.build());
        const Bytes cold = w.tables();
        w.driver.separation.switches.disableCachedLut = false;

        const fs::path outside = w.dir / "precious.dat";
        // As large as real tables, so the link's target cannot be turned down for its size alone.
        const Bytes precious = randomBytes(4 * kTableSize);
        writeBytes(outside, precious);
        const fs::path slot = c.checkSlot ? cacheCheckFileName(w.cacheFile()) : w.cacheFile();
        c.make(slot, outside);
        struct stat before {};
        // lstat describes the slot itself. stat would follow a link to its target and fail on the
        // dangling one.
        ASSERT_EQ(::lstat(slot.c_str(), &before), 0);

        // The second job shows that the first neither cleared the slot nor left anything to load.
        for (int job = 0; job < 2; ++job) {
            BuildOutcome o;
            EXPECT_TRUE(w.build(&o)) << "job " << job;
            EXPECT_TRUE(o.cacheSlotBlocked);
            EXPECT_FALSE(o.saved);
            EXPECT_TRUE(w.tables() == cold);
        }
        // One warning for each job, two in all.
        ASSERT_EQ(w.warnings().size(), 2u);
        // The tables' path is looked for in every case, also when it is the check's place that is
        // taken.
        EXPECT_NE(w.warnings()[0].find(w.cacheFile().string()), std::string::npos) << w.warnings()[0];

        struct stat after {};
        ASSERT_EQ(::lstat(slot.c_str(), &after), 0);
        // The same inode and mode mean that the entry was neither replaced nor turned into a
        // regular file.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_TRUE(readBytes(outside) == precious) << "what a link points to is never written";
        // Only the dangling link points at this name; the file would exist if anything had been
        // written through the link.
        EXPECT_FALSE(fs::exists(outside.string() + ".none"));
    }
}

TEST(DamagedCache, AJobThatChangesNothingWritesNothing) {
    World w;
    BuildOutcome o;
    ASSERT_TRUE(w.build(&o));
    ASSERT_TRUE(o.saved);
    struct stat first {}, firstCheck {};
    ASSERT_EQ(::stat(w.cacheFile().c_str(), &first), 0);
    ASSERT_EQ(::stat(cacheCheckFileName(w.cacheFile()).c_str(), &firstCheck), 0);

    for (int job = 0; job < 3; ++job) {
        EXPECT_FALSE(w.build(&o));
        EXPECT_TRUE(o.loadedFromCache);
        EXPECT_TRUE(o.cacheUnchanged);
        EXPECT_FALSE(o.saved);
    }
    struct stat later {}, laterCheck {};
    ASSERT_EQ(::stat(w.cacheFile().c_str(), &later), 0);
    ASSERT_EQ(::stat(cacheCheckFileName(w.cacheFile()).c_str(), &laterCheck), 0);
    // The two comparisons complement each other: a new file moved into place changes the inode,
    // while a write into the old file keeps the inode but changes the time.
    EXPECT_EQ(later.st_ino, first.st_ino) << "not replaced";
    EXPECT_EQ(later.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    EXPECT_EQ(laterCheck.st_ino, firstCheck.st_ino);
}

// The whole program: a zeroed cache file of the right size, or a link in the cache's
// place, still gives the print file of a cold build, byte for byte.
class DamagedCacheCli : public test::CliTest {
protected:
    // The program's own folder serves as home, so that the profiles beside it are found.
    DamagedCacheCli() { env["QUENDRA_HOME"] = fs::path(QUENDRA_CLI_PATH).parent_path().string(); }
    fs::path picture = dir / "gradient.ppm";
    fs::path cacheDir = dir / "tmp" / "Corvane";

    void SetUp() override {
        // A binary PPM of 96 by 64 pixels with three bytes each. Across a row red rises from 0 to
        // 255 and blue falls from 255 to 65, while green climbs by 4 a row up to 252, so the print
        // covers many table cells.
        std::string s = "P6\n96 64\n255\n";
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) s += {char(x * 255 / 95), char(y * 4), char(255 - x * 2)};
        std::ofstream(picture, std::ios::binary) << s;
    }
    // Only the output name differs between calls, so the print files can be compared byte for
    // byte.
    test::CliResult print(const fs::path& out) {
        return run({"print", picture.string(), "--profile", "Quendra_CMYK_Normal", "-o", out.string(), "--yes"});
    }
    // Takes the first .tmp file in the order the folder gives, which is definite only while there
    // is a single one. An empty path means none was found.
    fs::path cacheTables() const {
        for (const auto& e : fs::directory_iterator(cacheDir))
            if (e.path().extension() == ".tmp") return e.path();
        return {};
    }
};

TEST_F(DamagedCacheCli, TheFileIsTheColdBuiltOne) {
    const fs::path cold = dir / "cold.prn";
    const test::CliResult first = print(cold);
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path tables = cacheTables();
    ASSERT_FALSE(tables.empty());
    const std::string coldBytes = test::readFileText(cold);

    // The size is kept, so the zeroed content is all that is wrong with the file.
    writeBytes(tables, Bytes(fs::file_size(tables), 0));
    const fs::path zeroed = dir / "zeroed.prn";
    const test::CliResult second = print(zeroed);
    ASSERT_EQ(second.status, 0) << second.err;
    // The progress text on stderr shows that the tables were built again and not loaded.
    EXPECT_NE(second.err.find("Building Lookup Tables"), std::string::npos) << second.err;
    EXPECT_TRUE(test::readFileText(zeroed) == coldBytes);

    // The name has to be free before a link can take it. The link's target does not exist, so a
    // write through it would create the file looked for at the end.
    fs::remove(tables);
    fs::create_symlink(dir / "elsewhere.bin", tables);
    const fs::path linked = dir / "linked.prn";
    const test::CliResult third = print(linked);
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.err.find("is not a regular file"), std::string::npos) << third.err;
    EXPECT_TRUE(test::readFileText(linked) == coldBytes);
    EXPECT_TRUE(fs::is_symlink(tables));
    EXPECT_FALSE(fs::exists(dir / "elsewhere.bin"));
}

}  // namespace
}  // namespace quendra::separation
