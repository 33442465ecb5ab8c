// What a user of quendra meets, one row a case: the command, what is typed at it (at
// a pseudo-terminal where the row says so), the exit status, and the text that must and
// must not appear on standard output and error.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/cli_fixture.h"
#include "support/test_support.h"

// Rows leave out the fields they do not need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;

// Runs a table of command lines through one parameterised test, where a row holds both the command
// and what it must produce. The fixture fills a folder with small input files, runRow turns a row
// into the settings of a child process, and the test first runs the row's preparing commands and
// then the command under test. Status and text are checked afterwards, with both output streams
// joined. Rows get separate fixture objects, so whatever a row needs from an earlier command must
// be in its own before list. Printing to standard output has a test of its own, because there the
// two streams must be told apart.
struct Row {
    std::string name;
    std::vector<std::string> args;                 // {d} stands for the run's folder
    std::string input;                             // standard input, or what is typed at the terminal
    bool terminal = false;                         // standard input and error are a terminal
    int status = 0;
    std::vector<std::string> must, mustNot;        // in standard output or error
    std::vector<std::vector<std::string>> before;  // commands run first (status 0 expected)
    std::map<std::string, std::string> env;        // over the private folders' environment
    std::vector<std::string> once;                 // must appear exactly once
};

// GoogleTest finds this operator through the type's namespace and uses it when it prints the
// parameter, so a failure shows the row's name instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.name; }

// Kept apart from the parameterised class so that a plain TEST_F can use the same files without a
// row. The base class has already made dir and env when this constructor writes to them.
class ConventionsFolder : public quendra::test::CliTest {
protected:
    // The host program directory is the build's: its Profiles folder holds the sample profiles.
    ConventionsFolder() {
        env["QUENDRA_HOME"] = fs::path(QUENDRA_CLI_PATH).parent_path().string();
        // The header announces 8 by 4 pixels with a highest value of 255, so exactly 32 pixels of
        // three bytes must follow. A change of size here needs the same change in the loop count,
        // and the row that decodes a print expects "Rows" to be 4.
        std::string picture = "P6\n8 4\n255\n";
        // Red and green stay at 200 and 40 while blue climbs from 0 to 31 * 8 = 248, which still
        // fits one byte. A signed char keeps the same bit pattern, so the byte written is the
        // intended one.
        for (int i = 0; i < 32; ++i) picture += {char(200), char(40), char(i * 8)};
        write("pic.ppm", picture);
        // Already present so that rows which print to this name meet the question about replacing
        // it. old.png below does the same for the gamut picture.
        write("old.prn", "the old print file");
        // Has the ending of a profile but not the content. One row uses it for the refusal of a
        // non-profile, another for the question about a file that does not start like a print
        // file.
        write("notes.icc", "not a profile\n");
        write("old.png", "an old picture");
        // An actions script for the dialog command. It closes the settings window without
        // accepting it, and the row that uses it expects the result "Cancel" and status 1.
        write("close.txt", "close\n");
    }

    // Binary mode keeps the picture's bytes from being translated as line ends. The stream is a
    // temporary that closes at the end of the statement, so the file is complete before a child
    // opens it.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // Works on a copy, so the shared table keeps its placeholders. Each search starts again at the
    // front of the string, which replaces repeated placeholders but needs a folder path that does
    // not itself contain {d}. For example, "{d}/old.prn" becomes the run's folder followed by
    // "/old.prn".
    std::vector<std::string> expand(std::vector<std::string> args) {
        for (std::string& a : args)
            for (std::size_t at; (at = a.find("{d}")) != std::string::npos;) a.replace(at, 3, dir.path().string());
        return args;
    }

};

// The first base supplies the folder and the way to run a command, the second supplies GetParam.
// Together they make the class usable with TEST_P.
class Conventions : public ConventionsFolder, public ::testing::WithParamInterface<Row> {
protected:
    // The arguments come separately from the row because the preparing commands use their own
    // arguments with an empty row. The placeholders are expanded here, so both kinds of command
    // may use them.
    quendra::test::CliResult runRow(const std::vector<std::string>& args, const Row& row) {
        quendra::test::CliRun how;
        how.input = row.input;
        how.terminal = row.terminal;
        // Rows name their files relatively, as in "pic.ppm", so the child must start in the folder
        // where the fixture wrote them. The rows that expect {d} in a message rely on this as
        // well.
        how.cwd = dir.path().string();
        // Puts a limit on a command that waits for an answer that is not coming, so one row cannot
        // hold up the whole suite.
        how.timeoutSeconds = 30;
        how.env = row.env;
        return run(expand(args), how);
    }
};

