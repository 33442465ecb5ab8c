// quendra gma show|write|read on a copy of a sample profile, and the soft-proof window
// opened as a host opens it: a tuned record accepted there changes the next print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using quendra::test::readFileText;

// Moves GMA records between profile sections and files, and tunes them in the preview window,
// always on a copy of a sample profile that each test gets anew. The record tests compare listings
// and the profile's bytes before and after a command. The tuning tests compare whole print files:
// equal bytes mean that the same record was used, different bytes mean that the tuning took
// effect. Each print therefore needs the same picture, and the untuned one has to be made before
// any window is opened.
fs::path sampleProfile() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles" / "Quendra_CMYK_Normal.icc"; }

// SetUp copies the files into the test's own folder, so commands that write to the profile leave
// the sample alone. copy_file throws if the sample is absent, which fails the test before its body
// starts.
struct GmaCli : quendra::test::CliTest {
    fs::path profile = dir / "p.icc";
    void SetUp() override {
        fs::copy_file(sampleProfile(), profile);
        // The profile names its table by the sample's file name.
        fs::copy_file(fs::path(sampleProfile()).replace_extension(".LUT"), dir / "Quendra_CMYK_Normal.LUT");
        env["QT_QPA_PLATFORM"] = "offscreen";
    }
    // Returns the path so that a script can be written inside the argument list that uses it.
    // Binary mode keeps zero bytes and CR LF as given.
    fs::path file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
};

