// The profile manager driven by scripted users: the tree and its filters, bringing files
// in, flushing cached data, the compiler, and selector 24.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "boundary/window_table.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "plugin/settings.h"
#include "platform/ui/script.h"
#include "profiles/profile_compiler.h"
#include "plugin/plugin_fixture.h"
#include "profiles/forms/profile_manager_form.h"
#include "profiles/profile_library.h"
#include "separation/separation_tables.h"

namespace quendra::profiles {
namespace {

namespace fs = std::filesystem;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

fs::path sampleDir() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"; }

// Replaces an existing file. The stream is a temporary, closed at the end of the statement, so the
// text is on disk before the next line reads it.
void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the text of a profile that the manager lists as it stands. The ink texts are in lower
// case on purpose, as the tree should show Pigment and CMYK. An empty desc leaves out the whole
// Profile Info section, which makes the tree fall back on the file name.
std::string profile(const std::string& printer, const std::string& media, const std::string& desc = "",
                    const std::string& category = "CLR", const std::string& output = "NORMAL") {
    std::string t = "[Search Info]\nProfile_Catagory=" + category + "\nPRN_Catagory=" + printer +
                    "\nMEDIA_Catagory=" + media + "\nINK_Catagory=pigment\nINK_Set=cmyk\nOutput_Catagory=" + output +
                    "\n";
    if (!desc.empty()) t += "[Profile Info]\nProfile_Desc=" + desc + "\n";
    return t;
}

// The driver and the fixture share one ScriptUi, so what the window asks or starts can be read
// back through ui.
struct Manager : ::testing::Test {
    test::PluginWorld w;
    fs::path dir = test::PluginWorld::made(w.home / "Profiles");
    std::shared_ptr<ScriptUi> ui = std::make_shared<ScriptUi>();

    void SetUp() override { w.driver.services().ui = ui; }
    // Clears programDir so that a compiler lying beside the test program cannot be found by
    // chance. A test that wants that place searched sets it again.
    std::unique_ptr<Tfprofilemanager> open() {
        auto f = std::make_unique<Tfprofilemanager>(w.driver, dir);
        f->programDir.clear();
        return f;
    }
    // Assigns into the shared object instead of replacing the pointer, since the driver holds the
    // same one. The assignment also drops the messages and programs of the run before, so counts
    // in the tests are per run.
    void run(Tfprofilemanager& f, std::string_view actions) {
        *ui = ScriptUi(parseActions(actions));
        ui->run(f);
    }
    // "level:text" lines of the tree.
    static std::string shape(const Tfprofilemanager& f) {
        std::string s;
        // One line for each node, so counting line ends counts nodes.
        for (const TreeNode& n : f.tree()) s += std::to_string(n.level) + ":" + n.text + "\n";
        return s;
    }
    int leafIndex(const Tfprofilemanager& f, const std::string& text) {
        for (std::size_t i = 0; i < f.tree().size(); ++i)
            if (f.tree()[i].level == 5 && f.tree()[i].text == text) return static_cast<int>(i);
        return -1;
    }
};

TEST(ProfileLibrary, NormalisesCategoryTexts) {
    // A letter starts a word after a space, hyphen, bracket, quote, apostrophe or full stop, but
    // not after an underscore: QUENDRA_PRO becomes Quendra_pro, while v1.matt becomes V1.Matt.
    const std::pair<const char*, const char*> cases[] = {
        {"quendra_pro", "Quendra_pro"}, {"QUENDRA_PRO", "Quendra_pro"},   {"semi-gloss (a4)", "Semi-Gloss (A4)"},
        {"o'brien \"x\"", "O'Brien \"X\""}, {"v1.matt", "V1.Matt"},     {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normaliseCategory(in), out) << in;
}

TEST_F(Manager, GroupsNormalisedCategoriesInTheOrderFirstMet) {
    // The first two differ only in letter case, so they must end up in one group.
    write(dir / "a.icc", profile("QUENDRA_PRO", "semi-gloss (a4)", "First"));
    write(dir / "b.icc", profile("quendra_pro", "SEMI-GLOSS (A4)", "Second"));
    write(dir / "c.icc", profile("quendra_pro", "canvas"));                   // no description: its file name
    // The category is compared with its case: clr is turned away where CLR is accepted.
    write(dir / "d.icc", profile("Other", "canvas", "Lower clr", "clr"));     // not a colour profile
    write(dir / "e.icc", profile("Other", "", "No media"));                   // an empty category
    write(dir / "f.icc", profile("Other", "canvas", "Output", "CLR", "draft"));
    write(dir / "notes.txt", profile("Other", "canvas", "Not a profile"));
    // The length is given so that exactly these 13 bytes are written. They hold no category, so
    // the file is passed over.
    write(dir / "g.icc", std::string("\x01\xff[[[garbage\n", 13));
    auto f = open();
    // The file system's order is not fixed: compare as sets of leaves under their groups.
    const std::string s = shape(*f);
    EXPECT_EQ(f->profiles().size(), 4u);
    // First brings 6 nodes and Second adds only its leaf. c shares the printer and adds 5, and
    // Output brings 6 under Other: 6 + 1 + 5 + 6 = 18.
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 18);   // shared groups counted once
    EXPECT_NE(s.find("0:Quendra_pro\n"), std::string::npos);
    // The search stops at the leaf's level because either First or Second may come first.
    EXPECT_NE(s.find("1:Semi-Gloss (A4)\n2:Pigment\n3:CMYK\n4:Normal\n5:"), std::string::npos);
    EXPECT_NE(s.find("5:c\n"), std::string::npos);
    EXPECT_EQ(s.find("Lower clr"), std::string::npos);
    EXPECT_EQ(s.find("No media"), std::string::npos);
    EXPECT_EQ((*f)["StatusCount"].text, "Matching Profiles: 4 profiles found");
    EXPECT_EQ((*f)["PrinterFilter"].items.size(), 3u);   // All Printers, Quendra_pro, Other
    // The control's rows match the tree's nodes one for one, so a row number can serve as a node
    // index.
    EXPECT_EQ((*f)["ProfileTree"].itemLevels.size(), f->tree().size());

    // Leaves under one group keep the order their files were listed in.
    std::vector<std::string> listed;
    for (const auto& p : f->profiles()) listed.push_back(p.description);
    std::vector<std::string> leaves;
    // c and Output sit in other groups, whose place depends on which file was met first. Leaving
    // them out of both lists compares just First and Second.
    for (const TreeNode& n : f->tree())
        if (n.level == 5 && n.text != "c" && n.text != "Output") leaves.push_back(n.text);
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [](const std::string& d) { return d == "c" || d == "Output"; }),
                 listed.end());
    EXPECT_EQ(leaves, listed);

