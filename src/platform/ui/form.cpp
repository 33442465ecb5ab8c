/*
 * Builds a window's controls from its table rows and carries out what the user does to them. The
 * constructors pass the table to build, which stops with a logic_error on a row it cannot read.
 * Input functions such as click, typeText and select first refuse a disabled or hidden control,
 * then change its state, run its handlers and call changed() so that an attached view follows. A
 * form counts as open while modalResult is None, which is why the closing functions and the timer
 * loop test or set that field. The terminal fallback of Ui::showModal stands at the end.
 */
#include "platform/ui/form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"
#include "platform/text.h"

namespace quendra::platform::ui {

namespace {

// Empty pieces are dropped, so extra blanks between properties do no harm, but with '\n' they
// stay, because a blank line is an entry of its own: "a\n\nb" gives three. A separator at the very
// end adds nothing. The pieces are views into s, so the text must outlive them.
std::vector<std::string_view> words(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    while (!s.empty()) {
        const auto p = s.find(sep);
        std::string_view w = s.substr(0, p);
        if (!w.empty() || sep == '\n') out.push_back(w);
        if (p == std::string_view::npos) break;
        s.remove_prefix(p + 1);
    }
    return out;
}

// The whole word has to be a number; "12px" and an empty value both throw. The error is a
// logic_error, not a FormError, so the catch in ScriptUi::apply does not turn it into a script
// error.
double numberOf(std::string_view v, std::string_view what) {
    double d = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || end != v.data() + v.size())
        throw std::logic_error("form table: bad number in " + std::string(what));
    return d;
}

// "255,128,0" gives the three parts in the order red, green, blue; any other count of parts
// throws.
Rgb colourOf(std::string_view v) {
    const auto parts = words(v, ',');
    if (parts.size() != 3) throw std::logic_error("form table: colour " + std::string(v));
    return {static_cast<std::uint8_t>(numberOf(parts[0], v)), static_cast<std::uint8_t>(numberOf(parts[1], v)),
            static_cast<std::uint8_t>(numberOf(parts[2], v))};
}

ModalResult modalOf(std::string_view v) {
    if (v == "ok") return ModalResult::OK;
    if (v == "cancel") return ModalResult::Cancel;
    if (v == "abort") return ModalResult::Abort;
    if (v == "yes") return ModalResult::Yes;
    if (v == "no") return ModalResult::No;
    throw std::logic_error("form table: modal result " + std::string(v));
}

// Drops each '&', so "&Open" and "Open" compare equal in findMenuItem.
std::string withoutAmpersand(std::string_view s) {
    std::string out;
    for (char ch : s)
        if (ch != '&') out += ch;
    return out;
}

// Used by build to decide whether the items column is read, and by select to decide whether there
// is something to choose. Page controls are tested apart at both places, since their entries also
// come from their tab sheets.
bool hasItems(Kind k) {
    return k == Kind::ComboBox || k == Kind::ListBox || k == Kind::TreeView || k == Kind::Memo ||
           k == Kind::StatusBar;
}

bool takesText(Kind k) {
    return k == Kind::Edit || k == Kind::NumEdit || k == Kind::SpinEdit || k == Kind::Memo || k == Kind::ComboBox;
}

}  // namespace

// The enum value is the index, so the names must keep the order of Kind; a kind inserted there
// needs its name at the same place here.
std::string_view kindName(Kind kind) {
    static constexpr std::string_view names[] = {
        "label", "button", "speed button", "check box", "radio button", "edit", "numeric edit", "spin edit",
        "combo box", "list box", "tree view", "scroll bar", "page control", "tab sheet", "paint box", "image",
        "shape", "bevel", "progress bar", "gauge", "status bar", "memo", "group box", "panel", "menu item"};
    return names[static_cast<int>(kind)];
}

// Gives nothing for empty text, for text with something left after the number ("12x"), and for
// "inf" or "nan", which from_chars accepts and the isfinite test removes.
std::optional<double> Control::number() const {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The rounded text is all that is kept: with decimals 2, 3.14159 is stored as "3.14", and number()
// then reads 3.14.
void Control::setNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    text = buf;
}

