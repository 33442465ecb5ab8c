// quendra print, run as a user runs it: the picture goes through the plug-in into a
// print file, and quendra decode reads it back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "support/cli_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

using Result = quendra::test::CliResult;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number after a key of quendra decode --json ("Width": 2400), from position from on.
std::optional<double> jsonNumber(const std::string& json, const std::string& key, std::size_t from = 0) {
    const std::string tag = "\"" + key + "\": ";
    const std::size_t at = json.find(tag, from);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(json.c_str() + at + tag.size(), nullptr);
}

std::optional<long> jsonField(const std::string& json, const std::string& key) {
    const auto v = jsonNumber(json, key);
    if (!v) return std::nullopt;
    return static_cast<long>(*v);
}

// The coverage of one ink ("Ink": "M", "Percent": 12.72); -1 when the ink is not there.
double coverageOf(const std::string& json, const std::string& ink) {
    const std::size_t at = json.find("\"Ink\": \"" + ink + "\"");
    return at == std::string::npos ? -1.0 : jsonNumber(json, "Percent", at).value_or(-1.0);
}

std::string bytesOf(const fs::path& p) { return quendra::test::readFileText(p); }

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

// A binary PPM of one colour.
std::string ppm(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) s += {char(r), char(g), char(b)};
    return s;
}

