// Loads the built Quendra_Pro.drv with dlopen, exactly as a host does, and checks
// the contracts a host relies on. The plug-in keeps process-wide state, so the
// library is loaded once with its folders pointing at a private place; the first
// start is recorded before any test runs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "output/print_file_decoder.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "quendra/plugin.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The host's view of the exports: names and types straight from the public header.
struct Exports {
    void* lib = nullptr;
// The type of each pointer is taken from the public header, so a changed signature there reaches
// every call in these tests. The leading :: is needed because the member has the same name as the
// function.
#define QUENDRA_EXPORT(name) decltype(&::name) name = nullptr;
// One list serves two uses: here it declares the pointers, and in HostEnvironment it looks them
// up. An export added to the list is therefore also checked for presence.
#define QUENDRA_EXPORTS(X)                                                                                       \
    X(Query_Printer) X(Initialize_Plugin) X(Plugin_Load_Profile) X(Plugin_Free_Profile) X(Set_Plugin_Preview)    \
    X(Finalize_Plugin) X(Set_Plugin_Data) X(Get_Plugin_Data) X(Choose_Plugin_Data) X(Set_Plugin_Datatype)        \
    X(Get_Plugin_Datatype) X(Get_GMA_Data) X(Get_GMA_Desc) X(Get_Plugin_Settings) X(Plugin_Rip_BMP)              \
    X(Prepare_PrintJob) X(Finalize_PrintJob) X(Insert_SpotColor) X(Force_InkColor) X(Plugin_SpoolPrintJob)       \
    X(Plugin_OpenPrinter) X(Plugin_StartDoc) X(Plugin_StartPage) X(Plugin_StartCut) X(Plugin_EndCut)             \
    X(Plugin_EndPage) X(Plugin_EndDoc) X(Plugin_ClosePrinter) X(Plugin_PrintRow) X(Plugin_PrintVector)           \
    X(Plugin_Status) X(Plugin_CustomEvent)
#define QUENDRA_BITMAP_API(X)                                                                                    \
    X(Quendra_Bitmap_Create) X(Quendra_Bitmap_Width) X(Quendra_Bitmap_Height) X(Quendra_Bitmap_BitsPerPixel)     \
    X(Quendra_Bitmap_ScanLine) X(Quendra_Bitmap_Free)
    QUENDRA_EXPORTS(QUENDRA_EXPORT)
    QUENDRA_BITMAP_API(QUENDRA_EXPORT)
#undef QUENDRA_EXPORT
};

struct Host {
    quendra::test::TempDir dir;
    Exports x;
    // Collected instead of stopping at the first, so that one run names every export that is
    // absent.
    std::vector<std::string> missing;
    // Taken right after the first Initialize_Plugin.
    std::vector<std::uint8_t> zerosBefore, recordAfterStart;
    // Empty when the registry holds no such value, which keeps "nothing stored" apart from "stored
    // but different".
    std::optional<std::vector<std::uint8_t>> storedAfterStart;
    PrinterInfo infoBeforeStart{};
};

// Shared by all tests, because the plug-in's state belongs to the process. Set by the environment
// below and null again after its TearDown.
Host* host = nullptr;

// Loads the library once, around all tests. The order in SetUp is fixed: folders first, then
// dlopen, then the lookups, then the snapshots on either side of Initialize_Plugin.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        host = new Host;
        for (const char* sub : {"home", "windows", "tmp"}) fs::create_directories(host->dir / sub);
        // Set before dlopen, so that even code running while the library loads sees the private
        // folders and not the user's own.
        setenv("QUENDRA_HOME", (host->dir / "home").c_str(), 1);
        setenv("QUENDRA_WINDIR", (host->dir / "windows").c_str(), 1);
        setenv("QUENDRA_REGISTRY", (host->dir / "registry").c_str(), 1);
        setenv("TMPDIR", (host->dir / "tmp").c_str(), 1);
        // This host has no windows: the status lines stay on the terminal (the Qt windows
        // of a job through the exports are tests/qt's).
        setenv("QUENDRA_UI", "terminal", 1);

        // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
        // keeps the plug-in's symbols from serving libraries loaded afterwards.
        host->x.lib = dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(host->x.lib, nullptr) << dlerror();
