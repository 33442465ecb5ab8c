/*
 * Puts the program's questions to the user as lines of text at a terminal, or plays back queued
 * replies in ScriptedUi. Here TerminalUi prints prompts and progress on stderr through say and
 * reads replies through askLine, while clipboard text goes to stdout. Its dialogs call
 * hideProgress before they print, so a question starts on a fresh line instead of behind a
 * half-drawn bar. Without a terminal, input boxes and file dialogs consume the queues answers and
 * files from the front, and message boxes with a real choice fall back on assumeYes or
 * safeDefault.
 */
#include "platform/ui.h"

#include "platform/environment.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace quendra::platform {

namespace {

// One button bit with the text that is both printed in the list of choices and matched against
// what the user types, so changing a name changes the accepted answers too.
struct ButtonName {
    MsgButton button;
    const char* name;
};

// In the order the buttons appear in a message box.
constexpr ButtonName buttonNames[] = {
    {mbYes, "Yes"}, {mbNo, "No"}, {mbOK, "OK"}, {mbCancel, "Cancel"}, {mbAbort, "Abort"},
    {mbRetry, "Retry"}, {mbIgnore, "Ignore"}, {mbAll, "All"}, {mbNoToAll, "No to All"},
    {mbYesToAll, "Yes to All"}, {mbHelp, "Help"},
};

const char* resultName(ModalResult r) {
    switch (r) {
    case ModalResult::OK: return "OK";
    case ModalResult::Cancel: return "Cancel";
    case ModalResult::Abort: return "Abort";
    case ModalResult::Retry: return "Retry";
    case ModalResult::Ignore: return "Ignore";
    case ModalResult::Yes: return "Yes";
    case ModalResult::No: return "No";
    case ModalResult::All: return "All";
    case ModalResult::NoToAll: return "No to All";
    case ModalResult::YesToAll: return "Yes to All";
    case ModalResult::None: break;
    }
    return "None";
}

// Null means that no caption is put before the text. Ui::showMessage passes Custom, so its text
// appears as it stands, while an Error reads "Error: ...".
const char* typeCaption(MsgType type) {
    switch (type) {
    case MsgType::Warning: return "Warning";
    case MsgType::Error: return "Error";
    case MsgType::Information: return "Information";
    case MsgType::Confirmation: return "Confirm";
    case MsgType::Custom: break;
    }
    return nullptr;
}

// The driver writes "\r" (or "\r\n") for a line break.
std::string withLineBreaks(std::string_view text) {
    // A lone "\n" passes through unchanged and "\r\n" counts as one break: "a\rb\r\nc" becomes
    // "a\nb\nc".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps captions and prompts on a single line, which the redrawn progress line depends on: "\r"
// returns only to the start of the last line. Each break character becomes one space, so "\r\n"
// leaves two.
std::string oneLine(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// Writes by length, so a zero byte in the text does not cut it short, and flushes because prompts
// and live progress end without a newline.
void say(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
}

// No value means that input ended or failed, whereas an empty string means the user just pressed
// Enter; the callers treat the two differently.
std::optional<std::string> askLine(const std::string& prompt) {
    say(prompt);
    std::string line;
    if (!std::getline(std::cin, line)) {
        // No Enter was echoed, so the cursor is still behind the prompt; the newline gives the
        // next output its own line.
        say("\n");
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// An answer typed at the terminal: a button's name (blanks optional) or the start of
// exactly one offered button's name, in any case.
std::optional<ModalResult> matchAnswer(std::string_view typed, MsgButtons buttons) {
    const std::string t = toLower(trim(typed));
    // An empty string is a prefix of every name, so with a single button on offer a bare Enter
    // would otherwise select it.
    if (t.empty()) return std::nullopt;
    std::optional<ModalResult> prefixMatch;
    int prefixCount = 0;
    for (const ButtonName& b : buttonNames) {
        if (!(buttons & b.button) || b.button == mbHelp) continue;
        std::string name = toLower(b.name);
        std::string compact = name;
        compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
        // A full name wins at once, whatever prefixes were counted before. With Yes and Yes to All
        // on offer, "yes" gives Yes although it also begins the other name.
        if (t == name || t == compact) return resultOf(b.button);
        // Both spellings are tried, so "no t" and "not" each find No to All. A button counts once
        // even if both match; "n" with No and No to All on offer counts two and is refused as
        // ambiguous.
        if (compact.compare(0, t.size(), t) == 0 || name.compare(0, t.size(), t) == 0) {
            prefixMatch = resultOf(b.button);
            ++prefixCount;
        }
    }
    if (prefixCount == 1) return prefixMatch;
    return std::nullopt;
}

// Lists the descriptions but not the patterns, for example " (Profiles (*.icc), All files)".
// Without filters the result is empty, so the question gets no stray brackets.
std::string describeFilters(const std::vector<FileFilter>& filters) {
    std::string s;
    for (const FileFilter& f : filters) s += (s.empty() ? "" : ", ") + f.description;
    return s.empty() ? s : " (" + s + ")";
}

}  // namespace

ModalResult safeDefault(MsgButtons buttons) {
    // Retry comes last: with nobody to answer, it would repeat the failure for ever.
    constexpr MsgButton preference[] = {mbNo, mbCancel, mbAbort, mbNoToAll, mbOK, mbIgnore,
                                        mbYes, mbYesToAll, mbAll, mbRetry};
    // The first offered button in this order wins: Yes, No and Cancel together give No, and OK
    // with Cancel gives Cancel. A set with none of these buttons, such as Help alone, ends at OK.
    for (MsgButton b : preference)
        if (buttons & b) return resultOf(b);
    return ModalResult::OK;
}

// Expects a single button, not a set. Help maps to None because it does not close a question with
// an answer, which is why the loops over buttonNames skip it.
ModalResult resultOf(MsgButton button) {
    switch (button) {
    case mbYes: return ModalResult::Yes;
    case mbNo: return ModalResult::No;
    case mbOK: return ModalResult::OK;
    case mbCancel: return ModalResult::Cancel;
    case mbAbort: return ModalResult::Abort;
    case mbRetry: return ModalResult::Retry;
    case mbIgnore: return ModalResult::Ignore;
    case mbAll: return ModalResult::All;
    case mbNoToAll: return ModalResult::NoToAll;
    case mbYesToAll: return ModalResult::YesToAll;
    case mbHelp: break;
    }
    return ModalResult::None;
}

// ---- TerminalUi ------------------------------------------------------------------

TerminalUi::TerminalUi()
    : assumeAbortYes(environment().assumeYes), interactive(isatty(0) && isatty(2)), liveProgress(isatty(2)) {}

ModalResult TerminalUi::messageDlg(std::string_view text, MsgType type, MsgButtons buttons) {
    // Guarantees at least one button that can be answered; an empty set or Help alone would
    // otherwise leave nothing to choose.
    if ((buttons & ~static_cast<MsgButtons>(mbHelp)) == 0) buttons |= mbOK;
    hideProgress();

    std::string shown;
    if (const char* caption = typeCaption(type)) shown = std::string(caption) + ": ";
    shown += withLineBreaks(text);
    if (shown.empty() || shown.back() != '\n') shown += '\n';
    std::string offered;
    int count = 0;
    for (const ButtonName& b : buttonNames) {
        if (!(buttons & b.button) || b.button == mbHelp) continue;
        offered += (offered.empty() ? "[" : " / ") + std::string(b.name);
        ++count;
    }
    offered += "]";
    say(shown);

    // With one button there is nothing to decide, so the message is printed and the call returns
    // without waiting for a key, even at a terminal.
    if (count == 1) {
        for (const ButtonName& b : buttonNames)
            if ((buttons & b.button) && b.button != mbHelp) return resultOf(b.button);
    }
    // --yes answers wherever the program runs, at a terminal too.
    if (assumeYes) {
        const ModalResult yes = (buttons & mbYes)     ? ModalResult::Yes
                                : (buttons & mbOK)    ? ModalResult::OK
                                : (buttons & mbRetry) ? ModalResult::Retry
                                                      : safeDefault(buttons);
        say(offered + " " + resultName(yes) + "\n");
        return yes;
    }
    if (interactive) {
        // Five unusable lines, blank ones included, or the end of input lead to the safe default,
        // so the loop cannot run for ever. The choice taken is then printed, since the user did
        // not type it.
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto line = askLine(offered + " ");
            if (!line) break;
            if (auto r = matchAnswer(*line, buttons)) return *r;
        }
        const ModalResult r = safeDefault(buttons);
        say(std::string("Answered ") + resultName(r) + "\n");
        return r;
    }
    const ModalResult r = safeDefault(buttons);
    say(offered + " " + resultName(r) + "\n");
    return r;
}

// On false, value keeps its default text. At a terminal Enter accepts that default, but a queued
// answer replaces it even when it is empty.
bool TerminalUi::inputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
    hideProgress();
    const std::string question = oneLine(caption) + ": " + oneLine(prompt);
    if (interactive) {
        auto line = askLine(question + (value.empty() ? "" : " [" + value + "]") + " ");
        if (!line) return false;
        if (!line->empty()) value = *line;
        return true;
    }
    if (answers.empty()) {
        say(question + " (cancelled: no answer given)\n");
        return false;
    }
    value = answers.front();
    answers.pop_front();
    say(question + " " + value + "\n");
    return true;
}

std::optional<std::string> TerminalUi::openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialDir) {
    hideProgress();
    const std::string question = oneLine(title) + describeFilters(filters);
    if (interactive) {
        auto line = askLine(question + (initialDir.empty() ? "" : " in " + std::string(initialDir)) + ": ");
        // A blank line cancels, since there is no default file to accept; initialDir is only shown
        // and is not joined to the typed name.
        if (!line || trim(*line).empty()) return std::nullopt;
        return trim(*line);
    }
    if (files.empty()) {
        say(question + ": cancelled (no file given)\n");
        return std::nullopt;
    }
    std::string f = files.front();
    // The open and save dialogs draw on the same queue, so its entries must stand in the order in
    // which the dialogs of both kinds come up.
    files.pop_front();
    say(question + ": " + f + "\n");
    return f;
}

std::optional<std::string> TerminalUi::saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialName) {
    hideProgress();
    const std::string question = oneLine(title) + describeFilters(filters);
    if (interactive) {
        auto line = askLine(question + (initialName.empty() ? "" : " [" + std::string(initialName) + "]") + ": ");
        if (!line) return std::nullopt;
        const std::string name = trim(*line);
        // Enter accepts the proposed name and cancels when there is none, while the end of input
        // cancels even if a name was proposed.
        if (name.empty()) return initialName.empty() ? std::nullopt : std::optional<std::string>(initialName);
        return name;
    }
    if (files.empty()) {
        say(question + ": cancelled (no file given)\n");
        return std::nullopt;
    }
    std::string f = files.front();
    files.pop_front();
    say(question + ": " + f + "\n");
    return f;
}

