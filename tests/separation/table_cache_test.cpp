// The separation-table cache: keys and file names, the private cache folder, loading,
// saving and rebuilding, the run-time switch that bypasses it, and Flush Cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "model/gma_record.h"
#include "platform/atomic_file.h"
#include "plugin/plugin_fixture.h"
#include "plugin/activation.h"
#include "separation/separation_tables.h"
#include "separation/table_profile.h"

namespace quendra::separation {
namespace {

namespace fs = std::filesystem;

// A plugin world with a sample profile, its .LUT beside it, and settings that name the profile.
// Tests that need a filled cache run a first build themselves.
struct CacheWorld : test::PluginWorld {
    fs::path profile = test::writeSampleProfile(home / "Profiles", "Sample.icc");
    fs::path cacheDir = dir / "tmp" / "Corvane";

    CacheWorld() {
        driver.settings.ProfileName.assign("Sample.icc");
        colour::setGmaDefaults(driver.settings.Gma);
        driver.settings.Ucr = {0.4, 0.5, 0.7, 1.0, 900, 1};
    }
    // The error_code overload gives an empty list for a folder that does not exist, where the
    // throwing one would end the test. Check files are listed too, so one saved build counts as
    // two.
    std::vector<fs::path> cacheFiles() const {
        std::vector<fs::path> v;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cacheDir, ec)) v.push_back(e.path());
        return v;
    }
    // A copy, since the next build fills the driver's tables again and the tests compare results
    // across builds.
    std::vector<std::uint8_t> tables() const {
        const auto b = driver.separation.tables.bytes();
        return {b.begin(), b.end()};
    }
    // Tells whether the last build() computed the tables: computing reports progress, loading
    // reports none. This holds only because build() clears the progress first.
    bool built() const { return !ui->progress.empty(); }
    BuildOutcome build(int mode = 1, int channels = 4) {
        ui->progress.clear();
        return buildSeparationTables(driver, mode, channels);
    }
};

// Sets the modification time back by `age`, which puts files in a definite order of age without
// sleeping.
void setAge(const fs::path& p, std::chrono::seconds age) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

// The keys of files already on users' disks: a job's cache file keeps its name from
// one version to the next.
TEST(CacheKey, TheNamesOfStoredFiles) {
    // The GMA record stays zeroed and counts in the key, so these names hold for exactly these
    // inputs. If the names change, files already stored are no longer found.
    plugin::DriverSettings s{};
    s.ProfileName.assign("Glossy.icc");
    s.Ucr = {0.4, 0.5, 0.7, 1.0, 1020, 1};
    EXPECT_EQ(cacheFileBaseName(cacheKey(s, 1, 4)), "~FR#BA4B797D.tmp");
    EXPECT_EQ(cacheFileBaseName(cacheKey(s, 2, 4)), "~FR#F4ACF98F.tmp");
    EXPECT_EQ(cacheFileBaseName(cacheKey(s, 1, 6)), "~FR#021A7A31.tmp");
}

TEST(CacheKey, WhatChangesIt) {
    plugin::DriverSettings s{};
    s.ProfileName.assign("Glossy.icc");
    colour::setGmaDefaults(s.Gma);
    s.Ucr = {0.4, 0.5, 0.7, 1.0, 1020, 1};
    EXPECT_EQ(cacheKey(s, 1, 4), cacheKey(plugin::DriverSettings(s), 1, 4));

    const std::uint32_t base = cacheKey(s, 1, 4);
    struct Change {
        const char* what;
        void (*apply)(plugin::DriverSettings&);
    };
    const Change changes[] = {
        {"UCR value", [](plugin::DriverSettings& x) { x.Ucr.X1 = 0.41; }},
        {"MaxInk", [](plugin::DriverSettings& x) { x.Ucr.MaxInk = 1000; }},
        {"profile name", [](plugin::DriverSettings& x) { x.ProfileName.assign("Matte.icc"); }},
        {"GMA disabled flag", [](plugin::DriverSettings& x) { x.Gma.disabled = 1; }},
        {"GMA value", [](plugin::DriverSettings& x) { x.Gma.global[colour::kContrast] += 0.01; }},
    };
    // Each row changes a fresh copy, so a failure points to one field. A field left out of the key
    // would let a job load tables built for other settings.
    for (const Change& c : changes) {
        plugin::DriverSettings t = s;
        c.apply(t);
        EXPECT_NE(cacheKey(t, 1, 4), base) << c.what;
    }
    EXPECT_NE(cacheKey(s, 2, 4), base);
    EXPECT_NE(cacheKey(s, 1, 6), base);
    EXPECT_EQ(cacheFileBaseName(0xAB), "~FR#000000AB.tmp");
    EXPECT_EQ(cacheFileBaseName(0xDEADBEEF), "~FR#DEADBEEF.tmp");
}