// An absent name is only noted, and its pointer stays null. SetUp then returns before calling
// anything, and the fixture reports the list.
#define QUENDRA_RESOLVE(name)                                                                  \
    host->x.name = reinterpret_cast<decltype(host->x.name)>(dlsym(host->x.lib, #name));       \
    if (!host->x.name) host->missing.push_back(#name);
        QUENDRA_EXPORTS(QUENDRA_RESOLVE)
        QUENDRA_BITMAP_API(QUENDRA_RESOLVE)
#undef QUENDRA_RESOLVE
        if (!host->missing.empty()) return;

        auto& x = host->x;
        // Filled with a non-zero pattern, so the zeros found later must have been written by
        // Get_Plugin_Data.
        host->zerosBefore.resize(2248, 0xEE);
        x.Get_Plugin_Data(host->zerosBefore.data());
        x.Query_Printer(&host->infoBeforeStart);
        // The first start can be observed only once per process, so the state before it had to be
        // taken above and the state after it is taken right below.
        x.Initialize_Plugin();
        host->recordAfterStart.resize(2248);
        x.Get_Plugin_Data(host->recordAfterStart.data());
        // Read straight from the registry folder and not through an export, so it shows what was
        // really stored.
        host->storedAfterStart = quendra::platform::Registry(host->dir / "registry")
                                     .readBinary("\\software\\Corvane", "Quendra_Pro");
    }
    void TearDown() override {
        // Finalize_Plugin is called only if every export was found, since otherwise
        // Initialize_Plugin never ran and the pointer itself may be null. It has to come before
        // dlclose, which makes all the pointers invalid.
        if (host->x.lib && host->missing.empty()) host->x.Finalize_Plugin();
        if (host->x.lib) dlclose(host->x.lib);
        delete host;
        host = nullptr;
    }
};

// Runs during static initialisation, before main starts the tests. GoogleTest takes ownership of
// the environment and deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

class PluginHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host && host->x.lib);
        std::string names;
        for (const auto& n : host->missing) names += n + " ";
        ASSERT_TRUE(host->missing.empty()) << "missing exports: " << names;
        // This resets the settings record only; other state in the plug-in, such as a job, carries
        // over, so a test that prepares a job also finalizes it.
        x.Set_Plugin_Data(host->recordAfterStart.data(), 2248);  // every test starts on the defaults
    }
    Exports& x = host->x;

    std::vector<std::uint8_t> record() {
        std::vector<std::uint8_t> r(2248);
        EXPECT_EQ(x.Get_Plugin_Data(r.data()), 2248);
        return r;
    }
    // Builds the strings the exports take: one length byte, then the characters without a
    // terminator. The text must not exceed 255 characters, or the length byte would wrap.
    static std::vector<std::uint8_t> shortString(std::string_view s) {
        std::vector<std::uint8_t> b(1 + s.size());
        b[0] = static_cast<std::uint8_t>(s.size());
        std::memcpy(b.data() + 1, s.data(), s.size());
        return b;
    }
    // 256 bytes hold the length byte and the longest string. Because of the fill, a call that
    // writes nothing comes back as 238 odd characters (0xEE) and cannot pass for the empty string
    // that some kinds are expected to give.
    std::string get(std::int32_t kind) {
        std::uint8_t v[256];
        std::memset(v, 0xEE, sizeof v);
        x.Get_Plugin_Datatype(kind, v);
        return std::string(reinterpret_cast<const char*>(v + 1), v[0]);
    }
    // The temporary vector lives until the end of the full expression, so its pointer is valid for
    // the whole call.
    bool set(std::int32_t kind, std::string_view value) { return x.Set_Plugin_Datatype(kind, shortString(value).data()) == 1; }
};