void TerminalUi::beep() {
    if (interactive) say("\a");
}

void TerminalUi::setClipboardText(std::string_view text) {
    hideProgress();
    std::string shown = withLineBreaks(text);
    if (shown.empty() || shown.back() != '\n') shown += '\n';
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

void TerminalUi::showProgress(const ProgressInfo& info) {
    const long long max = info.max;
    // Keeps the percentage within 0 to 100, and a max of zero or less shows 0% instead of dividing
    // by zero. The wide type matters for pos * 100: a position of 30,000,000 gives 3,000,000,000,
    // too much for a 32-bit int.
    const long long pos = std::clamp<long long>(info.position, 0, max > 0 ? max : 0);
    const int percent = max > 0 ? static_cast<int>(pos * 100 / max) : 0;
    constexpr int barWidth = 30;
    // Rounds down, so the bar is full only at 100%: 50% fills 15 of the 30 places and 99% fills
    // 29.
    const int filled = percent * barWidth / 100;

    std::string line = oneLine(info.caption);
    if (!info.text.empty()) line += (line.empty() ? "" : ": ") + oneLine(info.text);
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] " + std::to_string(percent) + "%";

    // Must be worked out before the next two lines overwrite the state it compares with.
    const bool start = !progressShown_ || info.caption != lastCaption_;
    progressShown_ = true;
    lastCaption_ = info.caption;
    if (liveProgress) {
        if (line == lastLine_) return;
        std::string out = "\r" + line;
        // Blanks cover the tail of a longer previous line. lastLine_ keeps the text without them,
        // so the next comparison and width are those of the real text.
        if (line.size() < lastLine_.size()) out.append(lastLine_.size() - line.size(), ' ');
        lastLine_ = line;
        say(out);
        return;
    }
    // Into a file or pipe: no bar redrawn line after line, one line where each step ended.
    if (start && !lastLine_.empty()) say(lastLine_ + "\n");
    lastLine_ = line;
}