TEST_F(GmaCli, ARecordTravelsFromASectionToAFileAndIntoAnotherSection) {
    const fs::path gma = dir / "sat.gma";
    ASSERT_EQ(run({"gma", "read", profile.string(), "--section", "2", "-o", gma.string()}).status, 0);
    const auto shown = run({"gma", "show", gma.string(), "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("\"PROFILENAME\":\"p.icc\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"DESC\":\"Saturation\""), std::string::npos);
    EXPECT_NE(shown.out.find("\"Problems\":[]"), std::string::npos);

    // Read before the write, as the check below needs the old bytes as a prefix of the new file.
    const std::string before = readFileText(profile);
    const auto written = run({"gma", "write", profile.string(), "--section", "9", "--from", gma.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string after = readFileText(profile);
    EXPECT_EQ(after.substr(0, before.size()), before);   // appended, the rest untouched
    const auto list = run({"gma", "show", profile.string()});
    // The copy in section 9 still shows RI# 2, the number of the section it was read from.
    EXPECT_NE(list.out.find("GMA_9\tRI# 2\t\"Saturation\""), std::string::npos) << list.out;
    // The plain listing is used because the JSON form carries the section number and would differ
    // between the two.
    EXPECT_EQ(run({"gma", "show", profile.string(), "--section", "9"}).out,
              run({"gma", "show", profile.string(), "--section", "2"}).out);
}

TEST_F(GmaCli, BadInputIsStatus2WithAMessageAndWritesNothing) {
    // The literal is split after \x7f because the E of ELF is itself a hex digit and would be read
    // into the escape. The length of 10 is given because construction would otherwise stop at the
    // first zero byte, after 7 characters.
    const fs::path garbage = file("garbage.gma", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    // Has the expected headings but only three numbers in GMA, so it gets past the check that
    // stops the garbage file and fails on the count.
    const fs::path damaged = file("damaged.gma", "[GMA WINDOWS]\r\nPROFILENAME=p.icc\r\nCOUNT=1\r\n[GMW_0]\r\nDESC=x\r\nGMA=0,1,2\r\n");
    // 21 is one past the highest section, while 17 is in range but absent from this profile, so
    // the two give different messages.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"gma", "write", profile.string(), "--section", "21", "--from", damaged.string()}, "--section takes 0 ... 20"},
        {{"gma", "write", profile.string(), "--section", "x1", "--from", damaged.string()}, "--section takes 0 ... 20"},
        {{"gma", "write", profile.string(), "--from", damaged.string()}, "name the section"},
        {{"gma", "write", profile.string(), "--section", "1", "--from", garbage.string()},
         "This file does not contain any GMA Data"},
        {{"gma", "write", profile.string(), "--section", "1", "--from", damaged.string()}, "GMA has 3 values, 6 expected"},
        {{"gma", "write", profile.string(), "--section", "1", "--from", (dir / "none.gma").string()}, "Cannot read"},
        {{"gma", "read", profile.string(), "--section", "17", "-o", (dir / "out.gma").string()}, "has no section [GMA_17]"},
        {{"gma", "show", (dir / "missing.icc").string(), "--section", "0"}, "missing.icc"},
    };
    const std::string before = readFileText(profile);
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1] << " " << c.args.back();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // One comparison after the loop covers all the cases, since a write by any of them would have
    // changed the bytes.
    EXPECT_EQ(readFileText(profile), before);
    EXPECT_FALSE(fs::exists(dir / "out.gma"));
}

TEST_F(GmaCli, TheAcceptedTuningIsWhatTheNextPrintUses) {
    const std::string photo = (fs::path(QUENDRA_SOURCE_DIR) / "data" / "demo.png").string();
    ASSERT_EQ(run({"settings", "set", "profile", profile.string()}).status, 0);
    const fs::path untuned = dir / "untuned.prn", tuned = dir / "tuned.prn";
    ASSERT_EQ(run({"print", photo, "-o", untuned.string()}).status, 0);

    // Cancel keeps the record; the thumbnail prints 50 mm wide through the print callback.
    ASSERT_EQ(run({"settings", "set", "output-file", (dir / "thumb.prn").string()}).status, 0);
    // The script tunes, prints the thumbnail and then cancels. Status 1 is therefore the expected
    // end, and the thumbnail goes to the output file stored just before.
    const auto cancelled = run({"dialog", "preview", photo, "--actions",
                                file("a1", "scroll scsaturation 0\nanswer Yes\nclick dprintmini\nclick Button2\n").string()});
    EXPECT_EQ(cancelled.status, 1) << cancelled.err;
    const auto thumb = run({"decode", (dir / "thumb.prn").string(), "--json"});
    ASSERT_EQ(thumb.status, 0) << thumb.err;
    // The offsets 9 and 15 are the lengths of the searched keys with their quotes, colon and
    // blank, so stoi starts at the first digit.
    const auto width = std::stoi(thumb.out.substr(thumb.out.find("\"Width\": ") + 9));
    const auto dpi = std::stoi(thumb.out.substr(thumb.out.find("\"XResolution\": ") + 15));
    // Converts dots to millimetres. At 300 dpi, 591 dots give 591 * 25.4 / 300 = 50.04 mm, and the
    // tolerance of 0.5 mm is about 6 dots.
    EXPECT_NEAR(width * 25.4 / dpi, 50.0, 0.5);
    ASSERT_EQ(run({"print", photo, "-o", tuned.string()}).status, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two binary files.
    EXPECT_TRUE(readFileText(tuned) == readFileText(untuned));

    const auto accepted = run({"dialog", "preview", photo, "--json", "--screenshot", (dir / "shot.png").string(),
                               "--actions", file("a2", "scroll scsaturation 0\nclick Button1\n").string()});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("\"Result\":\"OK\""), std::string::npos) << accepted.out;
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    // The file exists from the print after the cancelled window, so --yes is needed to replace it.
    ASSERT_EQ(run({"print", photo, "-o", tuned.string(), "--yes"}).status, 0);
    EXPECT_FALSE(readFileText(tuned) == readFileText(untuned));
    const auto coverage = run({"decode", tuned.string(), "--json"});
    // A blank page would also differ from the untuned print. The text searched for would mean 0.00
    // percent in the entry just before position 1.
    EXPECT_EQ(coverage.out.find("\"Percent\": 0.00}, {\"Position\": 1"), std::string::npos) << "a blank print";
}

// Make Default changes the profile, not the settings: a cancelled window leaves the
// settings' record, and the next print that reloads the profile's default (selector 25)
// prints as the same tuning accepted.
TEST_F(GmaCli, MakeDefaultIsWhatTheNextPrintOfTheProfileUses) {
    const std::string photo = (fs::path(QUENDRA_SOURCE_DIR) / "data" / "demo.png").string();
    ASSERT_EQ(run({"profile", "select", profile.string()}).status, 0);   // its default GMA into the settings
    // Uses EXPECT because the lambda returns a value, and a fatal assertion can only return from a
    // void function. --yes is harmless for a new name.
    const auto print = [&](const std::string& name, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"print", photo, "-o", (dir / name).string(), "--yes"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(run(args).status, 0) << name;
        return readFileText(dir / name);
    };
    const std::string untuned = print("untuned.prn");
    ASSERT_EQ(run({"dialog", "preview", photo, "--actions", file("a1", "scroll scsaturation 0\nclick Button1\n").string()})
                  .status,
              0);
    const std::string accepted = print("accepted.prn");
    // Stops here if the tuning made no difference, since the equalities below would then prove
    // nothing.
    ASSERT_FALSE(accepted == untuned);
    ASSERT_EQ(run({"profile", "select", profile.string()}).status, 0);   // the profile's default again
    EXPECT_TRUE(print("reloaded.prn") == untuned);

    const auto made = run({"dialog", "preview", photo, "--actions",
                           file("a2", "scroll scsaturation 0\nanswer Yes\nclick MakeDefault\nclick Button2\n").string()});
    EXPECT_EQ(made.status, 1) << made.err;
    // Without --profile the print takes the record in the settings, which the cancelled window
    // must have left untuned.
    EXPECT_TRUE(print("cancelled.prn") == untuned);
    // Naming the profile loads its default from the file again, so the result must now match the
    // accepted tuning byte for byte.
    EXPECT_TRUE(print("default.prn", {"--profile", profile.string()}) == accepted);
}

}  // namespace
