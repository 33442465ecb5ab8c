/*
 * Plays a text script against forms in place of a user. parseActions checks the whole text and
 * turns it into a list of actions; ScriptUi then takes them one by one through next_, from run for
 * a modal form and from processMessages for a modeless one. Both hand the action to apply, which
 * calls the form's input functions. Answers and file names are queued as they are met and used up
 * by the dialogs that handlers open later, so they must stand before the action that opens the
 * dialog. Errors carry the script line last applied.
 */
#include "platform/ui/script.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <thread>

#include "platform/text.h"

namespace quendra::platform::ui {

namespace {

// Removes the word from s but leaves the blank after it in place, so that restOf can drop exactly
// one. An empty result means the line is used up.
std::string_view nextWord(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    const auto end = s.find_first_of(" \t");
    std::string_view w = s.substr(0, end);
    s.remove_prefix(end == std::string_view::npos ? s.size() : end);
    return w;
}

// Only one blank is dropped, so a value may itself begin with blanks: after "text", two blanks and
// "a", the value is " a".
std::string restOf(std::string_view s) {
    if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

// The whole word must be the number; "12a", "+5" and a value too large for long give nothing.
std::optional<long> integer(std::string_view w) {
    long v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    return v;
}

std::optional<double> decimal(std::string_view w) {
    double v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    return v;
}

// usage is quoted in the error when a line does not fit its verb.
struct Verb {
    std::string_view name;
    int words;            // words after the verb (the name included); -1 = the rest of the line
    std::string_view usage;
};

// A verb added here also needs a branch in apply, which compares with these exact spellings, and
// its argument checks in parseActions.
constexpr Verb kVerbs[] = {
    {"click", 1, "click NAME"},
    {"rightclick", 1, "rightclick NAME"},
    {"set", -1, "set NAME text VALUE"},
    {"check", 2, "check NAME on|off"},
    {"select", -1, "select NAME INDEX|TEXT"},
    {"scroll", 2, "scroll NAME POS"},
    {"mouse", 4, "mouse NAME down|move|up X Y"},
    {"key", 2, "key NAME K"},
    {"menu", -1, "menu CAPTION"},
    {"answer", -1, "answer TEXT"},
    {"file", -1, "file PATH"},
    {"wait", 1, "wait MS"},
    {"resize", 2, "resize WIDTH HEIGHT"},
    {"close", 0, "close"},
};

// buttons is a set of bits. "Yes" to a question with only OK and Cancel is a known button but not
// offered, and gets a different error from a word that names no button.
ModalResult answerResult(std::string_view text, MsgButtons buttons, int line) {
    static constexpr std::pair<MsgButton, std::string_view> names[] = {
        {mbYes, "Yes"}, {mbNo, "No"}, {mbOK, "OK"}, {mbCancel, "Cancel"}, {mbAbort, "Abort"},
        {mbRetry, "Retry"}, {mbIgnore, "Ignore"}, {mbAll, "All"}, {mbNoToAll, "NoToAll"},
        {mbYesToAll, "YesToAll"}};
    for (const auto& [button, name] : names)
        if (equalsIgnoreCase(text, name)) {
            if (!(buttons & button))
                throw ScriptError(line, "the answer " + std::string(text) + " is not one of the question's buttons");
            return resultOf(button);
        }
    throw ScriptError(line, "the answer " + std::string(text) + " is not a button (Yes, No, OK, Cancel, ...)");
}

Control& control(Form& f, const std::string& name, int line) {
    if (Control* c = f.find(name)) return *c;
    throw ScriptError(line, "the window \"" + f.caption + "\" has no control " + name);
}

}  // namespace

std::string_view modalResultName(ModalResult r) {
    // There is no default case, so a compiler can warn when a new result lacks its name; None
    // leaves the switch and gets its name below.
    switch (r) {
        case ModalResult::OK: return "OK";
        case ModalResult::Cancel: return "Cancel";
        case ModalResult::Abort: return "Abort";
        case ModalResult::Retry: return "Retry";
        case ModalResult::Ignore: return "Ignore";
        case ModalResult::Yes: return "Yes";
        case ModalResult::No: return "No";
        case ModalResult::All: return "All";
        case ModalResult::NoToAll: return "NoToAll";
        case ModalResult::YesToAll: return "YesToAll";
        case ModalResult::None: break;
    }
    return "None";
}

// Number formats are checked here, before any action runs, and apply relies on it: it dereferences
// integer() and decimal() without testing them again.
std::vector<Action> parseActions(std::string_view text) {
    std::vector<Action> out;
    int lineNo = 0;
    // The test on lineNo lets empty text through for one pass, which then ends with an empty list.
    while (!text.empty() || lineNo == 0) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = line;
        const std::string_view verbWord = nextWord(rest);
        // Blank lines and comments are skipped but still counted, so error lines match the text. A
        // '#' further along the line is part of the action.
        if (verbWord.empty() || verbWord.front() == '#') {
            if (text.empty()) break;
            continue;
        }
        const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                       [&](const Verb& v) { return equalsIgnoreCase(v.name, verbWord); });
        if (verb == std::end(kVerbs)) throw ScriptError(lineNo, "unknown action " + std::string(verbWord));
        Action a;
        a.line = lineNo;
        // Takes the table's spelling, so "CLICK" in a script is stored as "click".
        a.verb = verb->name;
        // Only builds the error; the places below throw it.
        const auto bad = [&] { return ScriptError(lineNo, "expected \"" + std::string(verb->usage) + "\""); };
        if (verb->words < 0) {
            // Of the verbs that take the rest of the line, these two have a control name before
            // it; menu, answer and file use all of it.
            if (a.verb == "set" || a.verb == "select") {
                a.name = nextWord(rest);
                if (a.verb == "set" && !equalsIgnoreCase(nextWord(rest), "text")) throw bad();
            }
            a.rest = restOf(rest);
            // An empty value is allowed for set, which clears the text, and for answer; the others
            // need something after the verb.
            if ((a.verb != "set" && a.verb != "answer" && a.rest.empty()) || (a.verb == "set" && a.name.empty()))
                throw bad();
        } else {
            std::vector<std::string> ws;
            for (std::string_view w = nextWord(rest); !w.empty(); w = nextWord(rest)) ws.emplace_back(w);
            if (static_cast<int>(ws.size()) != verb->words) throw bad();
            // The first word is the control name except for wait and resize, whose words are all
            // numbers. "mouse Pad down 10 20" gives the name Pad and the arguments down, 10 and
            // 20.
            if (!ws.empty() && a.verb != "wait" && a.verb != "resize") {
                a.name = ws.front();
                a.args.assign(ws.begin() + 1, ws.end());
            } else {
                a.args = ws;
            }
            if (a.verb == "check" && !equalsIgnoreCase(a.args[0], "on") && !equalsIgnoreCase(a.args[0], "off"))
                throw bad();
            if (a.verb == "scroll" && !decimal(a.args[0])) throw bad();
            if (a.verb == "wait" && (!integer(a.args[0]) || *integer(a.args[0]) < 0)) throw bad();
            // These limits also keep the later casts to int within range.
            if (a.verb == "resize")
                for (const std::string& n : a.args)
                    if (!integer(n) || *integer(n) < 1 || *integer(n) > 100000) throw bad();
            if (a.verb == "mouse") {
                // Unlike on and off, these words must be in lower case, as apply compares them
                // exactly.
                const std::string& m = a.args[0];
                if ((m != "down" && m != "move" && m != "up") || !integer(a.args[1]) || !integer(a.args[2]))
                    throw bad();
            }
        }
        out.push_back(std::move(a));
        if (text.empty()) break;
    }
    return out;
}

