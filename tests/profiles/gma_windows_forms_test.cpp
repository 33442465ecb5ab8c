// The GMA tools' windows driven by scripted actions.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/image_io.h"
#include "platform/ui/script.h"
#include "profiles/gma_windows/forms/bitmap_editor_form.h"
#include "profiles/gma_windows/forms/colour_chart_form.h"
#include "profiles/gma_windows/forms/gma_window_holder_form.h"
#include "profiles/gma_windows/forms/print_wizard_form.h"
#include "profiles/gma_windows_fixture.h"

namespace quendra::test {
namespace {

namespace fs = std::filesystem;
using platform::ModalResult;
using platform::ui::parseActions;
using platform::ui::ScriptUi;

// Keeps only the wording of the messages, in the order they appeared, so a test can compare them
// with a plain list.
std::vector<std::string> texts(const ScriptUi& ui) {
    std::vector<std::string> out;
    for (const auto& m : ui.messages) out.push_back(m.text);
    return out;
}

// A world with a saved window list on disk and an empty list in memory. The list is a member and
// not part of the holder, so its windows can be examined after the holder has closed.
struct HolderWorld : GmaWorld {
    profiles::GmaWindowList list;
    fs::path file = dir / "four.gmw";
    HolderWorld() {
        // Adding a window needs the profile and the preview picture, which the base class has
        // already loaded by this point.
        for (const colour::GmaRecord& r : variants(4)) list.add(driver.colour, r);
        list.save(file, "Fixture.icc");
        list.clear();
    }
    // Runs the holder with the actions; the list is loaded from the file first when asked.
    std::unique_ptr<ScriptUi> run(const std::string& actions, std::vector<std::string>* picked = nullptr) {
        // The ui is on the heap so that it can be returned after the holder, which uses it, is
        // gone.
        auto ui = std::make_unique<ScriptUi>(parseActions(actions));
        profiles::TGmaWindowHolder holder(*ui, driver.colour, list, home, profile);
        // The callback is stored in the list and stays there after this run, so the vector has to
        // outlive any later picks.
        if (picked) list.onPick = [picked](const profiles::GmaWindow& w) { picked->push_back(w.caption); };
        ui->showModal(holder);
        return ui;
    }
};

TEST(GmaWindowHolder, OpenClearAndTheEmptyList) {
    HolderWorld w;
    // A "file" line queues the answer for the next file dialog and therefore stands before the
    // menu action that opens it.
    auto ui = w.run("click ClearButton\nfile " + w.file.string() + "\nmenu Open List of Window\n");
    EXPECT_EQ(texts(*ui), std::vector<std::string>{"No Windows to Close!"});
    ASSERT_EQ(w.list.size(), 4u);
    EXPECT_EQ(ui->fileDialogs, std::vector<std::string>{"Open Gamut Mapping Windows"});

    // The question is asked both times. Only the Yes may empty the list, and the two identical
    // messages show that the No did not skip anything.
    ui = w.run("answer No\nclick ClearButton\nanswer Yes\nmenu Close All Windows\n");
    EXPECT_EQ(w.list.size(), 0u);
    EXPECT_EQ(texts(*ui), (std::vector<std::string>{"Are you sure you want to close current windows?",
                                                    "Are you sure you want to close current windows?"}));

    // Another profile's windows load after the message; an empty file loads nothing.
    const fs::path empty = w.dir / "empty.gmw";
    std::ofstream(empty) << "[GMA WINDOWS]\nCOUNT=0\n";
    profiles::GmaWindowList other;
    ScriptUi quiet;
    profiles::TGmaWindowHolder holder(quiet, w.driver.colour, other, w.home, w.dir / "Else.icc");
    // A list made for another profile is announced but still loaded, so the result is true.
    EXPECT_TRUE(holder.openWindowList(w.file));
    EXPECT_FALSE(holder.openWindowList(empty));
    EXPECT_EQ(texts(quiet), (std::vector<std::string>{
                                "These GMA Windows where created for a different profile!\r\rFixture.icc\rElse.icc",
                                "This file does not contain any GMA Windows"}));
    // The four windows are still there: a file without windows does not clear what was loaded
    // before.
    EXPECT_EQ(holder["StatusBar1"].items.front(), "Items: 4");
    EXPECT_TRUE(holder["SaveButton"].enabled);
}

TEST(GmaWindowHolder, ClicksPickToggleAndDragWindows) {
    HolderWorld w;
    // The first holder lives only inside the block. The windows it loads remain in the list for
    // the runs that follow.
    ScriptUi load;
    {
        profiles::TGmaWindowHolder holder(load, w.driver.colour, w.list, w.home, w.profile);
        ASSERT_TRUE(holder.openWindowList(w.file));
    }
    // Small windows of 20 x 15 pictures tile along the top row, each wide enough for its
    // toggle and "Edit".
    ASSERT_EQ(w.list.windows()[0].width(), profiles::kGmaWindowMinWidth);
    ASSERT_EQ(w.list.windows()[1].x, 100);
    std::vector<std::string> picked;
    // A click on the first picture picks it; its toggle makes it large; a drag of the
    // second by its top panel lands flush right of the first.
    w.run("mouse Panel1 down 10 30\nmouse Panel1 up 10 30\nmouse Panel1 down 4 4\nmouse Panel1 up 4 4\n"
          "mouse Panel1 down 140 10\nmouse Panel1 move 122 200\nmouse Panel1 up 122 200\n",
          &picked);
    // Neither the press on the toggle nor the drag counts as a pick, so V0 appears exactly once.
    EXPECT_EQ(picked, std::vector<std::string>{"V0"});
    EXPECT_EQ(w.list.lastLoaded, "V0");
    EXPECT_FALSE(w.list.windows()[0].small);
    // The window stood at (100, 0) and was gripped at (140, 10), which is (40, 10) inside it. That
    // offset is kept, so letting go at (122, 200) puts it at (82, 190).
    EXPECT_EQ(w.list.windows()[1].y, 190);
    EXPECT_EQ(w.list.windows()[1].x, 82) << "dragged by its top panel, 40 pixels in";
    // Makes all windows large and tiles them again, so the dragged window loses its place and
    // returns to the first row.
    w.run("click LargeButton\n");
    for (const profiles::GmaWindow& win : w.list.windows()) EXPECT_FALSE(win.small);
    EXPECT_EQ(w.list.windows()[1].x, 100);
    EXPECT_EQ(w.list.windows()[1].y, 0);
}

// Resizing the holder resizes its panel and tiles the windows into the new width.
TEST(GmaWindowHolder, AResizeTilesTheWindowsIntoTheNewWidth) {
    HolderWorld w;
    ScriptUi ui(parseActions("resize 250 300\n"));
    profiles::TGmaWindowHolder holder(ui, w.driver.colour, w.list, w.home, w.profile);
    ASSERT_TRUE(holder.openWindowList(w.file));
    // Confirms the starting point: all four windows share the first row before the resize, so the
    // later positions come from the resize.
    ASSERT_EQ(w.list.windows()[3].y, 0) << "one row at 640 pixels";
    ui.showModal(holder);
    EXPECT_EQ(holder["Panel1"].bounds.width, 250);
    EXPECT_EQ(holder["Panel1"].bounds.y, 80) << "the toolbar's three groups on three rows";
    // The toolbar takes 80 pixels and the status bar 21, which leaves 199 for the panel.
    EXPECT_EQ(holder["Panel1"].bounds.height, 300 - 80 - 21);
    EXPECT_EQ(holder["StatusBar1"].bounds.y, 300 - 21);
    const auto& windows = w.list.windows();
    // The windows step by 100 pixels, so two fit into 250 and the third starts the next row, one
    // window height down.
    EXPECT_EQ(std::make_pair(windows[1].x, windows[1].y), std::make_pair(100, 0));
    EXPECT_EQ(std::make_pair(windows[2].x, windows[2].y), std::make_pair(0, windows[2].height()));
    // A width of 0 is refused when the script is read, before any window sees it.
    EXPECT_THROW(parseActions("resize 0 300"), platform::ui::ScriptError);
}

// However narrow the holder, every toolbar button lies whole inside the window, none
// overlaps another, they keep their order, and the panel starts below them.
TEST(GmaWindowHolder, TheToolbarWrapsSoThatEveryButtonStaysInReach) {
    HolderWorld w;
    const char* buttons[] = {"ClearButton", "OpenButton",    "SaveButton",   "AddAllButton", "EditCurrentButton",
                             "PrintButton", "TileButton",    "CascadeButton", "SmallButton", "LargeButton"};
    struct Case {
        int width, rows;
    };
    // From one row of ten buttons down to ten rows of one.
    for (const Case c : {Case{640, 1}, Case{580, 1}, Case{520, 2}, Case{250, 3}, Case{180, 4}, Case{120, 6}, Case{60, 10}}) {
        ScriptUi ui;
        profiles::TGmaWindowHolder holder(ui, w.driver.colour, w.list, w.home, w.profile);
        // Called directly, without showing the window, so only the layout is tested.
        holder.resize(c.width, 400);
        int lowest = 0;
        // Starts below any real position, so the first button passes the order check.
        std::pair<int, int> previous{-1, -1};
        for (std::size_t i = 0; i < std::size(buttons); ++i) {
            const platform::ui::Bounds b = holder[buttons[i]].bounds;
            EXPECT_GE(b.x, 0) << c.width << " " << buttons[i];
            EXPECT_LE(b.x + b.width, c.width) << c.width << " " << buttons[i];
            // The pair puts y first, so it grows only along a row or on to a lower one: reading
            // order.
            EXPECT_GT(std::make_pair(b.y, b.x), previous) << c.width << " " << buttons[i] << " keeps its place in order";
            for (std::size_t j = 0; j < i; ++j) {
                const platform::ui::Bounds o = holder[buttons[j]].bounds;
                // Two rectangles are apart when one starts at or after the end of the other in
                // either direction. Touching edges do not count as an overlap.
                const bool apart = b.x >= o.x + o.width || o.x >= b.x + b.width || b.y >= o.y + o.height ||
                                   o.y >= b.y + b.height;
                EXPECT_TRUE(apart) << c.width << " " << buttons[i] << " overlaps " << buttons[j];
            }
            previous = {b.y, b.x};
            lowest = std::max(lowest, b.y + b.height);
        }
        // Two pixels on top and 26 for each row: 28 for one row, 80 for three, 262 for ten.
        EXPECT_EQ(holder["Panel1"].bounds.y, 2 + 26 * c.rows) << c.width;
        EXPECT_GE(holder["Panel1"].bounds.y, lowest) << c.width;
        EXPECT_EQ(holder["StatusBar1"].bounds.y, 400 - 21) << c.width;
    }
}

TEST(GmaWindowHolder, SavedListReloadsAsTheSameFile) {
    HolderWorld w;
    const fs::path saved = w.dir / "saved";
    // Two file answers are queued, the first for opening and the second for saving. The second has
    // no extension, so the window has to add one.
    w.run("file " + w.file.string() + "\nmenu Open List of Window\nfile " + saved.string() + "\nclick SaveButton\n");
    std::string a, b;
    ASSERT_TRUE(platform::readFile(w.file, a));
    ASSERT_TRUE(platform::readFile(fs::path(saved.string() + ".gmw"), b)) << "the default extension";
    // Compares the bytes, so nothing may be lost, reordered or written differently on the way
    // through the window.
    EXPECT_EQ(a, b);
}

struct ChartWorld : GmaWorld {
    std::vector<std::tuple<int, int, int, int>> printed;
    // Keeps the arguments of each call in place of printing. Width and height are packed into one
    // number: 810 x 1035 becomes 8101035. The lambda holds "this", so the world must stay where it
    // was built.
    profiles::PrintCallback print = [this](int kind, const platform::Bitmap& b, int x, int y) {
        printed.emplace_back(kind, b.width() * 10000 + b.height(), x, y);
    };
};

TEST(ColourChartWindow, HuesByNameAngleAndStrip) {
    ChartWorld w;
    // The angle is typed into the field as text and has to change the chart just as a choice from
    // the list does.
    ScriptUi ui(parseActions("set HueAngle text 180\nclick CancelButton\n"));
    profiles::TColourChart chart(ui, w.driver.colour, w.home, w.profile, w.print);
    EXPECT_EQ(chart.chartName(), "Maroon (0)");
    ui.showModal(chart);
    EXPECT_EQ(chart.chartName(), "Cyan (180)");
    // The first 20 characters end at the equals sign, so the measured figure after it is not fixed
    // here.
    EXPECT_EQ(chart["StatusBar1"].text.substr(0, 20), "Cyan (180)  Cusp C*=");
    chart.select(chart["StandardColors"], 9);
    EXPECT_EQ(chart.hue(), 263) << "the spin field holds whole degrees";
    // Dragging along the strip sets whole degrees; the press already counts.
    chart.mouse(chart["HueStrip"], platform::ui::Form::Mouse::Down, 400, 5);
    // Further down x = 16 gives 18 degrees. At that rate x = 400 would be past the full circle, so
    // the hue is held at 359.
    EXPECT_EQ(chart.hue(), 359);
    chart.mouse(chart["HueStrip"], platform::ui::Form::Mouse::Move, 16, 5);
    chart.mouse(chart["HueStrip"], platform::ui::Form::Mouse::Up, 16, 5);
    EXPECT_EQ(chart.hue(), 18);
    // The name is that of a standard colour, but the number is the hue actually set.
    EXPECT_EQ(chart.chartName(), "Red (18)");
}

TEST(ColourChartWindow, PrintsAndSavesTheSpotList) {
    ChartWorld w;
    // The folder is made by the test. The second half removes it and shows that the window does
    // not create it.
    fs::create_directories(w.home / "Profiles" / "ColorCharts");
    // Each print asks for a name first. The second name points outside the folder and gets no
    // further, so no more answers follow it.
    ScriptUi ui(parseActions("answer Chart1\nanswer Yes\nanswer Yes\nclick PrintButton\n"
                             "answer ../escape\nclick PrintButton\nclick CancelButton\n"));
    profiles::TColourChart chart(ui, w.driver.colour, w.home, w.profile, w.print);
    ui.showModal(chart);
    // Only one job, although the button was pressed twice: the bad name is turned down before
    // anything is printed.
    ASSERT_EQ(w.printed.size(), 1u);
    EXPECT_EQ(w.printed[0], std::make_tuple(2, 810 * 10000 + 1035, 100, 100));
    EXPECT_EQ(chart.savedList(), w.home / "Profiles" / "ColorCharts" / "Chart1.ini");
    EXPECT_EQ(profiles::readSpotList(chart.savedList()).entries.size(), 320u);
    ASSERT_EQ(ui.questions.size(), 2u);
    // The suggestion is the profile's name and the chart's name, with underscores in place of the
    // spaces.
    EXPECT_EQ(ui.questions[0].defaultText, "Fixture_Maroon_(0)");
    EXPECT_EQ(texts(ui).back(), "The chart name must not contain a folder: ../escape");
    // This is where the second name would have led.
    EXPECT_FALSE(fs::exists(w.home / "Profiles" / "escape.ini"));

    // Without the folder: printed all the same, then the message.
    fs::remove_all(w.home / "Profiles" / "ColorCharts");
    ScriptUi again(parseActions("answer Chart2\nanswer Yes\nanswer Yes\nclick PrintButton\nclick CancelButton\n"));
    profiles::TColourChart second(again, w.driver.colour, w.home, w.profile, w.print);
    again.showModal(second);
    // The count covers both windows, so the second chart did reach the printer before its list
    // failed to save.
    EXPECT_EQ(w.printed.size(), 2u);
    EXPECT_EQ(texts(again).back(),
              "Unable to Save File!\r\r" + (w.home / "Profiles" / "ColorCharts" / "Chart2.ini").string());
}

TEST(BitmapEditor, TakesTheEditedFileBackOnlyWhenItIsSound) {
    TempDir dir;
    platform::Bitmap picture = gradient(12, 8);
    // The first press finds the file just as the window wrote it, so the window says so and stays
    // open. The script then has to cancel.
    ScriptUi ui(parseActions("click ApplyButton\nclick CancelButton\n"));
    profiles::TBitmapEditor unchanged(ui, picture, dir.path());
    ui.showModal(unchanged);
    ASSERT_EQ(ui.programs.size(), 1u);
    EXPECT_EQ(ui.programs[0], (std::vector<std::string>{"xdg-open", unchanged.file().string()}));
    // Only the owner may enter the folder that holds the picture while another program edits it.
    EXPECT_EQ((fs::status(unchanged.file().parent_path()).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(texts(ui).front().find("The picture has not been changed"), 0u);

    // A file the editor left unreadable keeps the old picture; a sound one replaces it.
    ScriptUi ui2(parseActions("click ApplyButton\nwait 1\nclick ApplyButton\n"));
    profiles::TBitmapEditor editor(ui2, picture, dir.path());
    // Replacing the handler drops the window's own, so FormShow is called by hand. The bad content
    // is written after it, in place of what the editor program would have saved.
    editor.onShow = [&] {
        editor.FormShow();
        std::ofstream(editor.file(), std::ios::binary) << "not a picture";
    };
    bool replaced = false;
    editor["ApplyButton"].onClick = [&] {
        // The first press finds no message yet and meets the unreadable file. The message it
        // causes tells the second press to put a sound picture there first.
        const bool second = !texts(ui2).empty();
        if (second) platform::savePng(gradient(30, 20), editor.file().string());
        editor.ApplyClick();
        // Set on both presses, so what counts is the second: the window closes only once the
        // picture has been read.
        replaced = editor.closed();
    };
    EXPECT_EQ(ui2.showModal(editor), ModalResult::OK);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(texts(ui2).front().find("The edited picture could not be read back"), 0u);
    // The editor was given the test's own bitmap, so the new width shows that it was replaced in
    // place.
    EXPECT_EQ(picture.width(), 30);
    EXPECT_EQ(picture.bitsPerPixel(), 24);
    // Without a temporary folder nothing is written and Apply stays off.
    ScriptUi ui3(parseActions("click CancelButton\n"));
    profiles::TBitmapEditor none(ui3, picture, dir / "missing");
    ui3.showModal(none);
    EXPECT_FALSE(none["ApplyButton"].enabled);
    EXPECT_TRUE(ui3.programs.empty());
}

// Walks through the pages by script, changing tile sizes and page kinds on the way, and expects
// exactly one print job at the end, laid out by the last choices.
TEST(PrintWizard, PagesLayoutAndOneJob) {
    GmaWorld w(200, 150);
    std::vector<charts::SampleVariant> list;
    for (const colour::GmaRecord& r : variants(6)) list.push_back({r, std::string(r.description.view())});
    std::vector<std::tuple<int, int, int, int>> printed;
    profiles::PrintWizardContext context{w.dir / "Samples.gmw", 0,
                                         [&](int kind, const platform::Bitmap& b, int x, int y) {
                                             // The two resolutions are packed into one number, so
                                             // 240 by 240 reads 240240 in the check below.
                                             printed.emplace_back(kind, b.width(), b.height(), x * 1000 + y);
                                         },
                                         w.home, w.profile, w.tmp};
    ScriptUi ui(parseActions("click NextButton\nclick MediumTiles\nclick SmallTiles\nclick NextButton\n"
                             "click NextButton\ncheck RollPage on\ncheck LetterPage on\nclick NextButton\n"
                             "click PrintButton\n"));
    profiles::TPrintWizard wizard(ui, w.driver.colour, list, context);
    EXPECT_FALSE(wizard["BackButton"].enabled);
    // Six variants in rows of five need a second row.
    EXPECT_EQ(wizard["Arrangement"].caption, "5 x 2 tiles.");
    EXPECT_EQ(ui.showModal(wizard), ModalResult::OK);
    EXPECT_FALSE(wizard["NextButton"].enabled) << "on the last page";
    ASSERT_EQ(printed.size(), 1u);
    // 1680 x 540 pixels at 240 to the inch make 7 x 2.25 inches, the layout for the letter page
    // chosen last.
    EXPECT_EQ(printed[0], std::make_tuple(2, 1680, 540, 240 * 1000 + 240));
    EXPECT_EQ(ui.clipboardBitmaps, 1);
    EXPECT_EQ(texts(ui).back(),
              "Samples Printed.\rYou can retrieve the sample windows by\rloading the GMW file into the window list.");
    EXPECT_GT(ui.beeps, 3);

    // The roll page is the settings' width, 1200 mm when it is 0.
    ScriptUi roll(parseActions("check RollPage on\nclick CancelButton\n"));
    profiles::TPrintWizard second(roll, w.driver.colour, list, context);
    roll.showModal(second);
    EXPECT_EQ(second.settings.pageMm, 1200);
    // On the wide roll all six tiles fit into one row.
    EXPECT_EQ(second["Arrangement"].caption, "6 x 1 tiles.");
}

TEST(PrintWizard, PasteTakesTheClipboardPictureAtHeaderSize) {
    GmaWorld w(200, 150);
    std::vector<charts::SampleVariant> list;
    for (const colour::GmaRecord& r : variants(2)) list.push_back({r, std::string(r.description.view())});
    // There is no print callback because this test never gets as far as printing.
    profiles::PrintWizardContext context{w.dir / "Samples.gmw", 0, nullptr, w.home, w.profile, w.tmp};
    ScriptUi ui;
    profiles::TPrintWizard wizard(ui, w.driver.colour, list, context);
    const platform::Bitmap before = wizard.header;
    wizard.click("PasteButton");
    EXPECT_EQ(texts(ui), std::vector<std::string>{"Clipboard does not contain a valid graphic!"});
    // The failed paste leaves the old header in place.
    EXPECT_EQ(wizard.header.width(), before.width());

    platform::Bitmap red(60, 30, 32);
    // The values go in as blue, green, red, so this is pure red.
    red.fill(0, 0, 255);
    ui.setClipboardBitmap(red);
    wizard.click("PasteButton");
    // Still the one message from before: a paste that works says nothing.
    EXPECT_EQ(ui.messages.size(), 1u);
    // 60 x 30 is enlarged four times to 240 x 120, which keeps its shape.
    ASSERT_EQ(wizard.header.width(), 240);
    ASSERT_EQ(wizard.header.height(), 120);
    // Takes a pixel from the middle, away from the edges. The step comes from the header's own
    // depth, which need not be the 32 bits of the pasted picture.
    const std::uint8_t* p = wizard.header.scanLine(60) + 120 * wizard.header.bytesPerPixel();
    EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(wizard["HeaderImage"].picture.width(), 240);
}

}  // namespace
}  // namespace quendra::test