    // Canvas leaves c and Output. The resolution chosen next narrows that result further, leaving
    // Output alone, so the filters add up until Reset clears them.
    run(*f, "select MediaFilter Canvas");
    EXPECT_EQ((*f)["StatusCount"].text, "Matching Profiles: 2 profiles found");
    run(*f, "select ResolutionFilter Draft");
    EXPECT_EQ(shape(*f), "0:Other\n1:Canvas\n2:Pigment\n3:CMYK\n4:Draft\n5:Output\n");
    run(*f, "click ResetButton");
    EXPECT_EQ((*f)["StatusCount"].text, "Matching Profiles: 4 profiles found");
}

TEST_F(Manager, PrepareSelectsThePrinterAndTheCurrentProfile) {
    auto empty = open();
    EXPECT_EQ((*empty)["StatusCount"].text, "Matching Profiles: 0 profiles found");
    EXPECT_EQ((*empty)["StatusPath"].text, "No Profile Loaded.");

    write(dir / "a.icc", profile("Other", "canvas", "A"));
    write(dir / "b.icc", profile("QUENDRA_PRO", "canvas", "B"));
    auto f = open();
    f->prepare("", "Nobody");
    // A printer without profiles falls back to the first entry, which shows all printers.
    EXPECT_EQ((*f)["PrinterFilter"].itemIndex, 0);
    // Both arguments differ in case from what is stored. The match ignores case, and selectedFile
    // gives the name as it is on disk, b.icc.
    f->prepare((dir / "B.ICC").string(), "Quendra_Pro");
    EXPECT_EQ((*f)["PrinterFilter"].text, "Quendra_pro");
    EXPECT_EQ((*f)["StatusCount"].text, "Matching Profiles: 1 profiles found");
    EXPECT_EQ(f->selectedFile(), (dir / "b.icc").string());
    EXPECT_EQ((*f)["StatusPath"].text, (dir / "b.icc").string());
    // No table was written beside b.icc, so it counts as not compiled. It can still be selected,
    // which leads to the question below.
    EXPECT_FALSE((*f)["CompiledBox"].checked);
    EXPECT_TRUE((*f)["NotCompiledLabel"].visible);
    EXPECT_TRUE((*f)["SelectButton"].enabled);
    EXPECT_EQ((*f)["InfoMemo"].items.front(), "Desc\tB");

    // Uncompiled: Select asks; No keeps the window open with nothing chosen.
    run(*f, "answer No\nclick SelectButton");
    EXPECT_FALSE(f->closed());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, kCompileFirst);
}