void ScriptUi::apply(Form& f, const Action& a) {
    // Set before anything else, because a dialog opened by a handler during this action reports
    // its errors with line_.
    line_ = a.line;
    try {
        if (a.verb == "answer") answers_.push_back(a.rest);
        else if (a.verb == "file") files_.push_back(a.rest);
        else if (a.verb == "wait") {
            // Nothing sleeps: the time is only handed to the form's timers.
            f.fireTimers(static_cast<int>(*integer(a.args[0])));
        } else if (a.verb == "resize") {
            f.resize(static_cast<int>(*integer(a.args[0])), static_cast<int>(*integer(a.args[1])));
        } else if (a.verb == "close") {
            // The close query may refuse; the form then stays open and the script goes on with the
            // next action.
            f.requestClose();
        } else if (a.verb == "menu") {
            Control* item = f.findMenuItem(a.rest);
            if (!item) throw ScriptError(a.line, "the window \"" + f.caption + "\" has no menu item " + a.rest);
            f.click(*item);
        } else {
            Control& c = control(f, a.name, a.line);
            if (a.verb == "click") f.click(c);
            else if (a.verb == "rightclick") f.rightClick(c);
            else if (a.verb == "set") f.typeText(c, a.rest);
            else if (a.verb == "check") f.setChecked(c, equalsIgnoreCase(a.args[0], "on"));
            else if (a.verb == "scroll") f.scroll(c, *decimal(a.args[0]));
            else if (a.verb == "key") f.key(c, a.args[0]);
            else if (a.verb == "mouse") {
                const auto what = a.args[0] == "down" ? Form::Mouse::Down
                                  : a.args[0] == "move" ? Form::Mouse::Move
                                                        : Form::Mouse::Up;
                f.mouse(c, what, static_cast<int>(*integer(a.args[1])), static_cast<int>(*integer(a.args[2])));
            } else if (a.verb == "select") {
                // -2 stands for not found, because -1 is a valid choice meaning no entry. A number
                // is taken as an index first, so an entry whose text is "5" cannot be picked by
                // that text.
                int index = -2;
                if (auto n = integer(a.rest)) index = static_cast<int>(*n);
                else
                    for (std::size_t i = 0; i < c.items.size(); ++i)
                        if (c.items[i] == a.rest) index = static_cast<int>(i);
                if (index == -2) throw ScriptError(a.line, c.name + " has no entry \"" + a.rest + "\"");
                f.select(c, index);
            }
        }
    } catch (const FormError& e) {
        // Gives the form's refusal the line of the script that caused it.
        throw ScriptError(a.line, e.what());
    }
}