Form::Form(const FormDef& form, std::initializer_list<ControlDef> controls)
    : Form(form, std::vector<ControlDef>(controls)) {}

Form::Form(const FormDef& form, const std::vector<ControlDef>& controls)
    : name(form.name), caption(form.caption), clientWidth(form.clientWidth), clientHeight(form.clientHeight) {
    build(form, controls);
}

// Handles the form's own words first, then the rows in table order. The order of rows matters: a
// parent comes before its children, and tab sheets number the pages in the order they appear.
void Form::build(const FormDef& form, const std::vector<ControlDef>& defs) {
    for (std::string_view w : words(form.props, ' ')) {
        if (w == "tool") toolWindow = true;
        else if (w == "sizeable") sizeable = true;
        else if (w == "stayontop") stayOnTop = true;
        else if (w == "centred") centred = true;
        else if (w == "keypreview") keyPreview = true;
        else if (w.starts_with("colour=")) colour = colourOf(w.substr(7));
        else if (w.starts_with("tag=")) tag = static_cast<int>(numberOf(w.substr(4), w));
        else throw std::logic_error("form table: unknown form property " + std::string(w));
    }
    for (const ControlDef& d : defs) {
        // find ignores case, so "Ok" and "OK" count as the same name.
        if (find(d.name)) throw std::logic_error("form table: two controls named " + std::string(d.name));
        // Asking for the parent to exist already also rules out loops in the parent chain.
        if (!d.parent.empty() && !find(d.parent))
            throw std::logic_error("form table: " + std::string(d.name) + " before its parent " + std::string(d.parent));
        // A deque keeps references to its elements valid when one is added at the end, so pointers
        // handed out by find survive later rows; a vector would break them.
        Control& c = controls_.emplace_back();
        c.kind = d.kind;
        c.name = d.name;
        c.parent = d.parent;
        c.bounds = d.bounds;
        c.caption = d.caption;
        c.hint = d.hint;
        // typeText checks the range only when max is above min. Without this reset, Control's
        // default of 0 to 100 would limit each numeric edit. With only max=10 in the row, the
        // range becomes 0 to 10.
        if (c.kind == Kind::NumEdit || c.kind == Kind::SpinEdit) c.min = c.max = 0;   // no limits unless given
        if (hasItems(c.kind) || c.kind == Kind::PageControl)
            for (std::string_view line : words(d.items, '\n')) c.items.emplace_back(line);
        // A memo keeps its lines in text, where typeText also writes, so the items are joined
        // again and cleared: "a\nb\n" becomes "a\nb".
        if (c.kind == Kind::Memo) {
            for (std::size_t i = 0; i < c.items.size(); ++i) c.text += (i ? "\n" : "") + c.items[i];
            c.items.clear();
        }
        for (std::string_view w : words(d.props, ' ')) {
            // A word without '=' is its own key with an empty value, so a bare "min" ends as a bad
            // number. Flags are compared as whole words, so "checked=1" is refused as unknown.
            // Values cannot contain blanks, because the blank separates the words.
            const auto eq = w.find('=');
            const std::string_view key = w.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : w.substr(eq + 1);
            if (w == "checked") c.checked = true;
            else if (w == "down") c.down = true;
            else if (w == "hidden") c.visible = false;
            else if (w == "disabled") c.enabled = false;
            else if (w == "bold") c.bold = true;
            else if (w == "readonly") c.readOnly = true;
            else if (w == "allowallup") c.allowAllUp = true;
            else if (key == "group") c.group = static_cast<int>(numberOf(value, w));
            else if (key == "min") c.min = numberOf(value, w);
            else if (key == "max") c.max = numberOf(value, w);
            else if (key == "step") c.step = numberOf(value, w);
            else if (key == "decimals") c.decimals = static_cast<int>(numberOf(value, w));
            else if (key == "index") c.itemIndex = static_cast<int>(numberOf(value, w));
            else if (key == "tag") c.tag = static_cast<int>(numberOf(value, w));
            else if (key == "position") c.position = numberOf(value, w);
            else if (key == "modal") c.modalResult = modalOf(value);
            else if (key == "colour") c.colour = colourOf(value);
            else if (key == "font") c.fontColour = colourOf(value);
            else if (key == "style") c.style = value;
            else if (key == "menu") c.dropDownMenu = value;
            else throw std::logic_error("form table: unknown property " + std::string(w) + " of " + c.name);
        }
        // For edits and combo boxes the caption column holds the starting text. This runs after
        // the properties, because a valid index= must be known before it can replace the text of a
        // combo box; an index out of range leaves the caption standing.
        if (c.kind == Kind::Edit || c.kind == Kind::ComboBox) c.text = c.caption;
        if ((c.kind == Kind::NumEdit || c.kind == Kind::SpinEdit) && !c.caption.empty()) c.text = c.caption;
        if (c.kind == Kind::ComboBox && c.itemIndex >= 0 && c.itemIndex < static_cast<int>(c.items.size()))
            c.text = c.items[static_cast<std::size_t>(c.itemIndex)];
        // The first page is active unless the row says otherwise. The index cannot be checked
        // against the pages here, since the tab sheets follow in later rows.
        if (c.kind == Kind::PageControl && c.itemIndex < 0) c.itemIndex = 0;
        if (c.kind == Kind::TabSheet) {
            Control& pages = *find(c.parent);
            if (pages.kind != Kind::PageControl)
                throw std::logic_error("form table: tab sheet " + c.name + " outside a page control");
            // The page control collects the captions of its sheets, so entry i is the i-th sheet
            // in the table, and select can check a page index against the size of items.
            pages.items.push_back(c.caption);
        }
    }
}