void TerminalUi::hideProgress() {
    // Makes the call harmless when no progress is shown, so dialogs can call it unconditionally
    // and a second call prints nothing.
    if (!progressShown_) return;
    if (liveProgress)
        say("\n");
    else if (!lastLine_.empty())
        say(lastLine_ + "\n");          // where it ended or stopped
    progressShown_ = false;
    lastCaption_.clear();
    lastLine_.clear();
}

// ---- ScriptedUi ------------------------------------------------------------------

ModalResult ScriptedUi::messageDlg(std::string_view text, MsgType type, MsgButtons buttons) {
    // The queued reply is taken as it is, without a check that its button was offered.
    ModalResult answer = safeDefault(buttons);
    if (!replies.empty()) {
        answer = replies.front();
        replies.pop_front();
    }
    messages.push_back(Message{std::string(text), type, buttons, answer});
    return answer;
}

bool ScriptedUi::inputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
    // Recorded before value is overwritten, so the entry holds the default text the caller passed
    // in, and cancelled questions are recorded too.
    questions.push_back(Input{std::string(caption), std::string(prompt), value});
    if (inputs.empty()) return false;
    std::optional<std::string> answer = std::move(inputs.front());
    inputs.pop_front();
    if (!answer) return false;
    value = std::move(*answer);
    return true;
}

std::optional<std::string> ScriptedUi::openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialDir) {
    (void)filters;
    (void)initialDir;
    fileDialogs.emplace_back(title);
    if (fileChoices.empty()) return std::nullopt;
    std::optional<std::string> choice = std::move(fileChoices.front());
    fileChoices.pop_front();
    return choice;
}

std::optional<std::string> ScriptedUi::saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                                      std::string_view initialName) {
    // Save dialogs therefore share fileChoices and fileDialogs with open dialogs, and the proposed
    // name is ignored: an empty queue cancels.
    return openFileDialog(title, filters, initialName);
}

}  // namespace quendra::platform