// next_ moves on before the action is applied. If a click opens another modal form, that one
// continues with the following action, and this loop resumes behind whatever it used.
void ScriptUi::run(Form& form) {
    while (!form.closed() && next_ < actions_.size()) apply(form, actions_[next_++]);
}

ModalResult ScriptUi::showModal(Form& form) {
    shownForms.push_back(form.caption);
    // Cleared so that a form shown a second time does not count as closed already.
    form.modalResult = ModalResult::None;
    // While a modal form is open, processMessages takes no actions, so modeless windows cannot use
    // up those meant for it.
    ++depth_;
    if (form.onShow) form.onShow();
    run(form);
    // The actions ended with the window open: it is closed as the window manager closes it.
    if (!form.closed() && !form.requestClose()) form.modalResult = ModalResult::Cancel;
    --depth_;
    // Called while the form still has its final state, before the caller gets the result.
    if (onModalEnd) onModalEnd(form);
    return form.modalResult;
}

// Only the pointer is kept, so the form must be passed to hideForm before it is destroyed. No
// actions run here; processMessages feeds them to the form later.
void ScriptUi::showForm(Form& form) {
    shownForms.push_back(form.caption);
    modeless_.push_back(&form);
    if (form.onShow) form.onShow();
}

void ScriptUi::hideForm(Form& form) {
    std::erase(modeless_, &form);
    if (onModalEnd) onModalEnd(form);
}

// A modeless window takes the next action each time the code lets messages through.
void ScriptUi::processMessages() {
    if (depth_ > 0 || modeless_.empty() || next_ >= actions_.size()) return;
    // The window shown last gets the action, one per call, so the program's own loop runs on
    // between two actions. If that window is closed, the action stays for later.
    Form& f = *modeless_.back();
    if (!f.closed()) apply(f, actions_[next_++]);
}

