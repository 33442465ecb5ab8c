// Settings changes are never lost and a stored record is never used on trust: commands
// run at the same time keep each other's changes, and a record without the driver's
// signature or a settings file that cannot be read gives the defaults with a warning.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "model/records.h"
#include "plugin/settings.h"
#include "support/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using quendra::plugin::DriverSettings;
using quendra::test::CliResult;

// Runs the settings commands and checks the record they leave in a registry inside the test's
// folder. The tests also open that registry directly, to see what was really stored and to plant
// records the commands would not write. One test starts eight changes at once and expects all of
// them to survive. The others spoil the record or the file around it, then expect show to succeed
// with default values and a warning, leaving the bad data in place.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SettingsStore : public quendra::test::CliTest {
protected:
    fs::path registryRoot = dir / "registry";
    // The last test spoils this file by its path and expects the warning to name it, so it must
    // stay in step with where the registry keeps the settings key.
    fs::path valuesFile = registryRoot / "software" / "corvane" / "@values.reg";

    quendra::platform::Registry registry() const { return quendra::platform::Registry(registryRoot); }
    // Gives nothing when the value is missing or has another size. The signature is not checked,
    // so a spoiled record of the right size comes back as it is.
    std::optional<DriverSettings> stored() const {
        const auto v = registry().readBinary(quendra::plugin::kSettingsKey, quendra::plugin::kSettingsValue);
        if (!v || v->size() != sizeof(DriverSettings)) return std::nullopt;
        DriverSettings s;
        std::memcpy(&s, v->data(), sizeof s);
        return s;
    }
};

TEST_F(SettingsStore, EightSetsAtOnceKeepAllEightChanges) {
    ASSERT_EQ(run({"settings", "reset"}).status, 0);
    // There is no reset between rounds, so a lost change shows as the value of the round before:
    // in round 7 a lost x-resolution would read 106 and not 107.
    for (int round = 1; round <= 20; ++round) {
        const std::string r = std::to_string(round);
        // Each command changes a different field, so the order in which they finish does not
        // matter; only writing back an outdated copy of the record can lose a value.
        const std::vector<std::vector<std::string>> sets = {
            {"profile", "P" + r + ".icc"},   {"output-file", "/spool/job" + r + ".prn"},
            {"printer-index", r},            {"x-resolution", std::to_string(100 + round)},
            {"y-resolution", std::to_string(200 + round)}, {"page-width", std::to_string(1000 + round)},
            {"page-height", std::to_string(500 + round)},  {"intent", std::to_string(round % 4)},
        };
        // Sized before the threads start, so each one fills its own element without a lock and
        // nothing is moved meanwhile.
        std::vector<CliResult> results(sets.size());
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < sets.size(); ++i)
            runs.emplace_back([&, i] { results[i] = run({"settings", "set", sets[i][0], sets[i][1]}); });
        for (auto& t : runs) t.join();
        // A failing ASSERT returns from the test, so it must wait until all threads are joined;
        // destroying a joinable std::thread ends the program.
        for (std::size_t i = 0; i < sets.size(); ++i)
            ASSERT_EQ(results[i].status, 0) << sets[i][0] << ": " << results[i].err;

        SCOPED_TRACE("round " + r);
        const auto s = stored();
        ASSERT_TRUE(s);
        // Only the end is compared, so a folder in front is accepted. The P keeps rounds apart:
        // P11.icc does not end with P1.icc.
        EXPECT_TRUE(s->ProfileName.view().ends_with("P" + r + ".icc")) << s->ProfileName.str();
        EXPECT_EQ(s->OutputFile.str(), "/spool/job" + r + ".prn");
        EXPECT_EQ(s->PrinterIndex, round);
        EXPECT_EQ(s->XResolution, 100 + round);
        EXPECT_EQ(s->YResolution, 200 + round);
        EXPECT_EQ(s->PageWidth, 1000.0f + round);
        EXPECT_EQ(s->PageHeight, 500.0f + round);
        EXPECT_EQ(s->Gma.intent, round % 4);
    }
}

TEST_F(SettingsStore, ARecordWithoutTheSignatureGivesTheDefaultsWithAWarning) {
    struct Case {
        const char* what;
        void (*spoil)(DriverSettings&);
    };
    // The first name is one letter short of Quendra_Pro, so matching a prefix is not enough. The
    // last case clears one byte and leaves the characters standing.
    const Case cases[] = {
        {"another driver's name", [](DriverSettings& s) { s.DriverName.assign("Quendra_Pr"); }},
        {"all zeros", [](DriverSettings& s) { std::memset(static_cast<void*>(&s), 0, sizeof s); }},
        {"name without its length", [](DriverSettings& s) { reinterpret_cast<std::uint8_t*>(&s.DriverName)[0] = 0; }},
    };
    ASSERT_EQ(run({"settings", "reset"}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Relies on a valid record being stored, which the reset before the loop and the one at
        // the end of each pass provide.
        DriverSettings s = *stored();
        // Set before spoiling, so that a record used in spite of its bad name would show 1234 and
        // not the default 300.
        s.XResolution = 1234;
        c.spoil(s);
        // The record keeps its proper size, so its size cannot be the reason for refusing it.
        registry().writeBinary(quendra::plugin::kSettingsKey, quendra::plugin::kSettingsValue,
                               {reinterpret_cast<const std::uint8_t*>(&s), sizeof s});

        const CliResult r = run({"settings", "show", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "warning")) << r.err;
        EXPECT_TRUE(contains(r.err, "signature")) << r.err;
        EXPECT_TRUE(contains(r.out, "\"XResolution\":300")) << r.out;
        EXPECT_TRUE(contains(r.out, "\"DriverName\":\"Quendra_Pro\"")) << r.out;
        const auto after = stored();
        ASSERT_TRUE(after);
        EXPECT_EQ(std::memcmp(&*after, &s, sizeof s), 0) << "the stored record is left for the user to see";

        ASSERT_EQ(run({"settings", "reset"}).status, 0);
    }
}

TEST_F(SettingsStore, ASettingsFileThatCannotBeReadGivesTheDefaultsWithAWarning) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& file);
    };
    const Case cases[] = {
        {"a folder in its place",
         [](const fs::path& f) {
             // The file has to go first, since a folder cannot be created over it.
             fs::remove(f);
             fs::create_directory(f);
         }},
        {"not a registry file", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "\x7f" "ELF garbage\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away what the previous case left, which may be a folder, so that set can write a
        // new file.
        fs::remove_all(registryRoot);
        // 720 differs from the default, so the 300 expected below shows that the value was not
        // read.
        ASSERT_EQ(run({"settings", "set", "x-resolution", "720"}).status, 0);
        c.spoil(valuesFile);

        const CliResult r = run({"settings", "show", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "warning")) << r.err;
        EXPECT_TRUE(contains(r.err, valuesFile.string())) << r.err;
        EXPECT_TRUE(contains(r.out, "\"XResolution\":300")) << r.out;
        EXPECT_TRUE(fs::exists(valuesFile)) << "nothing replaced it";
    }
}

}  // namespace
