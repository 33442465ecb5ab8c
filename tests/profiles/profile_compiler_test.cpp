/*
 * Follows a printer profile from the request through the compiler to what the engine and the
 * command line make of it. One profile is compiled from Ghostscript's CMYK profile before the
 * CompiledIccProfile tests, which read it back as INI text, as raw table bytes and through the
 * colour engine. They share its folder, and the failed-write test lists that folder exactly, so a
 * test that leaves a file there breaks it. The boundary test samples printer models directly, and
 * the command tests start the built program through a shell.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "model/gma_record.h"
#include "colour/gma_select.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "profiles/printer_model.h"
#include "profiles/profile_compiler.h"
#include "profiles/appearance_accuracy.h"
#include "support/test_support.h"

namespace {

using namespace quendra;
using colour::Lab;

const std::filesystem::path kGhostscriptCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

std::vector<int> tableValues(const std::string& text) {
    std::vector<int> v;
    for (const std::string& item : platform::split(text, ',')) v.push_back(platform::strToInt(item));
    return v;
}

// ---------------------------------------------------------------------------------

TEST(ProfileRequest, BadRequestsAreRefusedWithTheirReason) {
    test::TempDir tmp;
    // One way to spoil a request: change alters a request that is otherwise good, and reason is a
    // piece of the message expected for it. The lambdas capture nothing, so they convert to plain
    // function pointers.
    struct Case {
        const char* what;
        void (*change)(profiles::ProfileRequest&, const std::filesystem::path&);
        const char* reason;
    };
    // Some cases are less plain than they look. The name ".icc" is all stem to std::filesystem and
    // has no extension. Ink sets are matched by case, although output categories are not. A line
    // break in the media name would end its INI line and let the rest start a section of its own,
    // here [GBD].
    const Case cases[] = {
        {"no name", [](auto& r, auto&) { r.output.clear(); }, "file name"},
        {"other extension", [](auto& r, auto& d) { r.output = d / "a.txt"; }, "end in .icc"},
        {"no stem", [](auto& r, auto& d) { r.output = d / ".icc"; }, ".icc"},
        {"missing folder", [](auto& r, auto& d) { r.output = d / "none" / "a.icc"; }, "no such folder"},
        {"unknown ink set", [](auto& r, auto&) { r.inkSet = "CMYKK"; }, "unknown ink set"},
        {"ink set by case", [](auto& r, auto&) { r.inkSet = "cmyk"; }, "unknown ink set"},
        {"placeholder ink set", [](auto& r, auto&) { r.inkSet = "?"; }, "unknown ink set"},
        {"ink set never found by name", [](auto& r, auto&) { r.inkSet = "RGB"; }, "unknown ink set"},
        {"category", [](auto& r, auto&) { r.outputCategory = "FAST"; }, "DRAFT, NORMAL, HIRES or CUSTOM"},
        {"dpi", [](auto& r, auto&) { r.dpi = -3; }, "resolution"},
        {"line break in media", [](auto& r, auto&) { r.media = "Gloss\r\n[GBD]"; }, "one line"},
    };
    for (const Case& c : cases) {
        // A fresh request for each case keeps one change from hiding behind another.
        profiles::ProfileRequest r;
        r.output = tmp / "ok.icc";
        c.change(r, tmp.path());
        try {
            profiles::checkedRequest(r);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const profiles::RequestError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(ProfileRequest, DefaultsFollowThePrintModeOfTheOutputCategory) {
    test::TempDir tmp;
    profiles::ProfileRequest r;
    // The upper-case extension is deliberate: .ICC is accepted like .icc.
    r.output = tmp / "Paper.ICC";
    r.outputCategory = "draft";
    // checkedRequest returns a completed copy, and r keeps what the test wrote. The fields
    // therefore add up from step to step: the ink set at the end is checked together with HIRES
    // and 720 dpi.
    const auto draft = profiles::checkedRequest(r);
    EXPECT_EQ(draft.outputCategory, "DRAFT");
    EXPECT_EQ(draft.dpi, 150);
    EXPECT_GE(draft.threads, 1u);
    r.outputCategory = "HIRES";
    EXPECT_EQ(profiles::checkedRequest(r).dpi, 300);
    // A resolution given by the caller wins over the one the category implies.
    r.dpi = 720;
    EXPECT_EQ(profiles::checkedRequest(r).dpi, 720);
    r.inkSet = "CMYK_OrGr_LCLM";
    EXPECT_NO_THROW(profiles::checkedRequest(r));
}

// ---------------------------------------------------------------------------------
// One profile compiled from Ghostscript's CMYK profile, shared by the tests below.

class CompiledIccProfile : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Without the Ghostscript profile it returns
    // with dir_ still null, which SetUp takes as the sign to skip. The UI object is local, so the
    // progress it recorded is copied out for the tests.
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kGhostscriptCmyk)) return;
        dir_ = std::make_unique<test::TempDir>();
        model_ = profiles::openIccModel(kGhostscriptCmyk);
        profiles::ProfileRequest r;
        r.output = *dir_ / "Swop.icc";
        r.media = "Coated";
        r.ink = "Offset";
        // Three workers here, so that a later test can compare the table with one built by a
        // single worker.
        r.threads = 3;
        platform::ScriptedUi ui;
        const colour::ColourState state;
        made_ = profiles::compileProfile(*model_, r, state, ui);
        progress_ = ui.progress;
        hidden_ = ui.progressHidden;
    }
    // Lets go of the model and the folder when the suite ends rather than at the destruction of
    // statics at program exit.
    static void TearDownTestSuite() {
        model_.reset();
        dir_.reset();
    }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "no " << kGhostscriptCmyk;
    }

    // GoogleTest creates a new fixture object for each test, so what the tests share has to be
    // static. Treat these members as read-only in a test, since the order of the tests must not
    // matter.
    static std::unique_ptr<test::TempDir> dir_;
    static std::unique_ptr<profiles::PrinterModel> model_;
    static profiles::CompiledProfile made_;
    static std::vector<platform::ProgressInfo> progress_;
    static int hidden_;
};
std::unique_ptr<test::TempDir> CompiledIccProfile::dir_;
std::unique_ptr<profiles::PrinterModel> CompiledIccProfile::model_;
profiles::CompiledProfile CompiledIccProfile::made_;
std::vector<platform::ProgressInfo> CompiledIccProfile::progress_;
int CompiledIccProfile::hidden_ = 0;

TEST_F(CompiledIccProfile, WritesTheProfileAndItsTableBesideIt) {
    EXPECT_EQ(made_.profile, *dir_ / "Swop.icc");
    EXPECT_EQ(made_.lookupTable, *dir_ / "Swop.LUT");
    EXPECT_EQ(std::filesystem::file_size(made_.lookupTable), colour::kLutFileSize);

    const platform::IniFile ini = platform::IniFile::load(made_.profile);
    struct Key {
        const char* section;
        const char* key;
        const char* value;
    };
    // The fallback "(missing)" equals none of the expected values, so an absent key fails just as
    // a wrong one does.
    for (const Key k : {Key{"Search Info", "Profile_Catagory", "CLR"}, Key{"Search Info", "PRN_Catagory", "Quendra_Pro"},
                        Key{"Search Info", "INK_Set", "CMYK"}, Key{"Search Info", "INK_Catagory", "Offset"},
                        Key{"Search Info", "MEDIA_Catagory", "Coated"}, Key{"Search Info", "Output_Catagory", "NORMAL"},
                        Key{"Search Info", "Generic_Profile", "1"}, Key{"PrintedSettings", "XResolution", "300"},
                        Key{"PrintedSettings", "Inkset", "0"}, Key{"PrintedSettings", "UCR_Y2", "0"},
                        Key{"Lookup Tables", "CIECAM97LUT", "Swop.LUT"}, Key{"Profile Info", "DPI", "300 x 300"},
                        Key{"Profile Info", "Res", "Normal"}})
        EXPECT_EQ(ini.readString(k.section, k.key, "(missing)"), k.value) << k.section << " " << k.key;
    // The profile names its table by bare file name, Swop.LUT, and the path is resolved against
    // the profile's own folder.
    EXPECT_EQ(colour::profileLookupTablePath(made_.profile), made_.lookupTable);

    // The ink limit is what the table prints at most, so it never changes a cell.
    const int maxInk = ini.readInteger("PrintedSettings", "UCR_MaxInk", 0);
    EXPECT_EQ(maxInk, made_.maxInk);
    EXPECT_GT(maxInk, 255);
    // Ink is counted in table units, 255 for one solid ink, so four solids make 4 x 255 = 1020.
    // The limit has to allow more than a single solid.
    EXPECT_LE(maxInk, 1020);

    EXPECT_NEAR(ini.readFloat("WhitePoint", "Yn", 0), 1.0, 1e-9);
    // The fallbacks of the two black point checks are chosen to fail: a missing key reads as 1
    // here, which is not below 0.05, and as 0 in the next line, which is not above 0.
    EXPECT_LT(ini.readFloat("BlackPoint", "Yn", 1), 0.05);
    EXPECT_GT(ini.readFloat("BlackPoint", "Yn", 0), 0.0);

    // Progress: shown from 0 to 100 on the way and hidden at the end.
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.front().position, 0);
    EXPECT_EQ(progress_.back().position, 100);
    for (std::size_t i = 1; i < progress_.size(); ++i) EXPECT_GE(progress_[i].position, progress_[i - 1].position);
    // Exactly one call: the progress display is neither left open nor closed twice.
    EXPECT_EQ(hidden_, 1);
}

TEST_F(CompiledIccProfile, TableCellsHoldFourInksAndPaperForWhite) {
    std::string bytes;
    ASSERT_TRUE(platform::readFile(made_.lookupTable, bytes));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The format number is put together byte by byte, lowest first, so the check holds whatever
    // the byte order of the machine.
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24, colour::kLutFormat);
    // Collected in one flag so that a bad table gives a single failure instead of one for each
    // cell.
    bool unusedZero = true;
    for (std::size_t cell = 0; cell < colour::kLutCellCount; ++cell) {
        // A cell starts after the header at its index times the cell size. Its first four bytes
        // are black, cyan, magenta and yellow in that order, and the four after them are not used
        // for four inks.
        const std::uint8_t* c = data + colour::kLutHeaderSize + cell * colour::kLutCellSize;
        unusedZero = unusedZero && c[4] == 0 && c[5] == 0 && c[6] == 0 && c[7] == 0;
    }
    EXPECT_TRUE(unusedZero);
    // J = 100, a = b = 0 is paper: no ink.
    const std::uint8_t* white = data + colour::kLutHeaderSize + colour::LookupTable::cellIndex(32, 32, 64) * colour::kLutCellSize;
    EXPECT_EQ(white[0] + white[1] + white[2] + white[3], 0);
    // J = 0 is the darkest the profile prints: black ink and a lot of it.
    const std::uint8_t* black = data + colour::kLutHeaderSize + colour::LookupTable::cellIndex(32, 32, 0) * colour::kLutCellSize;
    EXPECT_GT(black[0], 200);
    // 600 of the possible 1020 units, so black ink alone, at most 255, would not be enough.
    EXPECT_GT(black[0] + black[1] + black[2] + black[3], 600);
}

TEST_F(CompiledIccProfile, InGamutColoursPrintAsTheirAppearanceThroughTheEngine) {
    auto engine = std::make_unique<colour::ColourEngine>();
    // The engine is filled in two steps, first the colour data from the profile's INI text and
    // then the ink table from its own file. The lookups need both.
    colour::loadProfileColourData(*engine, made_.profile);
    colour::loadLookupTable(engine->lookupTable, made_.lookupTable);
    ASSERT_TRUE(engine->lookupTable.valid);

    const test::AppearanceAccuracy got = test::appearanceAccuracy(*engine, *model_, 300, 11);
    ASSERT_EQ(got.errors.size(), 300u);
    EXPECT_LE(got.quantile(0.5), 1.0);
    // Of 300 colours, about 15 may miss by more than 3.0. The median is held much tighter, so a
    // general shift shows even when the tail is still good.
    EXPECT_LE(got.quantile(0.95), 3.0);
    EXPECT_LE(got.errors.back(), 5.0);
    EXPECT_TRUE(got.otherInksZero);
}

TEST_F(CompiledIccProfile, BoundaryGmaRecordsAndTablesReadBackAsTheEngineReadsThem) {
    const platform::IniFile ini = platform::IniFile::load(made_.profile);

    colour::SegmentTable table;
    // One call does both: it fills the segment table and returns the J of the printer's black.
    const float blackJ = colour::readBoundary(ini, table);
    EXPECT_FLOAT_EQ(blackJ, made_.blackJ);
    EXPECT_GT(blackJ, 5.0f);
    EXPECT_LT(blackJ, 30.0f);
    // The gaps are filled: every segment holds a point, and the gamut reaches well out.
    for (const colour::SegmentPoint& p : table.points) EXPECT_EQ(p.count, 1);
    EXPECT_GT(colour::maxChromaAtHue(table, 0.0), 40.0);

    struct Expected {
        const char* section;
        const char* description;
        int intent, method;
    };
    for (const Expected e : {Expected{"GMA_0", "Default", 0, 0}, Expected{"GMA_1", "Acurate", 1, 0},
                             Expected{"GMA_2", "Saturation", 2, 0}, Expected{"GMA_3", "Photo", 3, 0},
                             Expected{"GAM_0", "Default", 0, 0}}) {
        colour::GmaRecord rec{};
        colour::readGmaRecord(ini, e.section, rec);
        EXPECT_EQ(rec.description.view(), e.description) << e.section;
        EXPECT_EQ(rec.intent, e.intent) << e.section;
        EXPECT_EQ(rec.method, e.method) << e.section;
    }
    // The two fallbacks differ on purpose: a key missing from both sections reads as "a" and "b"
    // and fails, where a common fallback would count as equal.
    for (const char* key : {"DESC", "RI#", "M#", "GMA", "H#0", "H#11"})
        EXPECT_EQ(ini.readString("GAM_0", key, "a"), ini.readString("GMA_0", key, "b")) << key;

    // The engine picks the record of an intent from the profile.
    auto engine = std::make_unique<colour::ColourEngine>();
    colour::loadProfileColourData(*engine, made_.profile);
    // Starts as a copy of the active record, which selectGmaByIntent then overwrites. The
    // description shows that the record came from the profile's section for intent 3.
    colour::GmaRecord photo = engine->gma.active;
    colour::selectGmaByIntent(*engine, 3, photo);
    EXPECT_EQ(photo.description.view(), "Photo");

    // Curves are the identity; each lightness table runs from its solid to paper at 255,
    // and "lightness to ink" undoes "ink to lightness".
    for (std::string_view key : colour::kInkCurveKeys) {
        const auto v = tableValues(ini.readString("Curves", key, ""));
        ASSERT_EQ(v.size(), 256u) << key;
        for (int i = 0; i < 256; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], i) << key;
    }
    // The keys come in pairs, the even one for ink to lightness and the odd one after it for the
    // way back, so eight keys make four inks.
    for (std::size_t t = 0; t < 8; t += 2) {
        const auto toL = tableValues(ini.readString("Black Generation", colour::kLightnessKeys[t], ""));
        const auto fromL = tableValues(ini.readString("Black Generation", colour::kLightnessKeys[t + 1], ""));
        ASSERT_EQ(toL.size(), 256u);
        ASSERT_EQ(fromL.size(), 256u);
        EXPECT_EQ(toL[255], 255);
        EXPECT_EQ(fromL[255], 255);
        // Index 0 is the solid ink and index 255 bare paper. A solid that reads 80 or lighter
        // would mean the table is reversed or flat.
        EXPECT_LT(toL[0], 80) << colour::kLightnessKeys[t];
        for (std::size_t i = 1; i < 256; ++i) {
            EXPECT_GE(toL[i], toL[i - 1]);
            EXPECT_GE(fromL[i], fromL[i - 1]);
        }
        for (int i = 0; i < 256; i += 15) {
            // Goes there and back: i gives a lightness, and that lightness must give about i
            // again. An exact return is not possible everywhere, because the lightness values
            // start at toL[0]. With toL[0] at 60, for example, 256 ink steps share 196 levels, so
            // neighbouring steps fall together, hence the tolerance of 4.
            const int there = toL[static_cast<std::size_t>(i)];
            EXPECT_NEAR(fromL[static_cast<std::size_t>(there)], i, 4) << colour::kLightnessKeys[t] << " " << i;
        }
    }
}

// The neutral column of the table (a = b = 0) prints grey through the model it was made
// from: the inverse's own error (a few tenths of a*, b* towards red-yellow) is asked back.
TEST_F(CompiledIccProfile, NeutralCellsPrintGrey) {
    std::string written;
    ASSERT_TRUE(platform::readFile(made_.lookupTable, written));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(written.data());
    double worst = 0.0;
    // Stays at -1 when no cell is off neutral at all; otherwise it names the worst cell in the
    // failure message.
    int worstAt = -1;
    // Walks the 65 lightness steps of the grey axis, from black at 0 to paper at 64.
    for (int w = 0; w < 65; ++w) {
        const std::uint8_t* cell = bytes + colour::kLutHeaderSize + colour::LookupTable::cellIndex(32, 32, w) * colour::kLutCellSize;
        // The cell stores black first while the model takes cyan, magenta, yellow, black, so the
        // bytes are read in the order 1, 2, 3, 0. Dividing by 255 turns them into the model's 0 to
        // 1.
        const Lab lab = model_->toLab({cell[1] / 255.0, cell[2] / 255.0, cell[3] / 255.0, cell[0] / 255.0});
        if (lab.L < 20.0) continue;   // at and below the printer's black the inks are those of the black
        const double off = std::max(std::fabs(lab.a), std::fabs(lab.b));
        if (off > worst) {
            worst = off;
            worstAt = w;
        }
    }
    EXPECT_LE(worst, 0.6) << "cell J " << worstAt;
}

TEST_F(CompiledIccProfile, TableDoesNotDependOnTheNumberOfWorkers) {
    const colour::ColourState state;
    const auto one = profiles::buildLookupTable(*model_, state, 1);
    std::string written;
    ASSERT_TRUE(platform::readFile(made_.lookupTable, written));
    // The sizes have to match before the comparison below: std::equal with three iterators reads
    // as many bytes from the second range as the first one holds, and would run past a shorter
    // file.
    ASSERT_EQ(one.size(), written.size());
    EXPECT_TRUE(std::equal(one.begin(), one.end(), reinterpret_cast<const std::uint8_t*>(written.data())));
}

TEST_F(CompiledIccProfile, FailedWriteLeavesTheOldProfileAndItsTableInPlace) {
    const colour::ColourState state;
    const std::string oldProfile = "[Search Info]\r\nProfile_Catagory=CLR\r\n";
    const std::string oldTable = "an old table";
    {
        // The table cannot replace a folder: nothing changes.
        const auto profile = *dir_ / "Kept.icc";
        platform::writeFileAtomically(profile, std::string_view(oldProfile));
        // A folder under the table's name makes the table's write fail, which comes before the
        // profile is touched.
        std::filesystem::create_directory(*dir_ / "Kept.LUT");
        profiles::ProfileRequest r;
        r.output = profile;
        platform::ScriptedUi ui;
        EXPECT_THROW(profiles::compileProfile(*model_, r, state, ui), platform::FileError);
        EXPECT_EQ(test::readFileText(profile), oldProfile);
        EXPECT_TRUE(std::filesystem::is_directory(*dir_ / "Kept.LUT"));
        // The progress display is closed on the way out of a failure too, although compileProfile
        // leaves by an exception.
        EXPECT_EQ(ui.progressHidden, 1);
    }
    // The table is written but the profile cannot replace a folder: the folder gets back
    // the table it had, or none.
    for (const bool hadTable : {true, false}) {
        const std::string name = hadTable ? "Old" : "New";
        const auto profile = *dir_ / (name + ".icc");
        const auto table = *dir_ / (name + ".LUT");
        // Creates the profile's own path as a folder with something in it, so that no file can
        // take its place.
        std::filesystem::create_directories(profile / "in the way");
        if (hadTable) platform::writeFileAtomically(table, std::string_view(oldTable));
        profiles::ProfileRequest r;
        r.output = profile;
        platform::ScriptedUi ui;
        EXPECT_THROW(profiles::compileProfile(*model_, r, state, ui), platform::FileError) << name;
        if (hadTable) {
            EXPECT_EQ(test::readFileText(table), oldTable);
        } else {
            EXPECT_FALSE(std::filesystem::exists(table));
        }
    }
    // Nothing but the files themselves is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path())) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted first. The sort goes by
    // byte value, which puts Kept.LUT before Kept.icc.
    std::sort(names.begin(), names.end());
    // An exact list, so a temporary file or a saved copy of the old table left behind would show.
    // The Swop files are those of the suite's own setup.
    EXPECT_EQ(names, (std::vector<std::string>{"Kept.LUT", "Kept.icc", "New.icc", "Old.LUT", "Old.icc", "Swop.LUT", "Swop.icc"}));
}

// ---------------------------------------------------------------------------------
// The command line.

int run(const std::string& args, std::string* output = nullptr) {
    // The error output is joined to the normal one, so that messages and progress can be searched
    // in one text. The line goes through a shell: quotes in args work as they do for a user, and a
    // path with a blank would need them.
    const std::string command = std::string(QUENDRA_CLI_PATH) + " " + args + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    // The pipe has been read to its end by now, so the program is not cut off while writing.
    // pclose gives a wait status, not an exit code, and it has to be unpacked. A program that
    // could not be started or was ended by a signal gives -1, which matches no expected status.
    const int status = ::pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tints and overprints the built-in model prints, as the table prints them, in CAM Jab:
// the pale ones near the paper, where a coarse sampling of the ink cube leaves segments
// of the boundary without a sample.
std::vector<colour::Jab> printedTints(const profiles::PrinterModel& model, const colour::ColourState& state) {
    std::vector<profiles::Cmyk> inks;
    // Eight amounts of the first ink, six of the second and six ways to pair them give 288 tints.
    // With b = 0 a tint is a single ink, and some of those come up twice, which does no harm.
    for (double a : {0.02, 0.03, 0.05, 0.07, 0.12, 0.18, 0.25, 0.35})
        for (double b : {0.0, 0.015, 0.03, 0.04, 0.1, 0.2}) {
            inks.push_back({a, b, 0.0, 0.0});
            inks.push_back({0.0, a, b, 0.0});
            inks.push_back({b, 0.0, a, 0.0});
            inks.push_back({a, 0.0, b, 0.0});
            inks.push_back({b, a, 0.0, 0.0});
            inks.push_back({0.0, b, a, 0.0});
        }
    std::vector<Lab> labs(inks.size());
    model.toLab(inks, labs);
    // The tints are separated again by the model's own inverse and then printed. What is returned
    // is thus the colour of the inks a table would hold, not of the inks chosen above.
    model.toDevice(labs, inks);
    model.toLab(inks, labs);
    std::vector<colour::Jab> jabs;
    for (const Lab& lab : labs) jabs.push_back(colour::labToJab(state, lab));
    return jabs;
}

TEST(PrinterBoundary, HoldsThePaleTintsTheModelPrintsAndHasNoDents) {
    std::vector<std::unique_ptr<profiles::PrinterModel>> models;
    models.push_back(profiles::makeBuiltinModel());
    if (std::filesystem::exists(kGhostscriptCmyk)) models.push_back(profiles::openIccModel(kGhostscriptCmyk));
    const colour::ColourState state;
    for (const auto& model : models) {
        SCOPED_TRACE(model->description());
        const profiles::PrinterBoundary boundary = profiles::samplePrinterBoundary(*model, state, 2);
        const colour::SegmentTable& t = boundary.table;

        // Every printed tint lies inside the boundary, within what the straight chords
        // between the segment maxima cut off a curved surface (a few percent of the radius).
        for (const colour::Jab& c : printedTints(*model, state)) {
            // In these coordinates a colour is a direction, hue and elevation, and a distance. The
            // boundary can then be asked how far it reaches in that same direction.
            const colour::Spherical s = colour::toSpherical(c.J, c.a, c.b);
            const double reach =
                colour::radialBoundaryDistance(t, s.hue, s.elevation, s.radius, boundary.blackJ, boundary.blackJ);
            // The allowance is a share of the radius plus a constant: a tint at radius 40 needs a
            // reach of 36.5, and one at radius 10 needs 8.
            EXPECT_GE(reach, 0.95 * s.radius - 1.5) << "J " << c.J << " a " << c.a << " b " << c.b;
        }
        // Along every lightness column the distance from the centre changes smoothly: no
        // band falls far inside both its neighbours.
        for (int sector = 0; sector < colour::kHueSectors; ++sector)
            for (int band = 1; band + 1 < colour::kElevationBands; ++band) {
                const double r = t.at(sector, band).radius;
                // The first and last band have one neighbour only and are left out as centres. The
                // smaller neighbour is the measure, so a steady slope passes: with 40 and 60
                // around it, a band must exceed 32. With 50 and 60 it must exceed 40.
                const double around = std::min(t.at(sector, band - 1).radius, t.at(sector, band + 1).radius);
                EXPECT_GT(r, 0.8 * around) << "sector " << sector << " band " << band;
            }
    }
}

TEST(ProfileBuildCommand, BadArgumentsAndUnreadableProfilesExitWithStatus2) {
    test::TempDir tmp;
    const std::string out = (tmp / "P.icc").string();
    const auto notIcc = tmp / "text.icc";
    platform::writeFileAtomically(notIcc, std::string_view("hello\n"));
    struct Case {
        std::string args;
        const char* says;
    };
    // Naming no printer and naming two are refused with the same message. A number must be whole
    // to its last character, so 3x is not read as 3.
    const Case cases[] = {
        {"-o " + out, "--icc PRINTER.icc or --model builtin"},
        {"--model builtin --icc " + kGhostscriptCmyk.string() + " -o " + out, "--icc PRINTER.icc or --model builtin"},
        {"--model fancy -o " + out, "only built-in model"},
        {"--model builtin", "-o DIR/NAME.icc"},
        {"--model builtin -o " + (tmp / "no" / "P.icc").string(), "no such folder"},
        {"--model builtin -o " + out + " --output-category FAST", "DRAFT, NORMAL, HIRES or CUSTOM"},
        {"--model builtin -o " + out + " --dpi 3x", "--dpi takes a whole number"},
        {"--model builtin -o " + out + " --jobs 0", "--jobs takes a whole number"},
        {"--model builtin -o " + out + " --ink-set CMYKX", "unknown ink set"},
        {"--icc " + notIcc.string() + " -o " + out, "not an ICC profile"},
        {"--icc " + (tmp / "missing.icc").string() + " -o " + out, "no such file"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(run("profile build " + c.args, &text), 2) << c.args << "\n" << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << "\n" << text;
    }
    // The refused commands share this output name, so one check after the loop shows that none of
    // them wrote a profile.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(ProfileBuildCommand, BuildsAProfileFromAnIccProfile) {
    if (!std::filesystem::exists(kGhostscriptCmyk)) GTEST_SKIP() << "no " << kGhostscriptCmyk;
    test::TempDir tmp;
    std::string text;
    ASSERT_EQ(run("profile build --icc " + kGhostscriptCmyk.string() + " -o " + (tmp / "Gs.icc").string() +
                      " --output-category CUSTOM --dpi 600 --ink-set CMYK_OrGr --media 'Photo Gloss' --jobs 2",
                  &text),
              0)
        << text;
    EXPECT_NE(text.find("Compiling Gs.icc"), std::string::npos) << text;
    EXPECT_NE(text.find("100%"), std::string::npos) << text;
    const platform::IniFile ini = platform::IniFile::load(tmp / "Gs.icc");
    EXPECT_EQ(ini.readString("Search Info", "Output_Catagory", ""), "CUSTOM");
    EXPECT_EQ(ini.readString("Search Info", "INK_Set", ""), "CMYK_OrGr");
    EXPECT_EQ(ini.readString("Search Info", "MEDIA_Catagory", ""), "Photo Gloss");
    EXPECT_EQ(ini.readInteger("PrintedSettings", "XResolution", 0), 600);
    // CMYK_OrGr is stored as ink set 1, where plain CMYK gives 0. The fallback of -1 keeps a
    // missing key from passing for either.
    EXPECT_EQ(ini.readInteger("PrintedSettings", "Inkset", -1), 1);
    // The table has the same fixed size as for plain CMYK; a larger ink set does not make it grow.
    EXPECT_EQ(std::filesystem::file_size(tmp / "Gs.LUT"), colour::kLutFileSize);
}

}  // namespace