TEST(CacheFolder, PerUserAndPrivate) {
    test::PluginWorld w;
    // Asking for a name also creates the folder, so the lstat below finds it though nothing was
    // saved.
    const fs::path file = cacheFileName(w.folders.cache(), 0x1234);
    EXPECT_EQ(file, w.dir / "tmp" / "Corvane" / "~FR#00001234.tmp");
    struct stat st {};
    ASSERT_EQ(::lstat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(file.parent_path().c_str(), 0777);
    cacheFileName(w.folders.cache(), 1);
    ::lstat(file.parent_path().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "an existing folder of ours is made private again";

    // A link in its place could send the tables anywhere.
    fs::remove_all(file.parent_path());
    // The target exists, so the call below is refused because of the link itself and not because
    // the link leads nowhere.
    fs::create_directories(w.dir / "elsewhere");
    fs::create_directory_symlink(w.dir / "elsewhere", file.parent_path());
    EXPECT_THROW(cacheFileName(w.folders.cache(), 1), std::runtime_error);
}

TEST(TableCache, SecondBuildLoadsAndWritesOnlyWhatChanged) {
    CacheWorld w;
    const BuildOutcome first = w.build();
    EXPECT_TRUE(w.built());
    EXPECT_FALSE(first.loadedFromCache);
    ASSERT_TRUE(first.saved);
    EXPECT_EQ(first.cacheFile, w.cacheDir / cacheFileBaseName(cacheKey(w.driver.settings, 1, 4)));
    // One table of kTableSize bytes for each of the four channels and no header: the check has a
    // file of its own.
    EXPECT_EQ(fs::file_size(first.cacheFile), 4 * kTableSize);
    EXPECT_EQ(fs::file_size(cacheCheckFileName(first.cacheFile)), kCacheCheckSize);
    EXPECT_EQ(w.cacheFiles().size(), 2u) << "the tables and their check, no temporary left behind";
    const auto tables = w.tables();

    // Mark one cell in the file, with a check that matches: the next build must take the
    // file's tables.
    SeparationTables marked;
    marked.allocate(4);
    std::copy(tables.begin(), tables.end(), marked.bytes().begin());
    // XOR with a non-zero value changes the byte whatever it held, so these tables differ from
    // what a build gives. A silent rebuild would bring the old value back and fail the comparison
    // below.
    marked.bytes()[cellIndex(1, 2, 3)] ^= 0x5A;
    const CacheIdentity id = cacheIdentity(w.driver.settings, 1, 4);
    ASSERT_TRUE(saveCacheFile(first.cacheFile, id, marked, w.dir.path()));
    fs::path lut = w.profile;
    lut.replace_extension(".LUT");
    // The sources are 600 seconds old and the cache 10, so the cache is newer than both and counts
    // as current. The 10 seconds also make an unwanted rewrite visible, as it would move the time
    // recorded in `before`.
    setAge(w.profile, std::chrono::seconds(600));
    setAge(lut, std::chrono::seconds(600));
    setAge(first.cacheFile, std::chrono::seconds(10));
    const auto before = fs::last_write_time(first.cacheFile);

    const BuildOutcome second = w.build();
    EXPECT_TRUE(second.loadedFromCache);
    EXPECT_FALSE(w.built());
    EXPECT_FALSE(second.saved) << "the tables went out as they came in";
    EXPECT_TRUE(second.cacheUnchanged);
    const auto bytes = marked.bytes();
    EXPECT_EQ(w.tables(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(fs::last_write_time(first.cacheFile), before);
    EXPECT_FALSE(w.driver.colour.lookupTable.present());

    // Tables that the paper white changes after the load are written again.
    marked.bytes()[cellIndex(64, 64, 64)] = 17;
    ASSERT_TRUE(saveCacheFile(first.cacheFile, id, marked, w.dir.path()));
    setAge(first.cacheFile, std::chrono::seconds(10));
    // The file holds 17 for paper white. The build sets that cell to 255 after loading, so memory
    // and file differ and the tables are saved again. The file was 10 seconds old, so only a
    // rewrite brings it inside the 5-second window below.
    const BuildOutcome third = w.build();
    EXPECT_TRUE(third.loadedFromCache);
    EXPECT_TRUE(third.saved);
    EXPECT_EQ(w.tables()[cellIndex(64, 64, 64)], 255) << "paper white: no ink";
    EXPECT_GT(fs::last_write_time(first.cacheFile), fs::file_time_type::clock::now() - std::chrono::seconds(5));

    // The switch "Use Default Profile" is not part of the key.
    w.driver.separation.switches.useDefaultProfile = true;
    EXPECT_TRUE(w.build().loadedFromCache);

    // Another mode or channel count is another file.
    EXPECT_FALSE(w.build(2, 4).loadedFromCache);
    EXPECT_FALSE(w.build(1, 6).loadedFromCache);
    // Three keys with two files each: modes 1 and 2 with four channels, and mode 1 with six.
    EXPECT_EQ(w.cacheFiles().size(), 6u);
}

TEST(TableCache, DisableCachedLutAlwaysBuildsAndWritesNothing) {
    CacheWorld w;
    w.driver.separation.switches.disableCachedLut = true;
    // Two rounds, because only the second could load a file that the first had left behind.
    for (int run = 0; run < 2; ++run) {
        const BuildOutcome o = w.build();
        EXPECT_TRUE(w.built());
        EXPECT_FALSE(o.loadedFromCache);
        EXPECT_FALSE(o.saved);
        EXPECT_TRUE(o.cacheFile.empty());
    }
    EXPECT_TRUE(w.cacheFiles().empty());
    // Nor is an existing file read.
    w.driver.separation.switches.disableCachedLut = false;
    // With the cache on, this build leaves a current file, so the next one has something to
    // ignore.
    w.build();
    w.driver.separation.switches.disableCachedLut = true;
    w.build();
    EXPECT_TRUE(w.built());
}

TEST(TableCache, UnusableFilesAreRebuilt) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& cache, const fs::path& profile);
    };
    const Case cases[] = {
        {"short file", [](const fs::path& c, const fs::path&) { fs::resize_file(c, 2 * kTableSize + 17); }},
        {"empty file", [](const fs::path& c, const fs::path&) { fs::resize_file(c, 0); }},
        {"oversized file", [](const fs::path& c, const fs::path&) { fs::resize_file(c, 4 * kTableSize + 1); }},
        {"older than the profile",
         [](const fs::path& c, const fs::path&) { setAge(c, std::chrono::hours(1)); }},
        {"older than the lookup table",
         [](const fs::path& c, const fs::path& p) {
             // With these ages the profile is three hours old, the cache two hours and the .LUT
             // ten minutes. The cache is newer than the profile, so only the .LUT makes it stale.
             setAge(c, std::chrono::hours(2));
             setAge(p, std::chrono::hours(3));
             // The .LUT beside the profile is newer than the cache.
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CacheWorld w;
        const BuildOutcome first = w.build();
        const auto good = w.tables();
        fs::path lut = w.profile;
        lut.replace_extension(".LUT");
        // Both sources go ten minutes back, so the cache just written is newer than they are. The
        // files of a wrong size are then refused for their size and not for their age.
        setAge(w.profile, std::chrono::seconds(600));
        setAge(lut, std::chrono::seconds(600));
        c.spoil(first.cacheFile, w.profile);
        ASSERT_TRUE(fs::exists(first.cacheFile));

        const BuildOutcome again = w.build();
        EXPECT_FALSE(again.loadedFromCache);
        EXPECT_TRUE(w.built());
        EXPECT_EQ(w.tables(), good);
        EXPECT_TRUE(again.saved);
        EXPECT_EQ(fs::file_size(first.cacheFile), 4 * kTableSize);
        EXPECT_TRUE(w.build().loadedFromCache) << "the rebuilt file serves the next job";
    }
}

TEST(TableCache, SaveSkippedWithoutRoomOrWhenTheWriteFails) {
    CacheWorld w;
    SeparationTables t;
    t.allocate(4);
    const fs::path file = cacheFileName(w.folders.cache(), 7);
    const CacheIdentity id{7, 0};
    // The folder passed last does not exist, so the save returns false and creates nothing. The
    // same call with an existing folder succeeds below.
    EXPECT_FALSE(saveCacheFile(file, id, t, w.dir / "no such folder"));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(saveCacheFile(file, id, t, w.dir.path()));
    EXPECT_EQ(fs::file_size(file), 4 * kTableSize);

    // A file that cannot be replaced (a folder in its place) skips the save; the job goes on.
    fs::remove(file);
    fs::remove(cacheCheckFileName(file));
    const fs::path jobFile = cacheFileName(w.folders.cache(), cacheKey(w.driver.settings, 1, 4));
    // A folder with an entry in it can be neither overwritten by a file nor removed by a plain
    // delete. It must stand at the path the job will use, hence the key from the driver's settings
    // with the default mode and channel count of build().
    fs::create_directories(jobFile / "x");
    BuildOutcome o;
    EXPECT_NO_THROW(o = w.build());
    EXPECT_FALSE(o.saved);
    EXPECT_FALSE(o.loadedFromCache);
}

TEST(FlushCache, MessagesAndWhatItDeletes) {
    test::PluginWorld w;
    EXPECT_EQ(flushCache(*w.ui, w.folders.cache()), 0);
    EXPECT_TRUE(w.ui->messages.empty()) << "a fresh installation has no cache folder";

    const fs::path dir = cacheFileName(w.folders.cache(), 0).parent_path();
    for (const char* name :
         {"~FR#00000001.tmp", "~FR#00000001.sum", "~FR#0000ABCD.tmp", "~fr#x.TMP", "keep.tmp", "~FR#1.lut"})
        std::ofstream(dir / name) << "x";
    ::chmod((dir / "~FR#00000001.tmp").c_str(), 0400);
    // Counted are the two .tmp files with digits and `~fr#x.TMP`, since prefix and extension match
    // in either case. `keep.tmp` lacks the prefix and `~FR#1.lut` has another extension. The
    // read-only file goes too: on POSIX, deleting needs write permission on the folder, not on the
    // file.
    EXPECT_EQ(flushCache(*w.ui, w.folders.cache()), 3);
    ASSERT_EQ(w.ui->messages.size(), 1u);
    EXPECT_EQ(w.ui->messages[0].text, "3 cached LUT files where deleted.");
    EXPECT_TRUE(fs::exists(dir / "keep.tmp"));
    EXPECT_TRUE(fs::exists(dir / "~FR#1.lut"));
    EXPECT_FALSE(fs::exists(dir / "~FR#00000001.tmp"));
    EXPECT_FALSE(fs::exists(dir / "~FR#00000001.sum")) << "the checks go with their tables, uncounted";

    // The folder exists now, unlike at the first call, so a count of zero is reported instead of
    // passed over in silence.
    EXPECT_EQ(flushCache(*w.ui, w.folders.cache()), 0);
    EXPECT_EQ(w.ui->messages.back().text, "0 cached LUT files where deleted.");
}

}  // namespace
}  // namespace quendra::separation