TEST_F(Manager, CompilerIsFoundInEachPlaceAndGetsThePathAsOneArgument) {
    const fs::path host = w.home, program = test::PluginWorld::made(w.dir / "bin");
    // Spaces, quotes and a semicolon would split or change the name if it passed through a shell
    // or were joined into one command line.
    const std::string awkward = "my \"best\" profile; rm -rf x.icc";
    write(dir / awkward, profile("Quendra_Pro", "canvas", "Awkward"));
    const struct {
        fs::path where;
        bool inProgramDir;
    } cases[] = {{dir, false}, {host, false}, {program, true}};
    for (const auto& c : cases) {
        // Clears all three places first, so a compiler left by the previous round cannot answer
        // for the place being tried.
        for (const fs::path& d : {dir, host, program}) fs::remove(d / kCompilerName);
        write(c.where / kCompilerName, "#!/bin/sh\n");
        auto f = open();
        f->programDir = program;
        f->prepare((dir / awkward).string(), "Quendra_Pro");
        run(*f, "answer Yes\nclick SelectButton");
        ASSERT_EQ(ui->programs.size(), 1u) << c.where;
        // The program and the profile are two separate arguments, the second with its quotes and
        // semicolon intact.
        EXPECT_EQ(ui->programs[0], (std::vector<std::string>{(c.where / kCompilerName).string(), (dir / awkward).string()}));
        // Agreeing to compile closes the window as Cancel, although Select was the button pressed.
        EXPECT_EQ(f->modalResult, platform::ModalResult::Cancel);
    }
    for (const fs::path& d : {dir, host, program}) fs::remove(d / kCompilerName);
    auto f = open();
    // The open above cleared programDir and the three compilers are gone, so the search ends in a
    // message. The Compile button asks nothing first: that message is the only one.
    f->prepare((dir / awkward).string(), "Quendra_Pro");
    run(*f, "click CompileButton");
    EXPECT_TRUE(ui->programs.empty());
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, "Unable to locate CompileProfile.exe");
    EXPECT_FALSE(f->closed());
}

TEST_F(Manager, ImportAsksBeforeReplacingAndKeepsTheOldFile) {
    const fs::path outside = test::PluginWorld::made(w.dir / "outside");
    write(outside / "new.icc", profile("Quendra_Pro", "canvas", "Newer"));
    write(outside / "new.LUT", "table");
    // The import starts the compiler by itself, so one must be there for the run to be recorded in
    // programs.
    write(dir / kCompilerName, "#!/bin/sh\n");

    // A new name: copied, listed, compiled.
    {
        auto f = open();
        // The file line supplies the choice for the file dialog that the click opens.
        run(*f, "file " + (outside / "new.icc").string() + "\nclick IntroduceButton");
        EXPECT_EQ(read(dir / "new.icc"), read(outside / "new.icc"));
        EXPECT_EQ(read(dir / "new.LUT"), "table");   // the compiled table comes along
        ASSERT_EQ(ui->programs.size(), 1u);
        EXPECT_EQ(ui->programs[0][1], (dir / "new.icc").string());
    }
    // The name exists: No changes nothing.
    write(dir / "new.icc", "old");
    // Three different contents, old, older and the new profile, show which file ended up where.
    // The refused import leaves them in place for the accepted one that follows.
    write(dir / "new.bak", "older");
    {
        auto f = open();
        run(*f, "file " + (outside / "new.icc").string() + "\nanswer No\nclick IntroduceButton");
        EXPECT_EQ(read(dir / "new.icc"), "old");
        EXPECT_EQ(read(dir / "new.bak"), "older");
        EXPECT_TRUE(ui->programs.empty());
        ASSERT_EQ(ui->messages.size(), 1u);
        EXPECT_EQ(ui->messages[0].text, "A Profile already exists with this name!\r" + (dir / "new.icc").string() +
                                            "\rDo you want to replace it?");
    }
    // Yes: the previous file becomes the .bak (the older one goes).
    {
        auto f = open();
        run(*f, "file " + (outside / "new.icc").string() + "\nanswer Yes\nclick IntroduceButton");
        EXPECT_EQ(read(dir / "new.icc"), read(outside / "new.icc"));
        // Only one generation is kept: old takes the .bak name, and older is lost.
        EXPECT_EQ(read(dir / "new.bak"), "old");
        EXPECT_EQ(ui->programs.size(), 1u);
    }
    // An unreadable file: a message, nothing under its name, no compile.
    {
        auto f = open();
        // No profile of this name is in the folder, so there is no question about replacing; the
        // single message reports the failed copy.
        run(*f, "file " + (outside / "missing.icc").string() + "\nclick IntroduceButton");
        EXPECT_FALSE(fs::exists(dir / "missing.icc"));
        EXPECT_TRUE(ui->programs.empty());
        EXPECT_EQ(ui->messages.size(), 1u);
        EXPECT_FALSE(f->closed());
    }
}

