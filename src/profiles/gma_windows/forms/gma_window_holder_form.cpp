/*
 * Shows the window list as one painted picture: its windows are not controls but entries of a
 * shared list, drawn into Panel1 and hit-tested by hand. Commands that alter the list then call
 * refresh(), which updates the status bar, redraws the panel and announces the change. Positions
 * and sizes live in the list, so the picture can be rebuilt from it at any time. A drag runs from
 * mouse down through mouse move to mouse up, held as a list index and a grip offset. A resize lays
 * out the toolbar first, since the panel and status bar sit beneath it.
 */
#include "profiles/gma_windows/forms/gma_window_holder_form.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/canvas.h"
#include "profiles/gma_windows/picture_scale.h"

namespace quendra::profiles {

using platform::ui::Bounds;
using platform::ui::ControlDef;
using platform::ui::FormDef;
using platform::ui::Kind;

namespace {

// kToolBar is the height of one button row: a gap of 2, a button of 24 and a gap of 2 make 28.
// Change it together with the button measures below.
constexpr int kWidth = 640, kHeight = 480, kToolBar = 28, kStatus = 21;
// Both sizes are used to draw a window's top panel and to decide what was clicked in it, which
// keeps the picture and the mouse handling in step.
constexpr int kToggleSize = 20, kEditWidth = 36;
// The button bounds written out in layout() follow these measures: 2, 58 and 114 for the first
// group, which ends at 168, then 168 + 8 = 176 for the second.
constexpr int kToolButtonWidth = 54, kToolButtonHeight = 24, kToolGap = 2, kToolGroupGap = 8;

// The toolbar's buttons in their groups, left to right.
const std::vector<std::vector<std::string_view>> kToolGroups{
    {"ClearButton", "OpenButton", "SaveButton"},
    {"AddAllButton", "EditCurrentButton", "PrintButton"},
    {"TileButton", "CascadeButton", "SmallButton", "LargeButton"},
};

const FormDef kForm{"TGmaWindowHolder", "GMA Window List", kWidth, kHeight, "sizeable"};

// Built on the first call and kept for later holders. The constructor, the toolbar groups and the
// resize code find controls by these names, so a renamed entry has to be renamed there as well.
const std::vector<ControlDef>& layout() {
    static const std::vector<ControlDef> table{
        {Kind::MenuItem, "FileMenu", "", Bounds{}, "&File"},
        {Kind::MenuItem, "OpenList1", "FileMenu", Bounds{}, "Open List of Window"},
        {Kind::MenuItem, "SaveWindows1", "FileMenu", Bounds{}, "Save Current Windows"},
        {Kind::MenuItem, "PrintSamples1", "FileMenu", Bounds{}, "Print Samples"},
        {Kind::MenuItem, "CloseList1", "FileMenu", Bounds{}, "Close List"},
        {Kind::MenuItem, "WindowsMenu", "", Bounds{}, "&Windows"},
        {Kind::MenuItem, "CloseAll1", "WindowsMenu", Bounds{}, "Close All Windows"},
        {Kind::MenuItem, "Tile1", "WindowsMenu", Bounds{}, "Tile Windows"},
        {Kind::MenuItem, "Cascade1", "WindowsMenu", Bounds{}, "Cascade Windows"},
        {Kind::MenuItem, "Small1", "WindowsMenu", Bounds{}, "Small Windows"},
        {Kind::MenuItem, "Large1", "WindowsMenu", Bounds{}, "Large Windows"},
        {Kind::SpeedButton, "ClearButton", "", Bounds{2, 2, 54, 24}, "Clear", "Clear All Windows"},
        {Kind::SpeedButton, "OpenButton", "", Bounds{58, 2, 54, 24}, "Open", "Open Window List", "disabled"},
        {Kind::SpeedButton, "SaveButton", "", Bounds{114, 2, 54, 24}, "Save", "Save Current Windows", "disabled"},
        {Kind::SpeedButton, "AddAllButton", "", Bounds{176, 2, 54, 24}, "Add All", "Add all Presets"},
        {Kind::SpeedButton, "EditCurrentButton", "", Bounds{232, 2, 54, 24}, "Edit", "Edit Current"},
        {Kind::SpeedButton, "PrintButton", "", Bounds{288, 2, 54, 24}, "Print", "Print Samples"},
        {Kind::SpeedButton, "TileButton", "", Bounds{350, 2, 54, 24}, "Tile", "Tile Windows"},
        {Kind::SpeedButton, "CascadeButton", "", Bounds{406, 2, 54, 24}, "Cascade", "Cascade Windows"},
        {Kind::SpeedButton, "SmallButton", "", Bounds{462, 2, 54, 24}, "Small", "Small Windows"},
        {Kind::SpeedButton, "LargeButton", "", Bounds{518, 2, 54, 24}, "Large", "Large Windows"},
        {Kind::PaintBox, "Panel1", "", Bounds{0, kToolBar, kWidth, kHeight - kToolBar - kStatus}},
        {Kind::StatusBar, "StatusBar1", "", Bounds{0, kHeight - kStatus, kWidth, kStatus}, "", "", "", "Items: 0\n"},
    };
    return table;
}

}  // namespace

// The references to the user interface, engine and list are kept, so these must outlive the
// holder. The handlers capture this, which means the form has to stay at one address once it is
// built.
TGmaWindowHolder::TGmaWindowHolder(platform::Ui& ui, colour::ColourEngine& engine, GmaWindowList& list,
                                   std::filesystem::path hostDir, std::filesystem::path rememberedProfile)
    : Form(kForm, layout()), ui_(ui), engine_(engine), list_(list), hostDir_(std::move(hostDir)),
      remembered_(std::move(rememberedProfile)) {
    description = "The GMA window list needs a display";
    // The list holds its own copy of the two widths. They are set before the first refresh and
    // again in FormResize(), so that the list does not work with an outdated window size.
    list_.holderWidth = clientWidth;
    list_.panelWidth = (*this)["Panel1"].bounds.width;
    (*this)["ClearButton"].onClick = [this] { ClearClick(); };
    (*this)["CloseAll1"].onClick = [this] { ClearClick(); };
    (*this)["OpenButton"].onClick = [this] { OpenClick(); };
    (*this)["OpenList1"].onClick = [this] { OpenClick(); };
    (*this)["SaveButton"].onClick = [this] { SaveClick(); };
    (*this)["SaveWindows1"].onClick = [this] { SaveClick(); };
    (*this)["AddAllButton"].onClick = [this] {
        // The hook may be unset, and calling an empty std::function throws, hence the test. The
        // refresh afterwards shows whatever the hook added to the list.
        if (onAddAll) onAddAll();
        refresh();
    };
    (*this)["EditCurrentButton"].onClick = [this] {
        if (onEditCurrent) onEditCurrent();
    };
    for (const char* name : {"PrintButton", "PrintSamples1"})
        (*this)[name].onClick = [this] {
            if (onPrintSamples) onPrintSamples();
        };
    (*this)["CloseList1"].onClick = [this] { close(platform::ModalResult::OK); };
    for (const char* name : {"TileButton", "Tile1"}) (*this)[name].onClick = [this] { TileClick(); };
    for (const char* name : {"CascadeButton", "Cascade1"}) (*this)[name].onClick = [this] { CascadeClick(); };
    for (const char* name : {"SmallButton", "Small1"}) (*this)[name].onClick = [this] { SmallClick(); };
    for (const char* name : {"LargeButton", "Large1"}) (*this)[name].onClick = [this] { LargeClick(); };
    platform::ui::Control& panel = (*this)["Panel1"];
    panel.onMouseDown = [this](int x, int y) { PanelMouseDown(x, y); };
    panel.onMouseMove = [this](int x, int y) { PanelMouseMove(x, y); };
    panel.onMouseUp = [this](int x, int y) { PanelMouseUp(x, y); };
    // The toolbar is not laid out here: the bounds in the table already fit the initial width of
    // 640, where the last button ends at 572.
    onResize = [this] { FormResize(); };
    refresh();
}

// A group that does not fit the rest of its row starts the next row, and a group wider
// than the window wraps inside itself, so that every button stays in reach however
// narrow the window is made. Returns the toolbar's height.
int TGmaWindowHolder::layOutToolBar() {
    int row = 0, right = 0;   // right: the last button's right edge in the row, 0 while it is empty
    for (const auto& group : kToolGroups) {
        // A group has one gap fewer than it has buttons: three take 3 * 56 - 2 = 166 pixels, four
        // take 222.
        const int groupWidth = static_cast<int>(group.size()) * (kToolButtonWidth + kToolGap) - kToolGap;
        // With a client width of 500 the second group ends at 342. The third would need 342 + 8 +
        // 222 = 572, so it starts row 1. The test for right > 0 keeps a group that is too wide
        // from leaving an empty row behind.
        if (right > 0 && right + kToolGroupGap + groupWidth > clientWidth) ++row, right = 0;
        for (std::size_t i = 0; i < group.size(); ++i) {
            int x = right == 0 ? kToolGap : right + (i == 0 ? kToolGroupGap : kToolGap);
            // Wraps inside a group. The first button of a row stays where it is even if the window
            // is narrower than the button, otherwise the rows would begin with an empty one.
            if (right > 0 && x + kToolButtonWidth > clientWidth) ++row, x = kToolGap;
            (*this)[group[i]].bounds = Bounds{x, kToolGap + row * (kToolButtonHeight + kToolGap), kToolButtonWidth,
                                              kToolButtonHeight};
            right = x + kToolButtonWidth;
        }
    }
    // row is the index of the last row in use, so a single row gives 28 and two rows give 28 + 26
    // = 54.
    return kToolBar + row * (kToolButtonHeight + kToolGap);
}

// The toolbar, the panel and the status bar follow the window's size, and the windows
// are tiled again.
void TGmaWindowHolder::FormResize() {
    const int toolBar = layOutToolBar();
    platform::ui::Control& panel = (*this)["Panel1"];
    panel.bounds.y = toolBar;
    panel.bounds.width = clientWidth;
    // Whatever the toolbar and status bar leave over, for example 480 - 28 - 21 = 431. In a very
    // low window this would reach zero or less, so it is held at 1.
    panel.bounds.height = std::max(clientHeight - toolBar - kStatus, 1);
    platform::ui::Control& status = (*this)["StatusBar1"];
    status.bounds.y = toolBar + panel.bounds.height;
    status.bounds.width = clientWidth;
    list_.holderWidth = clientWidth;
    list_.panelWidth = panel.bounds.width;
    // Must come after the new widths are stored in the list. It also does the redraw, because
    // TileClick() ends in refresh().
    TileClick();
}

// Brings everything on the form that depends on the list up to date. changed() comes last, so the
// new status text and panel picture are in place when the change is announced.
void TGmaWindowHolder::refresh() {
    const bool any = list_.size() > 0;
    (*this)["OpenButton"].enabled = any;
    (*this)["SaveButton"].enabled = any;
    platform::ui::Control& status = (*this)["StatusBar1"];
    status.items = {list_.itemsText(), list_.lastLoaded};
    status.text = list_.itemsText() + (list_.lastLoaded.empty() ? "" : "    " + list_.lastLoaded);
    drawPanel();
    changed();
}

void TGmaWindowHolder::windowAdded() {
    // The list placed the window at the cascade offset when it was added.
    refresh();
}

// Paints the windows in list order, so a later entry covers an earlier one where they overlap.
// windowAt() relies on this order.
void TGmaWindowHolder::drawPanel() {
    platform::ui::Control& panel = (*this)["Panel1"];
    platform::Bitmap picture(std::max(panel.bounds.width, 1), std::max(panel.bounds.height, 1), 24);
    {
        platform::Canvas canvas(picture);
        canvas.fill({128, 128, 128});
        canvas.setFont(platform::Font{"Arial", 11});
        for (const GmaWindow& w : list_.windows()) {
            if (!w.visible) continue;
            const int width = w.width();
            canvas.fillRect({w.x, w.y, width, kGmaWindowTopPanel}, {212, 208, 200});
            canvas.frameRect({w.x + 2, w.y + 2, kToggleSize, kToggleSize}, {{64, 64, 64}, 1});
            canvas.text(w.x + 7, w.y + 5, w.small ? "S" : "B", {0, 0, 0});
            canvas.frameRect({w.x + width - kEditWidth - 2, w.y + 2, kEditWidth, kToggleSize}, {{64, 64, 64}, 1});
            // The original's window has no "Edit".
            const platform::Rgb editColour = w.original() ? platform::Rgb{128, 128, 128} : platform::Rgb{0, 0, 0};
            canvas.text(w.x + width - kEditWidth + 5, w.y + 5, "Edit", editColour);
            // Keeps a long caption off the toggle and the Edit box. For a window 200 wide the clip
            // runs from 26 to 158, and the Edit box starts at 162. The minimum of 1 keeps the clip
            // from going empty or negative in a narrow window.
            canvas.setClip({w.x + kToggleSize + 6, w.y, std::max(1, width - kToggleSize - kEditWidth - 12),
                            kGmaWindowTopPanel});
            canvas.text(w.x + kToggleSize + 6, w.y + 5, w.caption, {0, 0, 0});
            canvas.resetClip();
            // The picture is written straight into the bitmap's rows below, so pending canvas
            // drawing has to be finished first or it could land on top of it.
            canvas.flush();
            if (!w.picture.empty()) {
                // A small window shows a copy at half width and height. The stored picture keeps
                // its full size, so switching back to large loses nothing.
                const platform::Bitmap shown =
                    w.small ? scalePicture(w.picture, w.picture.width() / 2, w.picture.height() / 2) : w.picture;
                for (int y = 0; y < shown.height(); ++y) {
                    const int ty = w.y + kGmaWindowTopPanel + y;
                    // Direct row access has no clipping of its own. Windows can be dragged partly
                    // out of the panel, so rows and columns outside the bitmap are skipped here
                    // and below.
                    if (ty < 0 || ty >= picture.height()) continue;
                    for (int x = 0; x < shown.width(); ++x) {
                        const int tx = w.x + x;
                        if (tx < 0 || tx >= picture.width()) continue;
                        // The target has 3 bytes per pixel, while the source steps by its own
                        // pixel size. With 4 bytes per pixel, column 2 is read from byte 8 and the
                        // fourth byte is dropped.
                        std::copy_n(shown.scanLine(y) + x * shown.bytesPerPixel(), 3, picture.scanLine(ty) + tx * 3);
                    }
                }
            }
            // Drawn after the picture, so that the frame stays visible along its edges.
            canvas.frameRect({w.x, w.y, width, w.height()}, {{0, 0, 0}, 1});
        }
        canvas.flush();
    }
    // The picture is moved away only after the inner block has ended, when the canvas that refers
    // to it is gone.
    panel.setPicture(std::move(picture));
}

// Searches from the last entry to the first, the reverse of the drawing order, so the window seen
// on top gets the click. Right and bottom edges are exclusive, hidden windows are passed over, and
// an empty list gives no hit.
std::optional<std::size_t> TGmaWindowHolder::windowAt(int x, int y) const {
    const auto& windows = list_.windows();
    for (std::size_t i = windows.size(); i-- > 0;) {
        const GmaWindow& w = windows[i];
        const int width = w.width();
        if (w.visible && x >= w.x && x < w.x + width && y >= w.y && y < w.y + w.height()) return i;
    }
    return std::nullopt;
}

void TGmaWindowHolder::ClearClick() {
    if (list_.size() == 0) {
        ui_.messageDlg("No Windows to Close!", platform::MsgType::Information, platform::mbOK);
        return;
    }
    if (ui_.messageDlg("Are you sure you want to close current windows?", platform::MsgType::Confirmation,
                       platform::mbYesNo) != platform::ModalResult::Yes)
        return;
    list_.clear();
    refresh();
}

// A file that cannot be read or holds no windows ends here with a message and without a refresh. A
// different profile or skipped entries only cause a message, and the windows that did load are
// shown. When nothing could be loaded the result is false even though the refresh took place.
bool TGmaWindowHolder::openWindowList(const std::filesystem::path& file) {
    WindowListLoad load;
    try {
        load = list_.load(file, engine_, remembered_.filename().string());
    } catch (const std::exception& e) {
        ui_.messageDlg(e.what(), platform::MsgType::Error, platform::mbOK);
        return false;
    }
    if (load.empty) {
        ui_.messageDlg("This file does not contain any GMA Windows", platform::MsgType::Warning, platform::mbOK);
        return false;
    }
    if (load.differentProfile)
        ui_.messageDlg("These GMA Windows where created for a different profile!\r\r" + load.fileProfile + "\r" +
                           remembered_.filename().string(),
                       platform::MsgType::Error, platform::mbOK);
    if (!load.skipped.empty()) {
        std::string text = "Some GMA Windows could not be read and were skipped:";
        for (const std::string& s : load.skipped) text += "\r" + s;
        ui_.messageDlg(text, platform::MsgType::Warning, platform::mbOK);
    }
    refresh();
    return load.loaded > 0;
}

void TGmaWindowHolder::OpenClick() {
    const auto file = ui_.openFileDialog("Open Gamut Mapping Windows", {{std::string(kWindowListFilter), "*.gmw"}},
                                         hostDir_.string());
    if (!file) return;
    openWindowList(*file);
}

// Writes the same profile file name that openWindowList() passes to the list for comparison. An
// exception is turned into a message box, so callers get no sign of a failed save.
void TGmaWindowHolder::saveWindowList(const std::filesystem::path& file) {
    try {
        list_.save(file, remembered_.filename().string());
    } catch (const std::exception&) {
        ui_.messageDlg("Unable to Save File!\r\r" + file.string(), platform::MsgType::Error, platform::mbOK);
    }
}

void TGmaWindowHolder::SaveClick() {
    auto file = ui_.saveFileDialog("Save Gamut Mapping Windows", {{std::string(kWindowListFilter), "*.gmw"}},
                                   (hostDir_ / "").string());
    if (!file) return;
    std::filesystem::path path(*file);
    // "samples" becomes "samples.gmw", while a name that already has an extension, such as
    // "samples.txt", is kept as typed.
    if (!path.has_extension()) path += ".gmw";
    saveWindowList(path);
}

void TGmaWindowHolder::TileClick() {
    list_.tile();
    refresh();
}

void TGmaWindowHolder::CascadeClick() {
    list_.cascade();
    refresh();
}

void TGmaWindowHolder::SmallClick() {
    list_.setAllSmall(true);
    refresh();
}

void TGmaWindowHolder::LargeClick() {
    list_.setAllSmall(false);
    refresh();
}

// Splits the window under the pointer into zones, using coordinates relative to its corner. In the
// top panel the left end toggles the size, the right end edits and the part between starts a drag.
// A click below the top panel picks the window.
void TGmaWindowHolder::PanelMouseDown(int x, int y) {
    const auto hit = windowAt(x, y);
    if (!hit) return;
    GmaWindow& w = list_.windows()[*hit];
    const int width = w.width();
    const int rx = x - w.x, ry = y - w.y;
    if (ry < kGmaWindowTopPanel) {
        // The toggle is drawn from 2 to 22, so a limit of 24 also accepts clicks just beside it.
        if (rx < kToggleSize + 4) {
            w.small = !w.small;
        } else if (rx >= width - kEditWidth - 2) {
            // The window is picked first so that the edit hook finds it as the current one. If
            // pick() refuses, the hook is not called.
            if (list_.pick(*hit) && onEditCurrent) onEditCurrent();
        } else {
            dragging_ = *hit;
            // The grip offset keeps the window from jumping to the pointer. A window at x = 100
            // gripped at 130 stores 30, and with the pointer at 150 it is asked to move to 120.
            dragDx_ = rx;
            dragDy_ = ry;
        }
    } else {
        list_.pick(*hit);
    }
    refresh();
}

// Does nothing unless a drag is under way. The index in dragging_ must still name the same entry,
// so the list must not be reordered or shortened during a drag. snap() has the last word on the
// position.
void TGmaWindowHolder::PanelMouseMove(int x, int y) {
    if (!dragging_) return;
    const auto [nx, ny] = list_.snap(*dragging_, x - dragDx_, y - dragDy_);
    GmaWindow& w = list_.windows()[*dragging_];
    w.x = nx;
    w.y = ny;
    refresh();
}

// Applies the release position as a final move before the drag ends. Resetting first would make
// that move do nothing.
void TGmaWindowHolder::PanelMouseUp(int x, int y) {
    PanelMouseMove(x, y);
    dragging_.reset();
}

}  // namespace quendra::profiles