TEST_P(Conventions, Row) {
    const Row& row = GetParam();
    for (const auto& first : row.before) {
        // An empty row means no typed input, no terminal and no extra environment.
        // SpoolFailureSaidOnce depends on this: its print runs normally, and the unreachable print
        // server applies only to the spool command that follows.
        const auto r = runRow(first, Row{});
        // A failed preparation ends the test at once, since the checks after it would then
        // describe a different situation.
        ASSERT_EQ(r.status, 0) << first[0] << ": " << r.err;
    }
    const auto r = runRow(row.args, row);
    // Rows do not say which stream a text belongs to. Joining the streams also lets the once check
    // catch a message that was written to both.
    const std::string text = r.out + r.err;
    // In the table, a question that goes unanswered without a terminal counts as No and ends with
    // 1, while a value out of range ends with 2. The joined text is attached because a wrong
    // status is usually explained there.
    EXPECT_EQ(r.status, row.status) << text;
    // Taken by value because the next line overwrites it with the expanded text. Only this list is
    // expanded: {d} in mustNot or once would be searched for literally.
    for (std::string must : row.must) {
        must = expand({must})[0];
        EXPECT_NE(text.find(must), std::string::npos) << "missing " << must << " in:\n" << text;
    }
    for (const std::string& mustNot : row.mustNot)
        EXPECT_EQ(text.find(mustNot), std::string::npos) << "unwanted " << mustNot << " in:\n" << text;
    for (const std::string& once : row.once) {
        // A second search starts one character after the first hit. It must find nothing, so a
        // text that is absent and a text that is repeated both fail, each with its own message.
        const std::size_t first = text.find(once);
        EXPECT_NE(first, std::string::npos) << "missing " << once << " in:\n" << text;
        if (first != std::string::npos) {
            EXPECT_EQ(text.find(once, first + 1), std::string::npos) << "said twice: " << once << " in:\n" << text;
        }
    }
}