TEST_F(Manager, WebUpdateAndOpenFileStartXdgOpenWithOneArgument) {
    // The space and semicolon show that the path reaches xdg-open whole.
    write(dir / "a b;c.icc", profile("Quendra_Pro", "canvas", "A"));
    auto f = open();
    f->prepare((dir / "a b;c.icc").string(), "Quendra_Pro");
    // Both actions run in one script, so programs holds two entries in the order of the actions.
    run(*f, "click WebUpdateButton\nmenu Open File");
    EXPECT_EQ(ui->programs, (std::vector<std::vector<std::string>>{
                                {"xdg-open", "https://www.example.com/downloads/crvn_sign_in.htm"},
                                {"xdg-open", (dir / "a b;c.icc").string()}}));
    // The setting is read when the menu is used: the window is already open and still picks it up.
    // The stored text replaces the start of the address, and the page path is added after it.
    w.registry->writeString(plugin::kSettingsKey, kWebUpdateValue, "https://profiles.example.org/q");
    run(*f, "menu Web Update");
    EXPECT_EQ(ui->programs, (std::vector<std::vector<std::string>>{
                                {"xdg-open", "https://profiles.example.org/q/downloads/crvn_sign_in.htm"}}));
}

TEST_F(Manager, DamagedProfilesAndAnUnreadableFolderStillOpen) {
    // A compiled profile whose boundary is garbage, and a description of 255 characters with control characters.
    std::string odd = "Odd\x01\x1b" + std::string(250, 'd');
    // The boundary announces 7 entries but has one, which is not numeric, and the curve values are
    // not numbers either.
    write(dir / "bad.icc", profile("Quendra_Pro", "canvas", odd) + "[GBD]\nCOUNT=7\n0=not numbers\n[Curves]\nBlack=x,y\n"
                                   "[Lookup Tables]\nCIECAM97LUT=bad.LUT\n");
    // Five bytes stand where a table should be, so loading it cannot succeed.
    write(dir / "bad.LUT", "short");
    auto f = open();
    // One profile gives one node on each of the levels 0 to 5, which makes its leaf row 5.
    ASSERT_EQ(f->tree().size(), 6u);
    EXPECT_EQ(f->tree().back().text, odd);
    // Chosen by row number because the leaf's text contains control characters.
    run(*f, "select ProfileTree 5");
    EXPECT_EQ(f->selectedFile(), (dir / "bad.icc").string());
    // The box goes by the table file being there, not by whether its content can be used.
    EXPECT_TRUE((*f)["CompiledBox"].checked);
    EXPECT_EQ((*f)["GamutImage"].picture.width(), 150);
    EXPECT_EQ((*f)["CurvesImage"].picture.width(), 150);

    // A file passed as the folder gives an empty list instead of an exception out of the
    // constructor.
    Tfprofilemanager notAFolder(w.driver, dir / "bad.icc");
    EXPECT_EQ(notAFolder["StatusCount"].text, "Matching Profiles: 0 profiles found");
}

TEST_F(Manager, FlushDeletesOnlyCachedData) {
    const fs::path cache = test::PluginWorld::made(w.dir / "cache");
    // The endings vary in case because the match must ignore it. NotFound.PrvBMP gets no exception
    // and goes with the rest.
    for (const char* name : {"a.~fa", "b.PrvBmp", "c.prvbmp", "NotFound.PrvBMP"}) write(dir / name, "x");
    write(dir / "keep.icc", "x");
    write(dir / "keep.LUT", "x");
    write(cache / "~FR#0123ABCD.tmp", "x");
    write(cache / "other.tmp", "x");
    // Four files from the profile folder and the one ~FR# table from the cache. other.tmp shows
    // that the .tmp ending alone is not enough.
    EXPECT_EQ(flushCachedData(dir, cache), 5);
    std::vector<std::string> left;
    for (const auto& d : {dir, cache})
        for (const auto& e : fs::directory_iterator(d)) left.push_back(e.path().filename().string());
    // Directory order is not fixed. Sorting by character code puts capitals first, so keep.LUT
    // comes before keep.icc.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.LUT", "keep.icc", "other.tmp"}));
    // A missing folder and an empty cache path count as nothing to delete, not as errors.
    EXPECT_EQ(flushCachedData(w.dir / "nowhere", {}), 0);
}