// Starts nothing: the command is recorded and the preset programsStart is returned.
bool ScriptUi::startProgram(const std::vector<std::string>& argv) {
    programs.push_back(argv);
    return programsStart;
}

ModalResult ScriptUi::messageDlg(std::string_view text, MsgType type, MsgButtons buttons) {
    // More than one button makes it a question: Yes and No are two bits, a lone OK is one. A plain
    // message therefore uses up no answer.
    const bool question = std::popcount(buttons) > 1;
    if (question && !answers_.empty()) {
        // Put in front, so the script's answer comes before replies already waiting there.
        // answerResult may throw, and the answer then stays in the queue.
        replies.push_front(answerResult(answers_.front(), buttons, line_));
        answers_.erase(answers_.begin());
    } else if (question && strict && replies.empty()) {
        throw ScriptError(line_, "nobody answered the question \"" + std::string(text) + "\"");
    }
    return ScriptedUi::messageDlg(text, type, buttons);
}

// Takes from the same answers_ queue as messageDlg and colourDialog, so answers must stand in the
// order in which the dialogs appear.
bool ScriptUi::inputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
    if (!answers_.empty()) {
        inputs.push_front(answers_.front());
        answers_.erase(answers_.begin());
    } else if (strict && inputs.empty()) {
        throw ScriptError(line_, "nobody answered the question \"" + std::string(prompt) + "\"");
    }
    return ScriptedUi::inputQuery(caption, prompt, value);
}

std::optional<std::string> ScriptUi::openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                    std::string_view initialDir) {
    // Open, save and folder dialogs share files_, in the order of the script's file lines. In
    // strict mode, a dialog with neither a script file nor a waiting choice is an error.
    if (!files_.empty()) {
        fileChoices.push_front(files_.front());
        files_.erase(files_.begin());
    } else if (strict && fileChoices.empty()) {
        throw ScriptError(line_, "no file was given for the dialog \"" + std::string(title) + "\"");
    }
    return ScriptedUi::openFileDialog(title, filters, initialDir);
}

std::optional<std::string> ScriptUi::saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                    std::string_view initialName) {
    if (!files_.empty()) {
        fileChoices.push_front(files_.front());
        files_.erase(files_.begin());
    } else if (strict && fileChoices.empty()) {
        throw ScriptError(line_, "no file was given for the dialog \"" + std::string(title) + "\"");
    }
    return ScriptedUi::saveFileDialog(title, filters, initialName);
}

}  // namespace quendra::platform::ui

namespace quendra::platform::ui {

// Answered here without the base class: the title is recorded, and a missing folder is an error in
// strict mode and a cancelled dialog otherwise.
std::optional<std::string> ScriptUi::folderDialog(std::string_view title, std::string_view initialDir) {
    (void)initialDir;
    fileDialogs.emplace_back(title);
    if (files_.empty()) {
        if (strict) throw ScriptError(line_, "no folder was given for the dialog \"" + std::string(title) + "\"");
        return std::nullopt;
    }
    std::string f = files_.front();
    files_.erase(files_.begin());
    return f;
}

std::optional<Rgb> ScriptUi::colourDialog(std::string_view title, Rgb initial) {
    (void)initial;
    if (answers_.empty()) {
        if (strict) throw ScriptError(line_, "nobody answered the colour dialog \"" + std::string(title) + "\"");
        return std::nullopt;
    }
    const std::string a = answers_.front();
    // Removed before it is checked, so a malformed colour is used up as well.
    answers_.erase(answers_.begin());
    int r = -1, g = -1, b = -1;
    char tail = 0;
    // The extra %c catches anything after the third number: "10,20,30" converts three fields,
    // "10,20,30x" four, and only exactly three pass. The range test comes before the casts, which
    // would otherwise wrap 256 to 0.
    if (std::sscanf(a.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3 || r < 0 || r > 255 || g < 0 || g > 255 ||
        b < 0 || b > 255)
        throw ScriptError(line_, "the colour " + a + " is not R,G,B (0 ... 255 each)");
    return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

}  // namespace quendra::platform::ui
