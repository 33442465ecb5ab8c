// The Qt windows are a module beside the plug-in, mapped with the first window only: a
// command that opens none never loads Qt (nor CUPS, mapped with the first call to the
// print server), and a plug-in without its module still prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/cli_runner.h"
#include "support/test_support.h"

using namespace quendra;
namespace fs = std::filesystem;

namespace {

struct ModuleRun {
    test::TempDir dir;
    test::CliRun run;
    ModuleRun() {
        run.env = test::privateFolders(dir.path());
        run.env["QT_QPA_PLATFORM"] = "offscreen";
    }
    std::string file(const std::string& name, const std::string& text) {
        const auto p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
};

// quendra and the plug-in in a folder of their own, with what lies beside quendra (its
// profiles) but without the window module.
fs::path hostWithoutWindowModule(const fs::path& folder) {
    const fs::path cli(QUENDRA_CLI_PATH), plugin(QUENDRA_PLUGIN_PATH);
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(cli.parent_path()))
        if (entry.path().filename() != cli.filename() && entry.path().filename() != plugin.filename())
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    fs::copy_file(cli, folder / cli.filename());
    fs::copy_file(plugin, folder / plugin.filename());
    fs::permissions(folder / cli.filename(), fs::perms::owner_all);
    return folder;
}

}  // namespace

// The sanitizer builds map Qt with the plug-in (their leak checker cannot follow it
// loaded later); the module itself still comes with the first window.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kQtAtStart = true;
#else
constexpr bool kQtAtStart = false;
#endif

// Qt comes with the first window, and the CUPS library (with the thirty it needs) with
// the first call to the print server.
TEST(WindowModule, QtAndCupsAreMappedOnlyWhenTheirWorkBegins) {
    ModuleRun m;
    m.run.env["LD_DEBUG"] = "files";
    m.run.env["CUPS_SERVER"] = "127.0.0.1:9";   // nobody answers there
    const auto png = (m.dir / "shot.png").string();
    const struct {
        std::vector<std::string> args;
        int status;
        bool mapsQt, mapsCups;
    } cases[] = {
        {{"info"}, 0, false, false},
        {{"settings", "show", "--json"}, 0, false, false},
        {{"dialog", "black-generation", "--actions", m.file("accept.txt", "click AcceptButton\n"), "--screenshot", png},
         0, true, false},
        {{"printers"}, 1, false, true},
    };
    for (const auto& c : cases) {
        const auto r = test::runQuendra(c.args, m.run);
        const std::string& err = r.err;
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
        EXPECT_EQ(err.find("file=libQt6Widgets") != std::string::npos, c.mapsQt || kQtAtStart) << c.args[0];
        EXPECT_EQ(err.find("Quendra_Pro_Qt.so") != std::string::npos, c.mapsQt) << c.args[0];
        EXPECT_EQ(err.find("file=libcups.so") != std::string::npos, c.mapsCups) << c.args[0];
    }
}

TEST(WindowModule, WithoutItTheWindowsSaySoAndPrintingGoesOn) {
    ModuleRun m;
    const fs::path host = hostWithoutWindowModule(m.dir / "host");
    test::CliRun alone = m.run;
    alone.program = (host / "quendra").string();
    const std::string module = (host / "Quendra_Pro_Qt.so").string();

    // As without a display: the window closes with Cancel and says why.
    const auto window = test::runQuendra({"dialog", "black-generation"}, alone);
    EXPECT_EQ(window.status, 1) << window.err;
    EXPECT_NE(window.err.find("The black-generation editor cannot open: the window module " + module +
                              " cannot be loaded ("),
              std::string::npos)
        << window.err;

    const auto png = (m.dir / "shot.png").string();
    const auto shot = test::runQuendra(
        {"dialog", "black-generation", "--actions", m.file("accept.txt", "click AcceptButton\n"), "--screenshot", png},
        alone);
    EXPECT_EQ(shot.status, 1);
    EXPECT_NE(shot.err.find("Cannot write " + png + ": the window module " + module), std::string::npos) << shot.err;
    EXPECT_FALSE(fs::exists(png));

    // The same print file as the plug-in that has its windows, the progress on the terminal.
    const std::string demo = (test::sourceDir() / "data" / "demo.png").string();
    const auto a = (m.dir / "a.prn").string(), b = (m.dir / "b.prn").string();
    const auto withModule = test::runQuendra({"print", demo, "-o", a, "--yes"}, m.run);
    const auto without = test::runQuendra({"print", demo, "-o", b, "--yes"}, alone);
    ASSERT_EQ(withModule.status, 0) << withModule.err;
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.err.find("cannot open"), std::string::npos) << without.err;
    EXPECT_GT(fs::file_size(b), 0u);
    EXPECT_EQ(test::readFileText(a), test::readFileText(b));
}
