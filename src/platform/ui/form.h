#pragma once
// The control model: our small stand-in for the forms of the driver's windows.
//
// A form owns its controls, its menu, its timers and its modal result. Its layout is
// data (one table of ControlDef rows per form, written once); a window's class derives
// from Form and only adds the event handlers. Backends (Qt, the scripted one of the
// tests) build their widgets from the same controls and feed the user's input back
// through the input functions below (click, typeText, select, ...), so a click does the
// same thing wherever it comes from. Setting a property from code never fires an event.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap.h"
#include "platform/rgb.h"
#include "platform/ui.h"

namespace quendra::platform::ui {

enum class Kind {
    Label, Button, SpeedButton, CheckBox, RadioButton, Edit, NumEdit, SpinEdit, ComboBox, ListBox, TreeView,
    ScrollBar, PageControl, TabSheet, PaintBox, Image, Shape, Bevel, ProgressBar, Gauge, StatusBar, Memo,
    GroupBox, Panel, MenuItem,
};

std::string_view kindName(Kind kind);

struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;
};

// One row of a form's table. props is a space-separated list of words:
//   checked down hidden disabled bold allowallup readonly sorted
//   group=N min=X max=X step=X decimals=N index=N tag=N modal=ok|cancel|abort|yes|no
//   colour=R,G,B font=R,G,B style=needle|bar (gauges) shape=rect|frame (shapes)
//   menu=NAME (a button that drops down the items of that menu item)
// items are the lines of a list, a combo box, a memo or the panels of a status bar ('\n').
struct ControlDef {
    Kind kind;
    std::string_view name;
    std::string_view parent;     // "" = the form
    Bounds bounds;
    std::string_view caption = {};
    std::string_view hint = {};
    std::string_view props = {};
    std::string_view items = {};
};

// The form itself: caption, client size and its own words (tool sizeable stayontop
// centred modal colour=R,G,B keypreview).
struct FormDef {
    std::string_view name;
    std::string_view caption;
    int clientWidth = 0, clientHeight = 0;
    std::string_view props = {};
};

class Form;

struct Control {
    Kind kind = Kind::Label;
    std::string name, parent;
    Bounds bounds;
    std::string caption, hint, text;
    bool enabled = true, visible = true, checked = false, down = false;
    bool bold = false, readOnly = false, allowAllUp = false;
    int group = 0, tag = 0;
    std::vector<std::string> items;
    int itemIndex = -1;                      // lists; the active page of a page control
    std::vector<int> itemLevels;             // tree views: each item's depth, items in pre-order (empty: all 0)
    bool expanded = true;                    // tree views: the whole tree expanded or collapsed
    double position = 0, min = 0, max = 100, step = 1;
    int decimals = 0;
    std::optional<Rgb> colour, fontColour;
    std::string style;                       // gauges: "needle" or "bar"; shapes
    std::string dropDownMenu;                // buttons: the menu item whose items drop down from it
    ModalResult modalResult = ModalResult::None;
    Bitmap picture;                          // paint boxes and images
    std::uint32_t pictureVersion = 0;        // bumped by setPicture / pictureChanged

    // Events. Handlers are set by the window's class.
    std::function<void()> onClick, onChange, onEndScroll;
    std::function<void()> onRightClick;      // buttons and paint boxes: the right mouse button
    std::function<void(int x, int y)> onMouseDown, onMouseMove, onMouseUp;
    std::function<void(std::string_view key)> onKey;

    void setPicture(Bitmap bitmap) {
        picture = std::move(bitmap);
        ++pictureVersion;
    }
    void pictureChanged() { ++pictureVersion; }
    // The number a numeric or spin edit holds: its text read as a decimal number.
    std::optional<double> number() const;
    // Shows v with the edit's decimals.
    void setNumber(double v);
};

// A control name the form does not have, a value outside a control's range, and other
// input a form refuses.
class FormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Timer {
    std::string name;
    int interval = 1000;     // ms
    bool enabled = false;
    std::function<void()> onTimer;
};

