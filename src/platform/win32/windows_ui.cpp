/*
 * Shows the driver's messages as system message boxes, or writes them to standard error when
 * QUENDRA_UI is "stderr". For a box, the text's line breaks are normalised, the message type picks
 * caption and icon, the requested buttons are mapped to a system button set, and the pressed
 * button is mapped back to a ModalResult. Where no button was pressed, in either mode, safeDefault
 * supplies the answer. Text input is always declined, while beep, message pumping and the busy
 * cursor go straight to the system.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/windows_platform.h"

namespace quendra::platform {

namespace {

// "\r" alone breaks a line in the driver's texts; a message box wants CR LF.
std::string withLineBreaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // An existing CR LF is one break, so its LF is skipped: "a\r\nb" stays as it is, while
            // "a\rb" becomes "a\r\nb".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// A null result makes messageDlg use the host program's name as the title.
const char* captionOf(MsgType type) {
    switch (type) {
        case MsgType::Warning: return "Warning";
        case MsgType::Error: return "Error";
        case MsgType::Information: return "Information";
        case MsgType::Confirmation: return "Confirm";
        case MsgType::Custom: break;
    }
    return nullptr;
}

UINT iconOf(MsgType type) {
    switch (type) {
        case MsgType::Warning: return MB_ICONWARNING;
        case MsgType::Error: return MB_ICONERROR;
        case MsgType::Information: return MB_ICONINFORMATION;
        case MsgType::Confirmation: return MB_ICONQUESTION;
        case MsgType::Custom: break;
    }
    return 0;
}

// The system's button sets closest to the driver's.
UINT buttonsOf(MsgButtons b) {
    // Order matters: Abort with Retry is tested first, since a set that also holds Cancel would
    // otherwise match Retry/Cancel and lose Abort. Combinations matched by no test get a single OK
    // button.
    if ((b & mbAbort) && (b & mbRetry)) return MB_ABORTRETRYIGNORE;
    if ((b & mbYes) && (b & mbNo)) return (b & mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
    if ((b & mbRetry) && (b & mbCancel)) return MB_RETRYCANCEL;
    if ((b & mbOK) && (b & mbCancel)) return MB_OKCANCEL;
    return MB_OK;
}

ModalResult resultOfBox(int r) {
    switch (r) {
        case IDOK: return ModalResult::OK;
        case IDCANCEL: return ModalResult::Cancel;
        case IDABORT: return ModalResult::Abort;
        case IDRETRY: return ModalResult::Retry;
        case IDIGNORE: return ModalResult::Ignore;
        case IDYES: return ModalResult::Yes;
        case IDNO: return ModalResult::No;
        // Includes 0, which MessageBoxA returns when it cannot show the box.
        default: return ModalResult::None;
    }
}

// The host program's name, the caption of a message without a type (as the
// application title is).
std::string applicationTitle() {
    // "C:\Apps\host.exe" gives "host": the directory goes first, so that a dot in a folder name is
    // not taken for the extension.
    char path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string name(path, n);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

class WindowsUi : public Ui {
public:
    WindowsUi() {
        // Read once, at construction; later changes to the environment have no effect on this
        // object.
        const char* mode = std::getenv("QUENDRA_UI");
        toStderr_ = mode && std::strcmp(mode, "stderr") == 0;
    }

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override {
        if (toStderr_) {
            const ModalResult answer = safeDefault(buttons);
            std::string line(text);
            for (char& c : line)
                if (c == '\r') c = '\n';
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            return answer;
        }
        const std::string body = withLineBreaks(text);
        const char* caption = captionOf(type);
        const std::string title = caption ? caption : applicationTitle();
        // GetActiveWindow sees only the calling thread's windows and may give null; MB_TASKMODAL
        // then still disables that thread's top-level windows while the box is open.
        const int r = MessageBoxA(GetActiveWindow(), body.c_str(), title.c_str(),
                                  buttonsOf(buttons) | iconOf(type) | MB_TASKMODAL);
        const ModalResult answer = resultOfBox(r);
        return answer == ModalResult::None ? safeDefault(buttons) : answer;
    }

    // There is no input box without the forms: the question is cancelled.
    bool inputQuery(std::string_view, std::string_view, std::string&) override { return false; }

    void beep() override { MessageBeep(MB_OK); }

    // Handles what is already queued for the calling thread and returns without waiting. Window
    // procedures run inside this call, so the host's code may re-enter the driver from here.
    void processMessages() override {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    // These are shared system cursors, so they are not destroyed. The shape lasts until a window
    // next sets its own cursor.
    void setBusyCursor(bool busy) override { SetCursor(LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW)); }

private:
    bool toStderr_ = false;
};

}  // namespace

std::shared_ptr<Ui> makeWindowsUi() { return std::make_shared<WindowsUi>(); }

}  // namespace quendra::platform