// Works on the snapshots from HostEnvironment alone, so its result does not depend on which tests
// ran before it.
TEST_F(PluginHost, TheLoadedRecordIsAllZerosAndTheFirstStartStoresTheDefaults) {
    EXPECT_EQ(host->zerosBefore, std::vector<std::uint8_t>(2248, 0));
    EXPECT_EQ(host->infoBeforeStart.MediaWidth, 0.0) << "custom page of 0 x 0 before Initialize_Plugin";
    EXPECT_EQ(host->infoBeforeStart.MediaLength, 0.0);

    ASSERT_TRUE(host->storedAfterStart);
    EXPECT_EQ(*host->storedAfterStart, host->recordAfterStart);
    const auto& r = host->recordAfterStart;
    // The values are copied out by byte offset, which checks the binary layout a host sees without
    // relying on the struct, and avoids unaligned reads.
    std::int32_t size, xres, printer;
    float width;
    std::memcpy(&size, &r[0], 4);
    std::memcpy(&xres, &r[1960], 4);
    std::memcpy(&printer, &r[1980], 4);
    std::memcpy(&width, &r[2240], 4);
    EXPECT_EQ(size, 2248);
    EXPECT_EQ(std::memcmp(&r[4], "\x0bQuendra_Pro", 12), 0);
    EXPECT_EQ(r[32], 1);
    EXPECT_EQ(xres, 300);
    EXPECT_EQ(printer, -1);
    EXPECT_EQ(width, 1500.0f);

    const auto log = quendra::platform::IniFile::load(host->dir / "windows" / "CORVANELOG.INI");
    // The address is published as hexadecimal text. dladdr finds the module that contains it, and
    // comparing base addresses with that of Initialize_Plugin shows that it is the same library.
    const std::string address = log.readString("ADDRESS", "@GMA_LOAD_PROFILE", "");
    ASSERT_GE(address.size(), 8u);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(std::stoull(address, nullptr, 16)), &info), 0)
        << "the published address lies in no loaded module";
    EXPECT_EQ(info.dli_fbase, [&] {
        Dl_info own{};
        dladdr(reinterpret_cast<void*>(x.Initialize_Plugin), &own);
        return own.dli_fbase;
    }()) << "the published address is not inside the plug-in";
}

TEST_F(PluginHost, SetPluginDataChecksTheSignatureByteForByte) {
    auto valid = record();
    // Little-endian: 0x58 + 0x02 * 256 = 88 + 512 = 600.
    valid[1964] = 0x58;  // YResolution 600
    valid[1965] = 0x02;
    auto lower = valid;
    // Offset 5 is the first character of the signature: four bytes of record size and the length
    // byte at offset 4 come before it.
    std::copy_n("quendra_pro", 11, lower.begin() + 5);
    auto shorter = valid;
    shorter[4] = 10;

    const auto before = record();
    x.Set_Plugin_Data(lower.data(), 2248);
    EXPECT_EQ(record(), before);
    x.Set_Plugin_Data(shorter.data(), 2248);
    EXPECT_EQ(record(), before);
    x.Set_Plugin_Data(nullptr, 2248);
    x.Set_Plugin_Data(valid.data(), 0);
    x.Set_Plugin_Data(valid.data(), -1);
    std::vector<std::uint8_t> big(4096);
    std::memcpy(big.data(), valid.data(), 2248);
    x.Set_Plugin_Data(big.data(), 2249);
    EXPECT_EQ(record(), before);

    // The record differs from the stored one only at offsets 1964 and 1965. The first 100 bytes
    // are equal in both, so taking them changes nothing, and the full size below brings the new
    // resolution in.
    x.Set_Plugin_Data(valid.data(), 100);
    EXPECT_EQ(record(), before) << "only the first 100 bytes are taken";
    x.Set_Plugin_Data(valid.data(), 2248);
    EXPECT_EQ(record(), valid);
    EXPECT_EQ(x.Get_Plugin_Data(nullptr), 2248);
}