// What a backend does for a form it shows (the Qt widgets): told when code changed a
// property so the widgets follow.
class FormView {
public:
    virtual ~FormView() = default;
    virtual void formChanged() = 0;
    virtual void closeView() = 0;
};

class Form {
public:
    Form(const FormDef& form, std::initializer_list<ControlDef> controls);
    Form(const FormDef& form, const std::vector<ControlDef>& controls);
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    std::string name, caption;
    int clientWidth, clientHeight;
    bool toolWindow = false, sizeable = false, stayOnTop = false, centred = false, keyPreview = false;
    std::optional<Rgb> colour;
    int left = 0, top = 0;                       // where the form goes on screen (when not centred)
    // What the terminal calls the window when it cannot be shown: "The black-generation
    // editor needs a display ...".
    std::string description;
    ModalResult modalResult = ModalResult::None;
    int tag = 0;
    // The modifier keys held at the last mouse event (set by the backend before it).
    bool ctrlHeld = false, shiftHeld = false;

    // Throws FormError naming the control when the form has none of that name.
    Control& operator[](std::string_view name);
    const Control& operator[](std::string_view name) const;
    Control* find(std::string_view name);
    std::deque<Control>& controls() { return controls_; }
    const std::deque<Control>& controls() const { return controls_; }
    // The menu item of that caption ('&' ignored), or none.
    Control* findMenuItem(std::string_view caption);

    std::deque<Timer>& timers() { return timers_; }
    Timer& addTimer(std::string name, int interval, std::function<void()> onTimer);

    // Form events.
    std::function<void()> onShow, onClose, onDeactivate, onPaint;
    std::function<void()> onResize;   // the client size changed (a sizeable form the user resized)
    std::function<void(bool& canClose)> onCloseQuery;
    std::function<void(std::string_view key)> onKey;   // with keyPreview, before the control's

    // ---- What the user does (backends and scripts call these) ----
    // A click: toggles check boxes, checks radio buttons (releasing the others of the
    // parent), presses or releases speed buttons of a group, sets the form's modal
    // result from a button's; then the control's click handler.
    void click(Control& c);
    void click(std::string_view name) { click((*this)[name]); }
    // A right click on a button or paint box: its right-click handler.
    void rightClick(Control& c);
    // The client area resized by the user (at least 1 x 1): the new size, then the resize
    // handler; nothing when the size stays.
    void resize(int width, int height);
    // Typed text (edits, numeric and spin edits, memos, combo boxes): change handler.
    void typeText(Control& c, std::string_view text);
    // A list entry by index (-1 = none): change and click handlers. Throws FormError out of range.
    void select(Control& c, int index);
    // A check box set on or off: click handler when it changed.
    void setChecked(Control& c, bool on);
    // A scroll bar's thumb (or the page of a page control) moved: change, then end-of-scroll handlers.
    void scroll(Control& c, double position);
    enum class Mouse { Down, Move, Up };
    void mouse(Control& c, Mouse what, int x, int y);
    void key(Control& c, std::string_view key);
    // The close button of the window: asks the close query; true when the form closed
    // (modal result Cancel when none was set).
    bool requestClose();
    // Closes from code (a handler): the modal result, or Cancel.
    void close(ModalResult result = ModalResult::Cancel);
    void fireTimers(int elapsedMs);   // the scripted backend's clock
    bool closed() const { return modalResult != ModalResult::None; }

    // Code changed properties: the shown widgets follow.
    void changed() {
        if (view_) view_->formChanged();
    }
    void setView(FormView* view) { view_ = view; }
    FormView* view() const { return view_; }

private:
    void build(const FormDef& form, const std::vector<ControlDef>& controls);
    std::deque<Control> controls_;
    std::deque<Timer> timers_;
    std::vector<int> timerElapsed_;
    FormView* view_ = nullptr;
};

}  // namespace quendra::platform::ui
