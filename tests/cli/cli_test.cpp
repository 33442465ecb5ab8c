// The quendra command line, run as a user runs it, on private folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/registry.h"
#include "plugin/presets.h"
#include "model/records.h"
#include "plugin/settings.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using Result = quendra::test::CliResult;

// Starts the real program in a child process for each command, then judges it by its exit status,
// its two output streams and the settings record it leaves in the registry. Tests that save
// settings read the record back in the test process through stored(), so a value counts as saved
// only when it has reached the registry under registryRoot. One test usually runs several commands
// against the same folder, and later steps rely on what earlier ones stored. Many tests first save
// a value unlike the default, so that "kept", "restored" and "reset" give different results.
class Cli : public quendra::test::CliTest {
protected:
    fs::path registryRoot = dir / "registry";
    bool limitWrites = false;  // the child cannot write a single byte into any file

    // Hides the base class's two-argument run, so calls made through this fixture pick up the
    // current limitWrites. Changing the flag affects only children started afterwards.
    Result run(std::vector<std::string> args) {
        quendra::test::CliRun how;
        how.limitWrites = limitWrites;
        return CliTest::run(std::move(args), how);
    }

    // Reads the registry afresh on each call, so a result taken before a command does not follow
    // later changes. Callers must check for an empty result before using the record.
    std::optional<quendra::plugin::DriverSettings> stored() {
        const auto value = quendra::platform::Registry(registryRoot).readBinary("\\software\\Corvane", "Quendra_Pro");
        // The copy below takes a whole record. An absent value, or one of another length, gives an
        // empty result instead of a partly filled record.
        if (!value || value->size() != 2248) return std::nullopt;
        quendra::plugin::DriverSettings s;
        std::memcpy(&s, value->data(), sizeof s);
        return s;
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A line "  Name   value..." of the readable listing.
bool hasField(const std::string& text, std::string_view name, std::string_view value) {
    std::size_t start = 0;
    while (start < text.size()) {
        // The last line may lack a newline: find then gives npos and min cuts it to the text's
        // length. start then passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // A line of blanks gives npos here, and min turns that into removing the whole line
        // instead of running past it.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (line.substr(0, name.size()) != name) continue;
        line.remove_prefix(name.size());
        const std::size_t v = line.find_first_not_of(' ');
        // At least one blank must follow the name. With name "0", the line "0. Black" leaves ".
        // Black", so v is 0 and the search goes on, while the hue row "0  ..." can match. The
        // value is compared as a prefix, so "11" needs only "\"Magenta\"" and not the rest of its
        // row.
        if (v != 0 && v != std::string_view::npos && line.substr(v, value.size()) == value) return true;
    }
    return false;
}

TEST_F(Cli, InfoDescribesThePrinterAndStoresTheDefaultsOnFirstStart) {
    const auto r = run({"info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Quendra Pro")) << r.out;
    EXPECT_TRUE(contains(r.out, "Talmer Quendra Pro Driver V2.0")) << r.out;
    EXPECT_TRUE(contains(r.out, "1045 mm")) << r.out;
    EXPECT_TRUE(contains(r.out, "300 x 300 dpi")) << r.out;
    EXPECT_TRUE(contains(r.out, "2248")) << r.out;
    // Stops the test if nothing was stored, because the next line dereferences the result.
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->XResolution, 300);
    EXPECT_TRUE(fs::exists(dir / "windows" / "CORVANELOG.INI"));

    const auto json = run({"info", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "\"MediaWidth\":1045")) << json.out;
}

TEST_F(Cli, SettingsShowListsEveryField) {
    const auto r = run({"settings", "show"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::pair<const char*, const char*> fields[] = {
        {"RecordSize", "2248"}, {"DriverName", "\"Quendra_Pro\""}, {"Unidirectional", "false"},
        {"RollWidthIndex", "2 (42 Inch, 1045 mm)"}, {"RollMedia", "true"}, {"ProfileName", "\"\""},
        {"Ucr", "X1 0  Y1 0  X2 1  Y2 1  MaxInk 1020  Mode 1"}, {"Description", "\"UNTITLED\""},
        {"Intent", "0 (Default)"}, {"Method", "0 (Default)"}, {"Disabled", "false"}, {"Spare", "0"},
        {"Clipping", "0.85"}, {"Contrast", "0.44"}, {"Saturation", "0.5"}, {"Brightness", "0.5"},
        {"Gamma", "0.38"}, {"0", "\"Maroon\"   hue    6.97 deg  colour #FF0080  H 0 0 0 0 0 0 0 0 0 0"},
        {"11", "\"Magenta\""}, {"DitherType", "0"}, {"NoiseAmount", "5"}, {"0. Black", "0"},
        {"7. Med. Magenta", "0"}, {"XResolution", "300"}, {"YResolution", "300"},
        {"InkSet", "0 (CMYK: 0.   4 Color CMYK)"}, {"DotMode", "0 (0.  N)"}, {"Passes", "4"},
        {"PrinterIndex", "-1"}, {"OutputFile", "\"\""}, {"PageWidth", "1500"}, {"PageHeight", "0"}};
    for (const auto& [name, value] : fields) EXPECT_TRUE(hasField(r.out, name, value)) << name << "\n" << r.out;

    const auto json = run({"settings", "show", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* part : {"\"RecordSize\":2248", "\"DriverName\":\"Quendra_Pro\"", "\"MaxInk\":1020",
                             "\"Clipping\":0.85", "\"IntentName\":\"Default\"", "\"Name\":\"Aqua\"",
                             "\"InkSetName\":\"CMYK\"", "\"DotModeLabel\":\"0.  N\"", "\"RollWidthLabel\":\"42 Inch\"",
                             "\"PageWidth\":1500"})
        EXPECT_TRUE(contains(json.out, part)) << part << "\n" << json.out;
    // The first and last characters show that the output is one object ending in a newline, with
    // no other text around it.
    EXPECT_EQ(json.out.front(), '{');
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
}

TEST_F(Cli, SettingsSetGoesThroughTheDataKindsAndIsSaved) {
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    // The cases share one registry and run in order, so the checks after the loop also show that a
    // later set keeps the fields saved earlier. "18" reaches the same field as y-resolution, and
    // 812.6 is both shown and stored as 813.
    const Case cases[] = {
        {{"x-resolution", "600"}, "x-resolution = \"600\""},
        {{"18", "1200"}, "y-resolution = \"1200\""},
        {{"page-width", "812.6"}, "page-width = \"813\""},
        {{"output-file", "/tmp/job one.prn"}, "output-file = \"/tmp/job one.prn\""},
        {{"profile", "Glossy"}, "Profiles/Glossy.icc\""},
        {{"intent", "2"}, "intent set"},
    };
    // A bare name is found as quendra profile select finds it, and stored as its path.
    fs::create_directories(dir / "home" / "Profiles");
    // The profile has to exist before the loop, since its case passes only the bare name. The
    // stored value is compared with the full path further down.
    std::ofstream(dir / "home" / "Profiles" / "Glossy.icc") << "[Search]\n";
    for (const auto& c : cases) {
        std::vector<std::string> args{"settings", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run(args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_TRUE(contains(r.out, c.shown)) << r.out;
    }
    const auto s = stored();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->XResolution, 600);
    EXPECT_EQ(s->YResolution, 1200);
    EXPECT_EQ(s->PageWidth, 813.0f);
    EXPECT_EQ(s->OutputFile.view(), "/tmp/job one.prn");
    EXPECT_EQ(s->Gma.intent, 2);
    EXPECT_EQ(s->ProfileName.view(), (dir / "home" / "Profiles" / "Glossy.icc").string());
}

TEST_F(Cli, SettingsSetRejectsWhatCannotBeConverted) {
    // 720 is neither the default 300 nor a value used in the cases, so the last check tells "left
    // alone" from "reset" and from "overwritten".
    ASSERT_EQ(run({"settings", "set", "x-resolution", "720"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The file name case has 256 characters, one more than the limit of 255 named in its message.
    const Case cases[] = {
        {{"x-resolution", "abc"}, "\"abc\""},
        {{"page-height", "tall"}, "page-height"},
        {{"colour", "1"}, "unknown setting"},
        {{"output-file", std::string(256, 'f')}, "longer than the 255"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"settings", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run(args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    EXPECT_EQ(stored()->XResolution, 720);
}

TEST_F(Cli, SettingsResetInstallsTheDefaults) {
    // Both fields are moved off their defaults first, as otherwise a reset that did nothing would
    // pass.
    ASSERT_EQ(run({"settings", "set", "x-resolution", "720"}).status, 0);
    ASSERT_EQ(run({"settings", "set", "printer-index", "3"}).status, 0);
    const auto r = run({"settings", "reset"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored()->XResolution, 300);
    EXPECT_EQ(stored()->PrinterIndex, -1);
}

TEST_F(Cli, PresetsStoreSelectListAndDelete) {
    ASSERT_EQ(run({"settings", "set", "x-resolution", "720"}).status, 0);
    // The name holds parent steps, both kinds of slash and an escape byte. The command must accept
    // it as an ordinary name and find it again later.
    const std::string hostile = "../../escape/\\name\x1b[2J";
    auto r = run({"preset", "store", hostile});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run({"preset", "store", "Draft"}).status, 0);
    // From the registry folder, "../../escape" would land beside the test's folder, and from one
    // level deeper it would land inside it. Both places must stay empty.
    EXPECT_FALSE(fs::exists(dir / "escape"));
    EXPECT_FALSE(fs::exists(registryRoot.parent_path().parent_path() / "escape"));

    r = run({"preset", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "\"Draft\"")) << r.out;
    // The listing must hold the four visible characters \x1B, and the raw byte must not appear.
    EXPECT_TRUE(contains(r.out, "\\x1B[2J")) << "control characters are shown escaped: " << r.out;
    EXPECT_FALSE(contains(r.out, "\x1b"));

    // Moves the setting away from the 720 held in the preset, so that selecting the preset has a
    // visible effect.
    ASSERT_EQ(run({"settings", "set", "x-resolution", "150"}).status, 0);
    r = run({"preset", "select", hostile});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored()->XResolution, 720);

    r = run({"preset", "select", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "missing")) << r.err;

    r = run({"preset", "delete", "Draft"});
    EXPECT_NE(r.status, 0) << "no terminal and no --yes: the confirmation's safe answer is No";
    r = run({"preset", "delete", "Draft", "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run({"preset", "list"});
    EXPECT_FALSE(contains(r.out, "Draft")) << r.out;
    EXPECT_NE(run({"preset", "delete", "Draft", "--yes"}).status, 0);
}

TEST_F(Cli, APresetOfAnotherDriverIsNotTaken) {
    // Makes the program store its defaults, which gives a complete record to copy and alter.
    ASSERT_EQ(run({"info"}).status, 0);
    auto foreign = *stored();
    foreign.DriverName.assign("Other_Driver");
    foreign.XResolution = 999;
    // Writes straight to the registry under the presets key. The record has the usual length and
    // 999 lies within the accepted resolutions, which leaves the driver name as the ground for
    // refusal.
    quendra::platform::Registry(registryRoot)
        .writeBinary(quendra::plugin::kPresetsKey, "foreign",
                     std::span(reinterpret_cast<const std::uint8_t*>(&foreign), sizeof foreign));
    const auto r = run({"preset", "select", "foreign"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(stored()->XResolution, 300);
}

TEST_F(Cli, ARegistryThatCannotBeWrittenIsAClearErrorAndKeepsTheValue) {
    // This save runs while writing still works. The 720 it leaves is what the failed commands must
    // not disturb.
    ASSERT_EQ(run({"settings", "set", "x-resolution", "720"}).status, 0);
    limitWrites = true;
    auto r = run({"settings", "set", "x-resolution", "150"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot save the settings")) << r.err;
    r = run({"preset", "store", "Kept"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot store the preset")) << r.err;
    // Lifts the limit for the reset below, so that its failure comes from the registry path alone.
    // stored() reads in this process and is not affected by the flag.
    limitWrites = false;
    EXPECT_EQ(stored()->XResolution, 720);

    // A regular file cannot hold a folder, so a registry path beneath it can never be created. The
    // check of the kept value comes before this because stored() goes on reading registryRoot.
    std::ofstream(dir / "plain") << "x";
    env["QUENDRA_REGISTRY"] = (dir / "plain" / "registry").string();
    r = run({"settings", "reset"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot save the settings")) << r.err;
}

}  // namespace

TEST_F(Cli, CommandLineMistakesEndWithStatusTwoAndHelpWithZero) {
    const std::vector<std::string> mistakes[] = {
        {"info", "--bogus"}, {"no-such-command"}, {}, {"settings", "set", "x-resolution"}};
    for (const auto& args : mistakes) {
        const auto r = run(args);
        // The empty command line is one of the cases, so the label must not index args without
        // checking.
        EXPECT_EQ(r.status, 2) << (args.empty() ? std::string("(nothing)") : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(run({"--help"}).status, 0);
    EXPECT_EQ(run({"info", "--help"}).status, 0);
}