TEST_F(Manager, Selector24MakesTheChosenCompiledProfileCurrent) {
    // Tables are copied along with the profiles, so Select has no reason to ask about compiling.
    // copy_file takes regular files, so the sample folder must not contain subfolders.
    for (const auto& e : fs::directory_iterator(sampleDir())) fs::copy_file(e.path(), dir / e.path().filename());
    *ui = ScriptUi(parseActions("click SelectButton"));
    // The window opens on the current profile, compiled: Select returns it.
    w.driver.settings.ProfileName.assign((dir / "Quendra_CMYK_HiRes.icc").string());
    ASSERT_EQ(boundary::chooseWindow(w.driver, 24), std::optional<bool>(true));
    EXPECT_EQ(w.driver.settings.ProfileName.view(), (dir / "Quendra_CMYK_HiRes.icc").string());
    // The settings were not given a resolution here; choosing the profile sets it from the
    // profile.
    EXPECT_EQ(w.driver.settings.XResolution, 300);

    *ui = ScriptUi(parseActions("click CancelButton"));
    // Cancel still gives a value, false, which keeps it apart from an empty result.
    EXPECT_EQ(boundary::chooseWindow(w.driver, 24), std::optional<bool>(false));
}

}  // namespace
}  // namespace quendra::profiles

namespace quendra::profiles {
namespace {

TEST(CompileProfileProgram, RebuildsTheTableAndLeavesOldFilesWhenItFails) {
    test::TempDir dir;
    // Must come before the next line, which asks for the temporary folder to build the cache path.
    test::ScopedEnv tmp("TMPDIR", dir.path().string());   // the cached tables it drops are this test's
    const fs::path cached = test::PluginWorld::made(separation::cacheFolder(platform::tempDir())) / "~FR#00000001.tmp";
    write(cached, "x");
    const fs::path icc = dir / "Quendra_CMYK_Draft.icc";
    // Only the profile is copied, so the folder starts without a table.
    fs::copy_file(sampleDir() / "Quendra_CMYK_Draft.icc", icc);
    // Without a table or its entry: the compile writes both.
    platform::IniFile ini = platform::IniFile::load(icc);
    // With the entry gone as well, the name checked below can only have been written by the
    // compile.
    ini.deleteKey("Lookup Tables", "CIECAM97LUT");
    ini.save();
    // Temporary files take the program's output and keep it out of the test log; they vanish when
    // closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(compileProfileProgram({icc.string()}, out, err), 0);
    EXPECT_TRUE(fs::exists(dir / "Quendra_CMYK_Draft.LUT"));
    EXPECT_EQ(platform::IniFile::load(icc).readString("Lookup Tables", "CIECAM97LUT", ""), "Quendra_CMYK_Draft.LUT");
    // Byte for byte the same as the build's table, so the compile must give the same result each
    // time. A change to its calculation needs the samples rebuilt too.
    EXPECT_EQ(read(dir / "Quendra_CMYK_Draft.LUT"), read(sampleDir() / "Quendra_CMYK_Draft.LUT"));
    EXPECT_FALSE(fs::exists(cached));

    // A model that cannot be opened: an error, the table and profile as they were.
    ini = platform::IniFile::load(icc);
    ini.writeString("Profile Info", "Printer_Model", (dir / "gone.icm").string());
    ini.save();
    // Read after the save, so the comparison below allows for the model entry just written and
    // catches only changes by the compile.
    const std::string profileBefore = read(icc);
    // Marker text stands in for the good table. Had the failed compile written the table again,
    // the content would differ.
    write(dir / "Quendra_CMYK_Draft.LUT", "old table");
    EXPECT_EQ(compileProfileProgram({icc.string()}, out, err), 1);
    EXPECT_EQ(read(dir / "Quendra_CMYK_Draft.LUT"), "old table");
    EXPECT_EQ(read(icc), profileBefore);
    EXPECT_EQ(compileProfileProgram({(dir / "missing.icc").string()}, out, err), 1);
    // The exit code separates the cases: 1 for a profile that fails to compile, 2 for a call
    // without one.
    EXPECT_EQ(compileProfileProgram({}, out, err), 2);
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace quendra::profiles