// Returns the first control of that name, ignoring case, or nullptr; build makes sure the table
// holds no second one.
Control* Form::find(std::string_view n) {
    for (Control& c : controls_)
        if (equalsIgnoreCase(c.name, n)) return &c;
    return nullptr;
}

Control& Form::operator[](std::string_view n) {
    if (Control* c = find(n)) return *c;
    throw FormError("The window \"" + caption + "\" has no control " + std::string(n));
}

// The cast is harmless because the lookup changes nothing and the result is const again.
const Control& Form::operator[](std::string_view n) const { return const_cast<Form&>(*this)[n]; }

// With equal captions in several menus the first in table order is returned. Disabled items are
// found too; click is what refuses them.
Control* Form::findMenuItem(std::string_view cap) {
    const std::string wanted = withoutAmpersand(cap);
    for (Control& c : controls_)
        if (c.kind == Kind::MenuItem && equalsIgnoreCase(withoutAmpersand(c.caption), wanted)) return &c;
    return nullptr;
}

// timers_ and timerElapsed_ run in parallel, index by index, so timers must be added through this
// function and not through timers(), or fireTimers would read past the end of timerElapsed_. A new
// timer is disabled until the caller enables it.
Timer& Form::addTimer(std::string timerName, int interval, std::function<void()> onTimer) {
    Timer& t = timers_.emplace_back();
    t.name = std::move(timerName);
    t.interval = interval;
    t.onTimer = std::move(onTimer);
    timerElapsed_.push_back(0);
    return t;
}

namespace {
// Looks at the control's own flags, not at those of its parent. When it is both disabled and
// hidden, the message says disabled.
void refuseDisabled(const Form& f, const Control& c) {
    if (!c.enabled || !c.visible)
        throw FormError("The control " + c.name + " of \"" + f.caption + "\" is " +
                        (c.enabled ? "hidden" : "disabled"));
}
}  // namespace