// An uncompressed 8-bit CIELab TIFF of one colour (L* as 0 ... 255, a* and b* signed).
std::string labTiff(int w, int h, std::uint8_t l, std::int8_t a, std::int8_t b) {
    std::string s = "II*";
    s += '\0';
    auto u16 = [&](unsigned v) { s += {char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    const unsigned entries = 10, ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
    u32(ifd);
    u16(entries);
    auto tag = [&](unsigned id, unsigned type, unsigned count, unsigned value) { u16(id), u16(type), u32(count), u32(value); };
    tag(256, 4, 1, unsigned(w));
    tag(257, 4, 1, unsigned(h));
    tag(258, 3, 3, bits);
    tag(259, 3, 1, 1);
    tag(262, 3, 1, 8);  // CIELab
    tag(273, 4, 1, data);
    tag(277, 3, 1, 3);
    tag(278, 4, 1, unsigned(h));
    tag(279, 4, 1, unsigned(w * h * 3));
    tag(284, 3, 1, 1);
    u32(0);
    u16(8), u16(8), u16(8);
    for (int i = 0; i < w * h; ++i) s += {char(l), char(a), char(b)};
    return s;
}

class PrintCli : public quendra::test::CliTest {
protected:
    fs::path registryRoot = dir / "registry";
    const fs::path demo = quendra::test::sourceDir() / "data" / "demo.png";

    // The host program directory is the build's: its Profiles folder holds the sample profiles.
    PrintCli() { env["QUENDRA_HOME"] = fs::path(QUENDRA_CLI_PATH).parent_path().string(); }

    // Runs quendra; with interruptAt, sends one Ctrl+C once standard error (a terminal then,
    // where the status line is drawn as the job goes) shows that text.
    Result run(std::vector<std::string> args, const std::string& interruptAt = "") {
        quendra::test::CliRun how;
        how.interruptAt = interruptAt;
        how.terminal = !interruptAt.empty();
        return CliTest::run(std::move(args), how);
    }

    std::string decodeJson(const fs::path& file) {
        const Result r = run({"decode", file.string(), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    std::optional<std::vector<std::uint8_t>> storedSettings() {
        return quendra::platform::Registry(registryRoot).readBinary("\\software\\Corvane", "Quendra_Pro");
    }
};

TEST_F(PrintCli, TheDemoPrintsWithTheSampleProfileAndASecondRunTakesTheCachedTables) {
    const fs::path out = dir / "demo.prn";
    const Result first = run({"print", demo.string(), "--profile", "Quendra_CMYK_Normal", "-o", out.string(), "--yes"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(contains(first.err, "Building Lookup Tables")) << first.err;
    EXPECT_FALSE(contains(first.err, "No Profile selected")) << first.err;
    EXPECT_TRUE(contains(first.out, "2400 x 1600 printer pixels")) << first.out;

    // 1200 x 800 pixels at 150 dpi print 8 x 5.33 inches at 300 dpi, on four planes.
    const std::string json = decodeJson(out);
    EXPECT_EQ(jsonField(json, "Width"), 2400);
    EXPECT_EQ(jsonField(json, "Height"), 1600);
    EXPECT_EQ(jsonField(json, "Rows"), 1600);
    EXPECT_EQ(jsonField(json, "Planes"), 4);
    EXPECT_EQ(jsonField(json, "XResolution"), 300);
    const fs::path cache = dir / "tmp" / "Corvane";
    ASSERT_TRUE(fs::is_directory(cache));
    EXPECT_FALSE(fs::is_empty(cache));

    // The same job again: the tables come from the cache, the print file is the same.
    const fs::path again = dir / "again.prn";
    const Result second = run({"print", demo.string(), "--profile", "Quendra_CMYK_Normal", "-o", again.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(contains(second.err, "Building Lookup Tables")) << second.err;
    EXPECT_EQ(bytesOf(out), bytesOf(again));
}

TEST_F(PrintCli, OptionsChangeThisJobOnlyAndTheStoredSettingsStay) {
    // The first start stores the defaults.
    ASSERT_EQ(run({"info"}).status, 0);
    const auto before = storedSettings();
    ASSERT_TRUE(before);
    const std::string picture = (dir / "grey.ppm").string();
    writeBytes(picture, ppm(120, 60, 128, 128, 128));

    struct Case {
        std::vector<std::string> options;
        long width, height, xRes, planes, passes;
    };
    // Without a resolution of its own a picture prints one pixel per printer dot.
    const Case cases[] = {
        {{}, 120, 60, 300, 4, 4},
        {{"--width", "25.4"}, 300, 150, 300, 4, 4},
        {{"--dpi", "150", "--width", "50.8"}, 300, 150, 150, 4, 4},
        {{"--dpi", "300x150"}, 120, 30, 300, 4, 4},
        {{"--ink-set", "1", "--passes", "2"}, 120, 60, 300, 6, 2},
        {{"--profile", "Quendra_CMYK_Draft", "--dither", "1", "--noise", "0", "--no-gma", "--intent", "1"},
         120, 60, 150, 4, 2},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& o : c.options) name += o + " ";
        SCOPED_TRACE(name);
        const fs::path out = dir / "job.prn";
        std::vector<std::string> args{"print", picture, "-o", out.string(), "--yes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string json = decodeJson(out);
        EXPECT_EQ(jsonField(json, "Width"), c.width) << json;
        EXPECT_EQ(jsonField(json, "Height"), c.height) << json;
        EXPECT_EQ(jsonField(json, "XResolution"), c.xRes) << json;
        EXPECT_EQ(jsonField(json, "Planes"), c.planes) << json;
        EXPECT_EQ(jsonField(json, "Passes"), c.passes) << json;
        EXPECT_EQ(storedSettings(), before);
    }

    // Screening options reach the planes.
    const fs::path diffused = dir / "diffused.prn", dithered = dir / "dithered.prn";
    ASSERT_EQ(run({"print", picture, "-o", diffused.string()}).status, 0);
    ASSERT_EQ(run({"print", picture, "-o", dithered.string(), "--dither", "1"}).status, 0);
    EXPECT_NE(bytesOf(diffused), bytesOf(dithered));

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--dpi", "300x"}, {"--dpi", "0"}, {"--dither", "6"}, {"--passes", "7"}, {"--profile", "NoSuchProfile"}}) {
        std::vector<std::string> args{"print", picture, "-o", (dir / "bad.prn").string()};
        args.insert(args.end(), bad.begin(), bad.end());
        const Result r = run(args);
        EXPECT_NE(r.status, 0) << bad[0] << " " << bad[1];
        EXPECT_FALSE(fs::exists(dir / "bad.prn")) << bad[0];
    }
}

TEST_F(PrintCli, ACieLabTiffPrintsInLabMode) {
    // L* 100 is paper white in L*a*b*, a pink (255, 128, 128) if taken for RGB.
    const fs::path white = dir / "white.tif", out = dir / "lab.prn";
    writeBytes(white, labTiff(40, 20, 255, 0, 0));
    const Result r = run({"print", white.string(), "--profile", "Quendra_CMYK_Normal", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "L*a*b*")) << r.out;
    const std::string json = decodeJson(out);
    EXPECT_EQ(jsonField(json, "Width"), 40);
    for (const char* ink : {"K", "C", "M", "Y"}) EXPECT_LT(coverageOf(json, ink), 1.0) << ink << json;

    // The same bytes as RGB are a pink, and an RGB yellow takes yellow ink, no magenta.
    const auto coverage = [&](const fs::path& file, const std::string& ink) { return coverageOf(decodeJson(file), ink); };
    const fs::path pink = dir / "pink.ppm", yellow = dir / "yellow.ppm", out2 = dir / "rgb.prn";
    writeBytes(pink, ppm(40, 20, 255, 128, 128));
    ASSERT_EQ(run({"print", pink.string(), "--profile", "Quendra_CMYK_Normal", "-o", out2.string()}).status, 0);
    EXPECT_GT(coverage(out2, "M"), 5.0);
    writeBytes(yellow, ppm(37, 20, 255, 255, 0));
    ASSERT_EQ(run({"print", yellow.string(), "--profile", "Quendra_CMYK_Normal", "-o", out2.string(), "--yes"}).status, 0);
    EXPECT_GT(coverage(out2, "Y"), 50.0);
    EXPECT_LT(coverage(out2, "M"), 5.0);  // blue, the bytes in the wrong order, takes cyan and magenta
}

TEST_F(PrintCli, ASpotColourListPrintsItsColoursAndOnlyThose) {
    // A red of L* 50 beyond the printer's gamut, printed through the gamut mapping, then as
    // a spot colour of a colour chart's list (colorimetrically); a list naming another
    // colour changes nothing.
    const fs::path red = dir / "red.tif";
    writeBytes(red, labTiff(40, 20, 128, 120, 0));
    const auto print = [&](const std::string& name, const std::string& list) {
        std::vector<std::string> args{"print", red.string(), "--profile", "Quendra_CMYK_Normal", "-o",
                                      (dir / name).string()};
        if (!list.empty()) {
            writeBytes(dir / (name + ".ini"), "[ColorChart Info]\r\nChartName=x\r\n[Colors]\r\n" + list);
            args.insert(args.end(), {"--spots", (dir / (name + ".ini")).string()});
        }
        return run(args);
    };
    ASSERT_EQ(print("plain.prn", "").status, 0);
    const Result spot = print("spot.prn", "A1=50.2,120,0\r\nnot a colour\r\n");
    ASSERT_EQ(spot.status, 0) << spot.err;
    EXPECT_TRUE(contains(spot.err, "skipped")) << spot.err;
    ASSERT_EQ(print("other.prn", "A1=90,0,0\r\n").status, 0);
    EXPECT_NE(bytesOf(dir / "spot.prn"), bytesOf(dir / "plain.prn"));
    EXPECT_EQ(bytesOf(dir / "other.prn"), bytesOf(dir / "plain.prn"));

    const Result empty = print("empty.prn", "nothing here\r\n");
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(contains(empty.err, "holds no colours")) << empty.err;
    EXPECT_FALSE(fs::exists(dir / "empty.prn"));
}

TEST_F(PrintCli, PicturesThatCannotBeReadAreAClearErrorAndLeaveTheOldFile) {
    const fs::path out = dir / "kept.prn";
    writeBytes(out, "an earlier print file");
    std::string cut = ppm(200, 100, 10, 20, 30);
    cut.resize(cut.size() / 2);
    const std::string png = bytesOf(demo);
    struct Case {
        const char* name;
        std::string bytes;  // empty: no file at all
    };
    const Case cases[] = {
        {"missing", ""},
        {"text", "just some text\n"},
        {"png header only", png.substr(0, 60)},
        {"ppm cut in the middle", cut},  // fails after the job has started
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path picture = dir / "picture";
        fs::remove(picture);
        if (!c.bytes.empty()) writeBytes(picture, c.bytes);
        const Result r = run({"print", picture.string(), "-o", out.string(), "--yes"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "cannot read the picture")) << r.err;
        EXPECT_EQ(bytesOf(out), "an earlier print file");
    }
    // Nothing else is left beside the print file.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().front() == '.') left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(PrintCli, AnExistingPrintFileIsReplacedOnlyWhenConfirmed) {
    const fs::path out = dir / "old.prn";
    writeBytes(out, "old");
    const Result kept = run({"print", demo.string(), "-o", out.string()});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(contains(kept.err, "--yes")) << kept.err;
    EXPECT_EQ(bytesOf(out), "old");
    EXPECT_EQ(run({"print", demo.string(), "-o", out.string(), "--yes"}).status, 0);
    EXPECT_EQ(jsonField(decodeJson(out), "Rows"), 1600);
}

TEST_F(PrintCli, CtrlCAsksAbortAndTheDocumentEndsWithItsTrailer) {
    // A long print: 1.2 m wide from a small picture.
    const fs::path picture = dir / "ramp.ppm", out = dir / "aborted.prn";
    writeBytes(picture, ppm(200, 150, 200, 100, 50));
    const Result r = run({"print", picture.string(), "-o", out.string(), "--width", "1200", "--yes"}, "Printing...");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Abort Printing?")) << r.err;
    EXPECT_TRUE(contains(r.out, "Aborted after row")) << r.out;
    // The file is a whole document (decode checks the trailer), of fewer rows than the job.
    const std::string json = decodeJson(out);
    const auto rows = jsonField(json, "Rows"), height = jsonField(json, "Height");
    ASSERT_TRUE(rows && height) << json;
    EXPECT_GT(*rows, 0);
    EXPECT_LT(*rows, *height);
}

// The same job through a queue of a private CUPS server arrives byte for byte.
TEST_F(PrintCli, ThroughACupsQueueTheFileArrivesUnchanged) {
    if (system("command -v cupsd >/dev/null 2>&1") != 0) GTEST_SKIP() << "cupsd is not installed";
    const fs::path cups = dir / "cups";
    const std::string script = (quendra::test::sourceDir() / "scripts" / "cups-test-server.sh").string();
    ASSERT_EQ(system((script + " start " + cups.string() + " >/dev/null").c_str()), 0);
    struct Stop {
        std::string command;
        ~Stop() { [[maybe_unused]] const int ignored = system(command.c_str()); }
    } stop{script + " stop " + cups.string() + " >/dev/null"};
    env["CUPS_SERVER"] = (cups / "cups.sock").string();

    const fs::path out = dir / "queued.prn";
    const Result r = run({"print", demo.string(), "-o", out.string(), "--printer", "QuendraCli"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Sent queued.prn")) << r.out;
    const fs::path arrived = cups / "out" / "QuendraCli.prn";
    const std::string sent = bytesOf(out);
    std::string got;
    for (int i = 0; i < 200 && got.size() < sent.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fs::exists(arrived)) got = bytesOf(arrived);
    }
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);

    // Straight to the queue, without a file of its own, the same bytes.
    const Result direct = run({"print", demo.string(), "--printer", "QuendraRaw"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    const fs::path raw = cups / "out" / "QuendraRaw.prn";
    got.clear();
    for (int i = 0; i < 200 && got.size() < sent.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fs::exists(raw)) got = bytesOf(raw);
    }
    EXPECT_TRUE(got == sent);
}

}  // namespace