TEST_F(PluginHost, DataKinds) {
    EXPECT_FALSE(set(17, "abc"));
    EXPECT_EQ(get(17), "300");
    EXPECT_TRUE(set(17, "720"));
    EXPECT_EQ(get(17), "720");
    EXPECT_TRUE(set(19, "812.6"));
    EXPECT_EQ(get(19), "813");
    EXPECT_TRUE(set(15, "2"));
    EXPECT_EQ(get(15), "2");
    EXPECT_TRUE(set(14, "/tmp/out.prn"));
    EXPECT_EQ(get(14), "/tmp/out.prn");
    EXPECT_TRUE(set(21, "1"));
    EXPECT_EQ(get(21), "");
    EXPECT_TRUE(set(23, "4242"));
    EXPECT_EQ(get(23), "");
    EXPECT_TRUE(set(77, "x"));
    EXPECT_EQ(get(77), "");
    // A null string is accepted and clears the profile name; a null result buffer, as two lines
    // below, must simply be tolerated.
    EXPECT_EQ(x.Set_Plugin_Datatype(10, nullptr), 1) << "nil is the empty string";
    EXPECT_EQ(get(10), "");
    x.Get_Plugin_Datatype(10, nullptr);

    std::int32_t intent;
    const auto r = record();
    // Kind 21 reads back as empty, so its effect is looked up in the record, 44 bytes into the
    // block at offset 336. It is read after the profile name was cleared, which must not reset it.
    std::memcpy(&intent, &r[336 + 44], 4);
    EXPECT_EQ(intent, 1);
}

TEST_F(PluginHost, PrinterDescriptionFollowsRollOrSheet) {
    PrinterInfo info;
    x.Query_Printer(&info);
    EXPECT_EQ(info.MediaWidth, 1045.0);
    EXPECT_EQ(info.MediaLength, 0.0);

    auto sheet = record();
    // One byte turns the default roll record into a sheet; the page size then follows kinds 19 and
    // 20, with 700.2 already rounded to 700 when it was set.
    sheet[32] = 0;  // RollMedia
    x.Set_Plugin_Data(sheet.data(), 2248);
    EXPECT_TRUE(set(19, "1500"));
    EXPECT_TRUE(set(20, "700.2"));
    x.Query_Printer(&info);
    EXPECT_EQ(info.MediaWidth, 1500.0);
    EXPECT_EQ(info.MediaLength, 700.0);
    EXPECT_EQ(std::memcmp(info.Model, "\x0bQuendra Pro", 12), 0);
    EXPECT_EQ(info.SettingsSize, 2248);
    x.Query_Printer(nullptr);
}