// The state changes before the handler runs, so the handler sees the new one. The control and the
// form must still exist after the handler returns, because both are used again.
void Form::click(Control& c) {
    refuseDisabled(*this, c);
    switch (c.kind) {
        case Kind::CheckBox: c.checked = !c.checked; break;
        case Kind::RadioButton:
            // The loop also clears c itself, which is why it is checked after the loop and not
            // before.
            for (Control& other : controls_)
                if (other.kind == Kind::RadioButton && other.parent == c.parent && other.group == c.group)
                    other.checked = false;
            c.checked = true;
            break;
        case Kind::SpeedButton:
            // Group 0 is a plain push button without a state. In other groups a second click
            // releases the button only with allowAllUp; otherwise one stays down. Unlike radio
            // buttons, the group is not divided by parent, so its number counts for the whole
            // form.
            if (c.group != 0) {
                if (c.down && c.allowAllUp) c.down = false;
                else {
                    for (Control& other : controls_)
                        if (other.kind == Kind::SpeedButton && other.group == c.group) other.down = false;
                    c.down = true;
                }
            }
            break;
        default: break;
    }
    if (c.onClick) c.onClick();
    // The button's result comes after the handler and only if the form is still open, so a result
    // the handler gave to close() is kept.
    if (c.modalResult != ModalResult::None && !closed()) modalResult = c.modalResult;
    changed();
}

// All checks come before the first change, so refused text leaves the control as it was and runs
// no handler.
void Form::typeText(Control& c, std::string_view text) {
    refuseDisabled(*this, c);
    if (!takesText(c.kind)) throw FormError("The control " + c.name + " takes no text");
    if (c.readOnly) throw FormError("The control " + c.name + " is read-only");
    if ((c.kind == Kind::NumEdit || c.kind == Kind::SpinEdit) && c.max > c.min) {
        // The probe reads the new text by the same rules as number() without touching c. With
        // limits 0 and 10, "12" is refused and "10" passes. Text that is no number, such as a
        // half-typed "-", is stored, and number() then gives nothing.
        Control probe;
        probe.text = text;
        if (auto v = probe.number(); v && (*v < c.min || *v > c.max)) {
            char range[96];
            std::snprintf(range, sizeof range, "%g ... %g", c.min, c.max);
            throw FormError("The value " + std::string(text) + " is outside " + range + " of " + c.name);
        }
    }
    c.text = text;
    if (c.kind == Kind::ComboBox) {
        // Typed text that equals an entry selects it, case included; otherwise the index is -1.
        // With equal entries the last one wins.
        c.itemIndex = -1;
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i] == text) c.itemIndex = static_cast<int>(i);
    }
    if (c.onChange) c.onChange();
    changed();
}

// The handlers run even when the index is the one already selected. -1 clears the selection, and
// with it the text of a combo box.
void Form::select(Control& c, int index) {
    refuseDisabled(*this, c);
    if (!hasItems(c.kind) && c.kind != Kind::PageControl)
        throw FormError("The control " + c.name + " has no entries to choose from");
    if (index < -1 || index >= static_cast<int>(c.items.size()))
        throw FormError("The control " + c.name + " has no entry " + std::to_string(index));
    c.itemIndex = index;
    if (c.kind == Kind::ComboBox) c.text = index >= 0 ? c.items[static_cast<std::size_t>(index)] : std::string();
    if (c.onChange) c.onChange();
    // Turning a page counts as a change but not as a click.
    if (c.kind != Kind::PageControl && c.onClick) c.onClick();
    changed();
}

void Form::setChecked(Control& c, bool on) {
    if (c.kind != Kind::CheckBox && c.kind != Kind::RadioButton && c.kind != Kind::SpeedButton &&
        c.kind != Kind::MenuItem)
        throw FormError("The control " + c.name + " cannot be checked");
    const bool now = c.kind == Kind::SpeedButton ? c.down : c.checked;
    // Asking for the state the control already has does nothing, even on a disabled control,
    // because this comes before refuseDisabled.
    if (now == on) return;
    if (c.kind == Kind::RadioButton && !on) throw FormError("A radio button is released by checking another one");
    if (c.kind == Kind::SpeedButton && c.group == 0) throw FormError("The button " + c.name + " does not stay down");
    // click does not toggle a menu item's check mark, so it is set here, before the handler.
    if (c.kind == Kind::MenuItem) {
        refuseDisabled(*this, c);
        c.checked = on;
        if (c.onClick) c.onClick();
        changed();
        return;
    }
    // The states are known to differ here, so for a check box a single click gives the wanted one.
    click(c);
}