// The values are positional: name, args, input, terminal, status, must, mustNot, before, env,
// once. Trailing fields may be dropped, but a row that needs a later one must write {} for those
// it skips, as PrintersWithoutAServer does to reach env. A row whose command asks a question
// either answers it through input or --yes, or expects status 1. Rows that need a dead print
// server point CUPS_SERVER at a socket path that does not exist, so they do not depend on the
// machine's own printers.
const Row kRows[] = {
    // --yes answers wherever the program runs.
    {"YesReplacesAtATerminal", {"print", "pic.ppm", "-o", "old.prn", "--yes"}, "", true, 0,
     {"Replace {d}/old.prn?", "[Yes / No] Yes", "Printed pic.ppm", "to {d}/old.prn"}},
    {"NoAtATerminalKeepsTheFile", {"print", "pic.ppm", "-o", "old.prn"}, "n\n", true, 1,
     {"Replace {d}/old.prn?", "kept: give --yes to replace it"}, {"Printed"}},
    {"YesTypedAtATerminalReplaces", {"print", "pic.ppm", "-o", "old.prn"}, "y\n", true, 0, {"Printed pic.ppm"}},
    {"YesInAPipe", {"print", "pic.ppm", "-o", "old.prn", "-y"}, "", false, 0, {"[Yes / No] Yes", "Printed"}},
    {"PresetDeleteYesAtATerminal", {"preset", "delete", "Draft", "--yes"}, "", true, 0, {"Deleted preset \"Draft\""},
     {}, {{"preset", "store", "Draft"}}},

    // Values are checked before a job starts, with the range they take.
    {"DpiTooHigh", {"print", "pic.ppm", "-o", "new.prn", "--dpi", "100000"}, "", false, 2,
     {"quendra print: --dpi takes 72 ... 1440 dots per inch"}},
    {"DpiTooLow", {"print", "pic.ppm", "-o", "new.prn", "--dpi", "300x7"}, "", false, 2, {"72 ... 1440"}},
    {"InkSetWithoutPlanes", {"print", "pic.ppm", "-o", "new.prn", "--ink-set", "7"}, "", false, 2, {"0 to 5"}},
    {"IntentByName", {"print", "pic.ppm", "-o", "new.prn", "--intent", "photo"}, "", false, 0, {"Printed"}},
    {"IntentOutOfRange", {"print", "pic.ppm", "-o", "new.prn", "--intent", "9"}, "", false, 2,
     {"0 ... 5 (0 Default, 1 Accurate"}},
    {"OverFourGigabytesAsksAndNoStops",
     {"print", "pic.ppm", "-o", "big.prn", "--dpi", "1440", "--width", "3000"}, "", false, 1,
     {"The print file may take up to", "GB", "not printed: give a smaller --width or --dpi, or --yes"}},
    {"SettingsResolution", {"settings", "set", "x-resolution", "99999999"}, "", false, 2,
     {"quendra settings set: x-resolution takes 72 ... 1440 dots per inch, not 99999999"}},
    {"SettingsIntentNumber", {"settings", "set", "intent", "9"}, "", false, 2, {"intent takes 0 ... 5"}},
    {"SettingsIntentName", {"settings", "set", "intent", "Saturation"}, "", false, 0, {"intent set"}},
    {"SettingsMissingProfile", {"settings", "set", "profile", "/missing.icc"}, "", false, 2,
     {"no profile \"/missing.icc\": there is no such file", "quendra profile list"}},
    {"SettingsUnknownKind", {"settings", "set", "999", "1"}, "", false, 2, {"unknown setting \"999\": give one of"}},
    {"SettingsInkSet", {"settings", "set", "ink-set", "12"}, "", false, 2, {"ink-set takes 0 ... 5"}},
    {"SettingsDither", {"settings", "set", "dither", "2"}, "", false, 0, {"dither = 2"}},
    {"SettingsPasses", {"settings", "set", "passes", "7"}, "", false, 2, {"passes takes 2, 3, 4, 5, 6, 8 or 10"}},

    // Names and paths resolved once.
    {"SettingsProfileByName", {"settings", "set", "profile", "Quendra_CMYK_Normal"}, "", false, 0,
     {"Profiles/Quendra_CMYK_Normal.icc\""}},
    {"SettingsOutputFileStoredAbsolute", {"settings", "set", "output-file", "job.prn"}, "", false, 0,
     {"output-file = \"{d}/job.prn\""}},
    {"SettingsOutputFileInAMissingFolder", {"settings", "set", "output-file", "no/such/job.prn"}, "", false, 2,
     {"does not exist: make it first"}},
    {"SummaryNamesTheStoredFile", {"print", "pic.ppm"}, "", false, 0, {"to {d}/job.prn"}, {"the printer"},
     {{"settings", "set", "output-file", "job.prn"}}},
    {"PrintIntoAMissingFolder", {"print", "pic.ppm", "-o", "no/such/x.prn"}, "", false, 2,
     {"the folder \"{d}/no/such\" does not exist: make it first"}},
    {"StdoutAndAPrinterAreRefused", {"print", "pic.ppm", "-o", "-", "--printer", "0"}, "", false, 2,
     {"do not go together"}},
    {"WrittenWhenTheServerIsDown", {"print", "pic.ppm", "-o", "sent.prn", "--printer", "Q"}, "", false, 1,
     {"Printed pic.ppm", "to {d}/sent.prn", "was written but not sent to \"Q\"", "quendra spool"}, {},
     {}, {{"CUPS_SERVER", "/nonexistent/cups.sock"}}},

    {"ProfileInfoOfANonProfile", {"profile", "info", "./notes.icc"}, "", false, 2,
     {"is not a profile", "quendra profile list"}},
    {"GamutRefusesJpeg", {"gamut", "--profile", "Quendra_CMYK_Normal", "-o", "g.jpg"}, "", false, 2,
     {"give a file name ending in .png"}},
    {"GamutTakesTheCurrentProfile", {"gamut", "-o", "g.png"}, "", false, 0, {}, {},
     {{"profile", "select", "Quendra_CMYK_Normal"}}},
    {"GamutAsksBeforeReplacing", {"gamut", "--profile", "Quendra_CMYK_Normal", "-o", "old.png"}, "", false, 1,
     {"Replace {d}/old.png?", "kept: give --yes to replace it"}},
    {"GamutReplacesWithYes", {"gamut", "--profile", "Quendra_CMYK_Normal", "-o", "old.png", "--yes"}, "", false, 0},
    {"ProofWithoutAnyProfile", {"proof", "pic.ppm", "-o", "p.png"}, "", false, 2,
     {"No profile selected: give --profile P or choose one with quendra profile select"}},
    {"SpoolAsksForANonPrintFile", {"spool", "notes.icc"}, "", false, 1,
     {"does not start as a print file", "give --force"}},
    {"SpoolFailureSaidOnce", {"spool", "sent.prn"}, "", false, 1, {}, {"nothing was printed"},
     {{"print", "pic.ppm", "-o", "sent.prn"}}, {{"CUPS_SERVER", "/nonexistent/cups.sock"}},
     {"Unable to connect to the print server"}},

    // Siblings alike and readable output.
    {"PresetListJson", {"preset", "list", "--json"}, "", false, 0, {"[{\"Name\":\"Día 1\"}]"}, {"\\u00"},
     {{"preset", "store", "Día 1"}}},
    {"PresetNamesAsTheyAre", {"preset", "list"}, "", false, 0, {"\"Día 1\""}, {"\\x"}, {{"preset", "store", "Día 1"}}},
    {"ProfileInfoJson", {"profile", "info", "Quendra_CMYK_Normal", "--json"}, "", false, 0,
     {"\"Score\":", "\"Info\":{\"ProfileCategory\":\"CLR\"", "\"Check\":{"}},
    {"ProfileListMarksTheCurrentOne", {"profile", "list"}, "", false, 0, {"* the current profile", "Score: 5 fits"}},
    {"DecodeJsonKeysAsTheRecord", {"decode", "new.prn", "--json"}, "", false, 0,
     {"\"XResolution\": ", "\"InkSet\": ", "\"Rows\": 4", "{\"Position\": 0, \"Plane\": "},
     {"\"rows\"", "\"width\"", "\"percent\""}, {{"print", "pic.ppm", "-o", "new.prn"}}},
    {"MonitorJsonKeysAsTheRecord", {"monitor", "show", "--json"}, "", false, 0,
     {"{\"File\":", "\"PALETTELEVEL\":", "\"Problem\":", "\"Setups\":["}, {"\"file\"", "\"setups\""}},
    {"GmaJsonKeysAsTheRecord", {"gma", "show", "Quendra_CMYK_Normal", "--section", "0", "--json"}, "", false, 0,
     {"{\"Section\":0,\"Record\":{\"DESC\":", "\"Anchors\":[{\"Name\":", "\"Problems\":"},
     {"\"record\"", "\"anchors\""}},
    {"DialogJsonKeysAsTheRecord", {"dialog", "settings", "--actions", "close.txt", "--json"}, "", false, 1,
     {"{\"Result\":\"Cancel\",\"Changed\":{},\"Messages\":["}, {"\"result\""}},
    {"DecodeListsTheFilesItWrote", {"decode", "new.prn", "-o", "pics", "--json"}, "", false, 0,
     {"Wrote pics/composite.png", "Wrote pics/"}, {}, {{"print", "pic.ppm", "-o", "new.prn"}}},
    {"ConvertJson", {"convert", "lab-rgb", "100", "200", "0", "--json"}, "", false, 0,
     {"{\"Conversion\":\"lab-rgb\",\"Input\":[100,200,0],\"Output\":[", "\"OutOfGamut\":true"}},
    {"ConvertHeader", {"convert", "rgb-lab", "255", "0", "0", "--header"}, "", false, 0,
     {"# R G B (0 ... 255) -> L* a* b* (white X "}},
    {"ConvertWarnsOfTheXyzScale", {"convert", "xyz-lab", "95", "100", "108"}, "", false, 0,
     {"warning: X Y Z are taken with white Y = 1"}},
    {"SettingsProfileThenPrintFindsIt", {"print", "pic.ppm", "-o", "new.prn"}, "", false, 0, {"Printed"},
     {"No Profile selected!"}, {{"settings", "set", "profile", "Quendra_CMYK_Normal"}}},

    // Charts like prints.
    {"ChartToAFile", {"chart", "test-page", "-o", "chart.prn", "--yes"}, "", false, 0,
     {"Printed test-page to {d}/chart.prn"}},
    {"ChartAnsweredNo", {"chart", "test-page", "-o", "chart.prn"}, "n\n", true, 1, {"nothing was printed"}},
    {"ChartWithAProfile", {"chart", "single-ramp", "-o", "ramp.prn", "--profile", "Quendra_CMYK_Draft", "-y"}, "",
     false, 0, {"Printed single-ramp to {d}/ramp.prn"}},
    {"ChartReplacesOnlyWhenConfirmed", {"chart", "test-page", "-o", "old.prn"}, "", false, 1,
     {"kept: give --yes to replace it"}},
    {"ChartBlankTestColourIsExplained", {"chart", "cmyk", "-o", "c.prn", "--answer", "50"}, "", false, 0,
     {"test colour 50 is past the last entry (14) of cmyk: the page is blank"}},
    {"PrintProfileNeedsTheRequest", {"chart", "print-profile", "-o", "pp.prn", "--yes"}, "", false, 2,
     {"give it with --request FILE"}},
    {"FlushCacheIsACommand", {"chart", "flush-cache"}, "", false, 2, {"use quendra cache flush"}},
    {"CacheFlush", {"cache", "flush"}, "", false, 0},
    {"PrintersWithoutAServer", {"printers", "--json"}, "", false, 1, {"cannot list the printers"}, {},
     {}, {{"CUPS_SERVER", "/nonexistent/cups.sock"}}},

    // Progress only where it can be redrawn.
    {"OneStatusLineInAPipe", {"print", "pic.ppm", "-o", "new.prn"}, "", false, 0, {"Finalizing Printjob...", "bytes of"},
     {"Initializing Printjob...", " Kb"}},

    // Messages: one prefix, each thing said once, what to do next.
    {"PictureNamedOnce", {"print", "missing.png", "-o", "x.prn"}, "", false, 2,
     {"quendra print: cannot read the picture \"missing.png\": cannot open the file"}, {"missing.png: cannot"}},
    {"UnknownPresetSaysWhereToLook", {"preset", "select", "nope"}, "", false, 1, {"quendra preset list shows them"}},
    {"UnknownProfileSaysWhereToLook", {"profile", "select", "nope"}, "", false, 2,
     {"quendra profile select: no profile \"nope\" in", "quendra profile list shows them"}},

    // Top-level conventions.
    {"AloneShowsTheUsage", {}, "", false, 2, {"Usage: quendra [OPTIONS] SUBCOMMAND", "print"}},
    {"Version", {"--version"}, "", false, 0, {"quendra 2.0"}},
    {"HelpAloneShowsTheOverview", {"help"}, "", false, 0, {"Usage: quendra [OPTIONS] SUBCOMMAND", "spool"},
     {"Usage: quendra help"}},
    {"HelpOfACommand", {"help", "profile", "select"}, "", false, 0, {"Usage: quendra profile select"}},
    {"HelpOfAnUnknownCommand", {"help", "prnt"}, "", false, 2, {"did you mean print?"}},
    {"UnknownCommand", {"pirnt", "pic.ppm"}, "", false, 2, {"unknown command \"pirnt\"; did you mean print?"}},
    {"UnknownSubcommand", {"profile", "selet", "x"}, "", false, 2, {"did you mean select?"}},
    {"UnknownOption", {"print", "pic.ppm", "--dpii", "300"}, "", false, 2,
     {"quendra print: unknown option --dpii; did you mean --dpi?", "quendra help print"}},
    {"DashDashBeforeNumbers", {"convert", "rgb-lab", "--", "-0", "20", "30"}, "", false, 0, {}, {"not expected"}},
    {"QuietAnywhere", {"settings", "set", "noise", "3", "-q"}, "", false, 0, {}, {"noise ="}},
};

// -o - puts the print file on standard output and the report on standard error.
TEST_F(ConventionsFolder, PrintToStandardOutput) {
    // Full paths are needed because this call does not go through runRow and so sets no working
    // folder. The report still names the picture by its file name alone.
    const auto r = run({"print", (dir / "pic.ppm").string(), "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Makes sure there is output to look at. The next check, that no report text is in it, would
    // also pass on an empty stream.
    ASSERT_GT(r.out.size(), 16u);
    EXPECT_EQ(r.out.find("Printed"), std::string::npos);
    EXPECT_NE(r.err.find("Printed pic.ppm"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("to standard output"), std::string::npos) << r.err;
    // The same picture printed to a file is the reference. Equal bytes show that standard output
    // carries the whole print file and nothing else, which also requires that the print file does
    // not depend on its destination.
    const auto file = run({"print", (dir / "pic.ppm").string(), "-o", (dir / "file.prn").string()});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(r.out, quendra::test::readFileText(dir / "file.prn"));
}

// The last argument names the tests after the rows instead of numbering them, so one row can be
// picked with a filter. GoogleTest requires such names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cli, Conventions, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

}  // namespace