TEST_F(PluginHost, SmallExportsKeepTheirContracts) {
    // One byte more than the call may write: the length byte and 19 characters fill offsets 0 to
    // 19, and offset 20 keeps the fill pattern as a guard.
    std::uint8_t desc[21];
    std::memset(desc, 0xEE, sizeof desc);
    x.Get_GMA_Desc(7, desc);
    EXPECT_EQ(desc[0], 19);
    EXPECT_EQ(std::memcmp(desc + 1, "Not implimented yet", 19), 0);
    EXPECT_EQ(desc[20], 0xEE) << "20 bytes and no more";
    x.Get_GMA_Desc(0, nullptr);

    const auto before = record();
    EXPECT_EQ(x.Force_InkColor(1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(x.Plugin_CustomEvent(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(x.Choose_Plugin_Data(2), 0);
    EXPECT_EQ(x.Choose_Plugin_Data(-7), 0);
    // Selector 25 does act and so returns 1, but on the default record it ends in the same bytes
    // as before.
    EXPECT_EQ(x.Choose_Plugin_Data(25), 1);
    EXPECT_EQ(record(), before);

    RenderSettings job;
    std::memset(&job, 0xEE, sizeof job);
    x.Get_Plugin_Settings(&job);
    EXPECT_EQ(job.Status, 0);
    EXPECT_EQ(job.XResolution, 300);
    EXPECT_EQ(job.Channels, 4);
    EXPECT_EQ(job.BitsPerPixel, 1);
    EXPECT_EQ(job.PageTotal, 1);
    EXPECT_EQ(job.PrinterIndex, -1);
    EXPECT_EQ(x.Plugin_Status(), job.Status);
    x.Get_Plugin_Settings(nullptr);
}

// Source row s of the job below: full black on the left 20 of 40 pixels of the even rows.
struct HostRows {
    // r0 carries the picture. r3 is 1 for every pixel, like the fourth byte of each bitmap pixel
    // in the Plugin_Rip_BMP part of the job test.
    std::vector<std::uint8_t> r0, r1, r2, r3;
    explicit HostRows(int s) : r0(40, 0), r1(40, 0), r2(40, 0), r3(40, 1) {
        if (s % 2 == 0) std::fill(r0.begin(), r0.begin() + 20, 255);
    }
};

// Counts the non-zero levels over all rows and planes, so a pixel printed in two planes counts
// twice. The size of the decoded raster comes back through rows and width.
std::size_t dotsOf(const std::string& bytes, int& rows, int& width) {
    const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    const auto layout = quendra::output::parsePrintFile(file);
    quendra::output::PrintFileRows decoded(layout, file);
    rows = layout.rowCount;
    width = layout.raster.width;
    std::size_t dots = 0;
    for (int y = 0; y < layout.rowCount; ++y)
        for (int p = 0; p < layout.planeCount; ++p)
            for (auto v : decoded.levels(y, p)) dots += v != 0;
    return dots;
}

TEST_F(PluginHost, AJobThroughTheExportsWritesItsPrintFile) {
    const fs::path out = host->dir / "job.prn";
    ASSERT_TRUE(set(14, out.string()));
    RenderSettings job{};
    x.Get_Plugin_Settings(&job);
    EXPECT_EQ(job.Channels, 4);
    EXPECT_EQ(job.BitsPerPixel, 1);
    EXPECT_EQ(job.XResolution, 300);

    const auto title = shortString("Export job"), doc = shortString("Export document");
    // 40 x 10 source pixels become 120 x 30 printer pixels. The calls from here to
    // Finalize_PrintJob follow the order a host keeps: printer, document and page are opened in
    // turn and closed in reverse.
    ASSERT_EQ(x.Prepare_PrintJob(40, 10, 120, 30, 5, title.data()), 0);
    x.Insert_SpotColor(1, 2, 3, 4, 50, 0, 0);   // colour mode 5 has no tables: nothing happens
    ASSERT_EQ(x.Plugin_OpenPrinter(), 0);
    EXPECT_EQ(x.Plugin_StartDoc(doc.data()), 0);
    EXPECT_EQ(x.Plugin_StartPage(1), 0);
    int previous = -1;
    std::unique_ptr<HostRows> rows;
    for (int r = 0; r < 30; ++r) {
        // Spreads the 10 source rows over 30 printer rows so that both ends meet: row 0 gives 0,
        // row 3 gives 27 div 29 = 0, row 4 gives 36 div 29 = 1 and row 29 gives 9.
        const int s = 9 * r / 29;
        // Each new source row is first passed once with row number -1, and only then do the calls
        // with real printer rows follow. A source row that repeats is not passed with -1 again.
        if (s != previous) {
            rows = std::make_unique<HostRows>(s);
            EXPECT_EQ(x.Plugin_PrintRow(rows->r0.data(), rows->r1.data(), rows->r2.data(), rows->r3.data(), 40, 120, -1), 0);
            previous = s;
        }
        EXPECT_EQ(x.Plugin_PrintRow(rows->r0.data(), rows->r1.data(), rows->r2.data(), rows->r3.data(), 40, 120, r), 0);
        EXPECT_EQ(x.Plugin_Status(), 0);
    }
    EXPECT_EQ(x.Plugin_EndPage(), 0);
    EXPECT_EQ(x.Plugin_EndDoc(), 0);
    x.Plugin_ClosePrinter();
    // The status changes from 0 to 1 once the printer is closed, which tells the host that the job
    // is done.
    EXPECT_EQ(x.Plugin_Status(), 1);
    x.Finalize_PrintJob();

    int height = 0, width = 0;
    const std::size_t dots = dotsOf(quendra::test::readFileText(out), height, width);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(width, 120);
    // Rows 0 ... 29 show source rows 9 r div 29; the even ones have 62 black printer pixels.
    int evenRows = 0;
    // Source rows 0, 2, 4, 6 and 8 appear 4, 3, 4, 3 and 3 times, so 17 rows are expected to hold
    // dots. The 62 fits the same rule across: 39 x div 119 stays below 20 for x = 0 to 61. In all
    // 17 * 62 = 1054 dots.
    for (int r = 0; r < 30; ++r) evenRows += (9 * r / 29) % 2 == 0;
    EXPECT_EQ(dots, static_cast<std::size_t>(evenRows) * 62);

    // The same through Plugin_Rip_BMP: a 16 x 8 bitmap at 100 dpi becomes 48 x 24.
    fs::remove(out);
    // The first job's file is gone by now, so the dots counted below can only come from this
    // second job.
    Quendra_BitmapHandle bmp = x.Quendra_Bitmap_Create(16, 8, 32);
    ASSERT_NE(bmp, nullptr);
    for (int y = 0; y < 8; ++y) {
        std::uint8_t* line = x.Quendra_Bitmap_ScanLine(bmp, y);
        // Only the first byte of a pixel is full, so every printer pixel gets one dot in one
        // plane: 48 * 24 = 1152.
        for (int i = 0; i < 16; ++i) line[4 * i] = 255, line[4 * i + 3] = 1;
    }
    const Quendra_Point resolution{100, 100};
    EXPECT_EQ(x.Plugin_Rip_BMP(bmp, 5, &resolution, 1, title.data(), doc.data()), 0);
    EXPECT_EQ(dotsOf(quendra::test::readFileText(out), height, width), 48u * 24u);
    EXPECT_EQ(height, 24);
    // The job neither frees nor takes over the handle, so the host still has to free it itself.
    EXPECT_NE(x.Quendra_Bitmap_ScanLine(bmp, 7), nullptr) << "the bitmap stays the host's";
    x.Quendra_Bitmap_Free(bmp);
}

TEST_F(PluginHost, JobExportsSurviveCallsOutOfOrderAndBadSizes) {
    const auto title = shortString("bad");
    const std::uint8_t row[8] = {255, 255, 255, 255, 255, 255, 255, 255}, tag[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // Before any job.
    EXPECT_EQ(x.Plugin_PrintRow(row, row, row, row, 4, 4, -1), 1);
    EXPECT_EQ(x.Plugin_PrintRow(row, row, row, row, 4, 4, 0), 1);
    EXPECT_EQ(x.Plugin_StartDoc(title.data()), 1);
    // A zero or negative source or output size is refused and leaves no job behind. The calls that
    // follow must then fail or do nothing; for those without an expectation it is enough that they
    // return.
    for (auto [sw, sh, ow, oh] : {std::tuple{0, 10, 10, 10}, {10, 0, 10, 10}, {-1, -1, -1, -1}, {10, 10, 0, 10}}) {
        SCOPED_TRACE(std::to_string(sw) + " " + std::to_string(sh) + " " + std::to_string(ow) + " " + std::to_string(oh));
        EXPECT_EQ(x.Prepare_PrintJob(sw, sh, ow, oh, 5, title.data()), 1);
        EXPECT_EQ(x.Plugin_PrintRow(row, row, row, row, 4, 4, -1), 1);
        EXPECT_EQ(x.Plugin_OpenPrinter(), 1);
        x.Plugin_StartPage(1);
        x.Plugin_StartCut();
        x.Plugin_EndCut();
        x.Plugin_PrintVector(0, 1.0, 2.0);
        x.Plugin_EndPage();
        x.Plugin_EndDoc();
        x.Plugin_ClosePrinter();
        x.Finalize_PrintJob();
    }
    // A prepared job: missing rows fail the row, too many pixels are cut to the source width.
    ASSERT_EQ(x.Prepare_PrintJob(4, 4, 4, 4, 5, title.data()), 0);
    EXPECT_EQ(x.Plugin_PrintRow(nullptr, nullptr, nullptr, nullptr, 4, 4, -1), 1);
    // The arrays hold 8 bytes but the count claims 2^30 pixels. The row succeeds only because the
    // count is limited to the 4 source pixels given to Prepare_PrintJob.
    EXPECT_EQ(x.Plugin_PrintRow(row, row, row, tag, 1 << 30, 4, -1), 0);
    x.Finalize_PrintJob();
    // Finalizing ends the job, so a row is refused again just as it was before any job.
    EXPECT_EQ(x.Plugin_PrintRow(row, row, row, row, 4, 4, -1), 1);

    // A null or non-existent path counts as nothing to spool and gives 0, not an error.
    EXPECT_EQ(x.Plugin_SpoolPrintJob(nullptr), 0);
    EXPECT_EQ(x.Plugin_SpoolPrintJob((host->dir / "no such file").c_str()), 0);
    x.Plugin_Load_Profile();
    x.Plugin_Free_Profile();
    x.Set_Plugin_Preview(nullptr);
    const Quendra_Point resolution{100, 100};
    EXPECT_EQ(x.Plugin_Rip_BMP(nullptr, 1, &resolution, 1, title.data(), title.data()), 0) << "no bitmap, no job";
    EXPECT_EQ(x.Plugin_Rip_BMP(nullptr, 1, nullptr, 1, title.data(), title.data()), 0);
}

TEST_F(PluginHost, BitmapHandles) {
    Quendra_BitmapHandle b = x.Quendra_Bitmap_Create(5, 3, 24);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(x.Quendra_Bitmap_Width(b), 5);
    EXPECT_EQ(x.Quendra_Bitmap_Height(b), 3);
    EXPECT_EQ(x.Quendra_Bitmap_BitsPerPixel(b), 24);
    std::uint8_t* row0 = x.Quendra_Bitmap_ScanLine(b, 0);
    std::uint8_t* row1 = x.Quendra_Bitmap_ScanLine(b, 1);
    ASSERT_NE(row0, nullptr);
    // 5 pixels of 3 bytes are 15 bytes, padded to 16. The positive difference also shows that row
    // 1 lies after row 0 in memory.
    EXPECT_EQ(row1 - row0, 16) << "rows are padded to 4 bytes";
    std::memset(row1, 0x7F, 15);
    EXPECT_EQ(x.Quendra_Bitmap_ScanLine(b, 3), nullptr);
    EXPECT_EQ(x.Quendra_Bitmap_ScanLine(b, -1), nullptr);
    x.Quendra_Bitmap_Free(b);

    // Empty and negative sizes, depths of 8 and 16 bits, and sizes that are too large. The first
    // large one would need 2^42 bytes; the last would need only 196608, so a side has its own
    // limit whatever the total.
    for (auto [w, h, bpp] : {std::tuple{0, 1, 32}, {1, 0, 32}, {-1, 5, 32}, {4, 4, 8}, {4, 4, 16},
                             {1 << 20, 1 << 20, 32}, {65536, 1, 24}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bpp));
        EXPECT_EQ(x.Quendra_Bitmap_Create(w, h, bpp), nullptr);
    }
    // A null handle, such as a refused Create returns, reads as an empty bitmap and may be freed,
    // so a host can go on without checking it first.
    EXPECT_EQ(x.Quendra_Bitmap_Width(nullptr), 0);
    EXPECT_EQ(x.Quendra_Bitmap_Height(nullptr), 0);
    EXPECT_EQ(x.Quendra_Bitmap_BitsPerPixel(nullptr), 0);
    EXPECT_EQ(x.Quendra_Bitmap_ScanLine(nullptr, 0), nullptr);
    x.Quendra_Bitmap_Free(nullptr);
}

}  // namespace
