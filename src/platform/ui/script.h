#pragma once
// The scripted backend: a list of actions applied to the forms in order, one a line:
//   click NAME | set NAME text VALUE | check NAME on|off | select NAME INDEX|TEXT |
//   rightclick NAME | scroll NAME POS | mouse NAME down|move|up X Y | key NAME K | menu CAPTION |
//   answer TEXT (the next question) | file PATH (the next file dialog) | wait MS |
//   resize WIDTH HEIGHT (the window's client area, as the user drags its edge) | close
// Blank lines and lines starting with '#' are skipped. Every message and question is
// recorded (ScriptedUi's lists).

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::platform::ui {

struct Action {
    int line = 0;
    std::string verb, name;
    std::vector<std::string> args;
    std::string rest;        // the text after the verb (and the name for set)
};

// A bad action line, or an action a window refuses: names the line.
class ScriptError : public std::runtime_error {
public:
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line(line) {}
    int line;
};

// Throws ScriptError for a line that is not an action.
std::vector<Action> parseActions(std::string_view text);

std::string_view modalResultName(ModalResult r);   // "OK", "Cancel", ..., "None"

class ScriptUi : public ScriptedUi {
public:
    explicit ScriptUi(std::vector<Action> actions = {}) : actions_(std::move(actions)) {}

    // A question (message box with more than one button, input box, file dialog) that no
    // `answer` or `file` action provided for is a ScriptError, not a safe default.
    bool strict = true;
    // Called with each modal form when it ends, before showModal returns, and with each
    // modeless one when it is hidden (screenshots).
    std::function<void(Form&)> onModalEnd;
    std::vector<std::vector<std::string>> programs;   // every program started
    bool programsStart = true;                        // startProgram's answer
    std::vector<std::string> shownForms;              // captions of the forms shown, modal or not

    ModalResult showModal(Form& form) override;
    void showForm(Form& form) override;
    void hideForm(Form& form) override;
    bool hasDisplay() const override { return true; }
    bool startProgram(const std::vector<std::string>& argv) override;

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override;
    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialDir) override;
    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialName) override;
    // A folder from the next `file` action, a colour from the next `answer R,G,B`.
    std::optional<std::string> folderDialog(std::string_view title, std::string_view initialDir) override;
    std::optional<Rgb> colourDialog(std::string_view title, Rgb initial) override;
    void processMessages() override;

    // Applies the actions left to the form (a modeless one: until the actions end).
    void run(Form& form);
    // Actions not used (the window closed before them).
    const std::vector<Action>& pending() const { return actions_; }
    std::size_t next() const { return next_; }

private:
    void apply(Form& form, const Action& a);
    int currentLine() const { return line_; }
    std::vector<Action> actions_;
    std::size_t next_ = 0;
    int line_ = 0;
    std::vector<std::string> answers_, files_;
    std::vector<Form*> modeless_;
    int depth_ = 0;
};

}  // namespace quendra::platform::ui