void Form::scroll(Control& c, double position) {
    refuseDisabled(*this, c);
    // The position is cut to a page index (1.9 gives page 1), and select does the range check and
    // the change event; onEndScroll does not run for pages.
    if (c.kind == Kind::PageControl) {
        select(c, static_cast<int>(position));
        return;
    }
    if (c.kind != Kind::ScrollBar && c.kind != Kind::ProgressBar && c.kind != Kind::Gauge)
        throw FormError("The control " + c.name + " does not scroll");
    // A position outside the range is refused, not moved to the nearest end; min and max
    // themselves are allowed.
    if (position < c.min || position > c.max) {
        char range[96];
        std::snprintf(range, sizeof range, "%g ... %g", c.min, c.max);
        throw FormError("The position " + std::to_string(position) + " is outside " + range + " of " + c.name);
    }
    c.position = position;
    if (c.onChange) c.onChange();
    if (c.onEndScroll) c.onEndScroll();
    changed();
}

void Form::resize(int width, int height) {
    width = std::max(width, 1), height = std::max(height, 1);
    // Compared after raising to 1, so a resize to 0 x 0 of a 1 x 1 form runs no handler.
    if (width == clientWidth && height == clientHeight) return;
    clientWidth = width, clientHeight = height;
    if (onResize) onResize();
    changed();
}

void Form::rightClick(Control& c) {
    refuseDisabled(*this, c);
    if (c.onRightClick) c.onRightClick();
    changed();
}

void Form::mouse(Control& c, Mouse what, int x, int y) {
    refuseDisabled(*this, c);
    const auto& handler = what == Mouse::Down ? c.onMouseDown : what == Mouse::Move ? c.onMouseMove : c.onMouseUp;
    if (handler) handler(x, y);
    changed();
}

// The form's handler may close the window; the control then no longer gets the key.
void Form::key(Control& c, std::string_view k) {
    if (keyPreview && onKey) onKey(k);
    if (closed()) return;
    if (c.onKey) c.onKey(k);
    changed();
}

// Does not call closeView, unlike close(): whoever asks takes down the window itself when this
// returns true. A refusal still calls changed(), since the query handler may have altered
// properties. A result set earlier is kept.
bool Form::requestClose() {
    bool canClose = true;
    if (onCloseQuery) onCloseQuery(canClose);
    if (!canClose) {
        changed();
        return false;
    }
    if (!closed()) modalResult = ModalResult::Cancel;
    if (onClose) onClose();
    return true;
}

// Does not ask onCloseQuery. None is replaced because it would mean the form is still open. The
// result is set before onClose, so that handler already sees closed() as true.
void Form::close(ModalResult result) {
    modalResult = result == ModalResult::None ? ModalResult::Cancel : result;
    if (onClose) onClose();
    if (view_) view_->closeView();
}

// Time left over is carried to the next call: with an interval of 100, a call with 250 fires twice
// and keeps 50. Timers run one after another, each with all its ticks, and are not interleaved by
// time.
void Form::fireTimers(int elapsedMs) {
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer& t = timers_[i];
        if (!t.enabled || t.interval <= 0) continue;
        timerElapsed_[i] += elapsedMs;
        // Tested again after each tick, because the handler may disable its timer or close the
        // form.
        while (timerElapsed_[i] >= t.interval && t.enabled && !closed()) {
            timerElapsed_[i] -= t.interval;
            if (t.onTimer) t.onTimer();
        }
    }
    changed();
}

}  // namespace quendra::platform::ui

namespace quendra::platform {

// Used when a backend does not override it: the message goes to stderr and the form ends as
// cancelled without onShow having run.
ModalResult Ui::showModal(ui::Form& form) {
    const std::string what = form.description.empty() ? "\"" + form.caption + "\" window" : form.description;
    std::fprintf(stderr, "The %s needs a display (DISPLAY or WAYLAND_DISPLAY)\n", what.c_str());
    form.modalResult = ModalResult::Cancel;
    return ModalResult::Cancel;
}

bool Ui::startProgram(const std::vector<std::string>& argv) { return spawnDetached(argv); }

}  // namespace quendra::platform
