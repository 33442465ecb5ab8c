/*
 * Provides the platform's user interface through Qt: message boxes, file and colour dialogs,
 * clipboard, cursor, and forms, which it hands to FormWindow. makeQtUi() first calls
 * ensureApplication(), which reuses the host's QApplication or creates one, and only then builds a
 * QtUi, whose constructor asks Qt for the platform name. On the offscreen platform its dialogs go
 * to TerminalUi or report no choice, while forms still run on Qt. saveScreenshot() needs no QtUi:
 * it puts the form in a temporary window, choosing the offscreen platform if there is neither an
 * application nor a configured one, and writes the picture as PNG.
 */
#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <stdexcept>

#include "platform/bitmap.h"
#include "platform/environment.h"
#include "platform/qt/qt_form.h"

namespace quendra::platform::qt {

namespace {

QString fromDriverText(std::string_view text) {
    // The driver writes "\r" (or "\r\n") for a line break.
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            s += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            s += text[i];
        }
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Builds Qt's filter syntax: the description "Images" with the pattern "*.bmp;*.png" becomes
// "Images (*.bmp *.png)", and ";;" separates the entries. An empty list gives an empty string,
// which means no filter.
QString filterText(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& f : filters)
        parts << QString::fromStdString(f.description) + " (" + QString::fromStdString(f.pattern).replace(';', ' ') +
                     ")";
    return parts.join(";;");
}

struct ButtonMap {
    MsgButton button;
    QMessageBox::StandardButton qt;
};
// mbAll and mbYesToAll share one Qt button, so the order counts when an answer is turned back: the
// first entry that was also offered wins. If both were offered, the answer is mbAll; if only
// mbYesToAll was, the test against the offered buttons skips mbAll.
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},           {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort},     {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll},    {mbNoToAll, QMessageBox::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help},
};

// On the offscreen platform nobody can click a message box: questions are answered as at
// the terminal (there, by command-line answers, or by their safe default), while forms
// still show on Qt and are driven by their callers.
class QtUi : public TerminalUi {
public:
    // Asked once, as the platform is fixed when the application is created; the application must
    // therefore exist before this object.
    QtUi() : offscreen_(QGuiApplication::platformName() == "offscreen") {}

    ModalResult messageDlg(std::string_view text, MsgType type, MsgButtons buttons) override {
        if (offscreen_) return TerminalUi::messageDlg(text, type, buttons);
        QMessageBox box;
        switch (type) {
            case MsgType::Warning: box.setIcon(QMessageBox::Warning); box.setWindowTitle("Warning"); break;
            case MsgType::Error: box.setIcon(QMessageBox::Critical); box.setWindowTitle("Error"); break;
            case MsgType::Information: box.setIcon(QMessageBox::Information); box.setWindowTitle("Information"); break;
            case MsgType::Confirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle("Confirm"); break;
            case MsgType::Custom: box.setWindowTitle(QApplication::applicationDisplayName()); break;
        }
        box.setText(fromDriverText(text));
        QMessageBox::StandardButtons set;
        for (const ButtonMap& b : kButtons)
            if (buttons & b.button) set |= b.qt;
        // A box needs at least one button, so a set without known ones gets OK.
        box.setStandardButtons(set ? set : QMessageBox::Ok);
        const int answer = box.exec();
        for (const ButtonMap& b : kButtons)
            if (answer == b.qt && (buttons & b.button)) return resultOf(b.button);
        // Reached when the answer matches no offered button. With buttons 0 the box shows OK, the
        // loop finds nothing, and the result is the default for mbOK.
        return safeDefault(buttons ? buttons : mbOK);
    }

    bool inputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
        if (offscreen_) return TerminalUi::inputQuery(caption, prompt, value);
        bool ok = false;
        const QString answer = QInputDialog::getText(nullptr, fromDriverText(caption), fromDriverText(prompt),
                                                     QLineEdit::Normal, QString::fromStdString(value), &ok);
        // On Cancel the caller's value stays as it was.
        if (ok) value = answer.toStdString();
        return ok;
    }

    std::optional<std::string> openFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialDir) override {
        if (offscreen_) return TerminalUi::openFileDialog(title, filters, initialDir);
        const QString f = QFileDialog::getOpenFileName(nullptr, fromDriverText(title),
                                                       QString::fromStdString(std::string(initialDir)),
                                                       filterText(filters));
        // Qt returns an empty name when the user cancels.
        if (f.isEmpty()) return std::nullopt;
        return f.toStdString();
    }

    std::optional<std::string> saveFileDialog(std::string_view title, const std::vector<FileFilter>& filters,
                                              std::string_view initialName) override {
        if (offscreen_) return TerminalUi::saveFileDialog(title, filters, initialName);
        const QString f = QFileDialog::getSaveFileName(nullptr, fromDriverText(title),
                                                       QString::fromStdString(std::string(initialName)),
                                                       filterText(filters));
        if (f.isEmpty()) return std::nullopt;
        return f.toStdString();
    }

    std::optional<std::string> folderDialog(std::string_view title, std::string_view initialDir) override {
        // Without a screen this gives the same result as a cancelled dialog; so does
        // colourDialog().
        if (offscreen_) return std::nullopt;
        const QString d = QFileDialog::getExistingDirectory(nullptr, fromDriverText(title),
                                                            QString::fromStdString(std::string(initialDir)));
        if (d.isEmpty()) return std::nullopt;
        return d.toStdString();
    }

    std::optional<Rgb> colourDialog(std::string_view title, Rgb initial) override {
        if (offscreen_) return std::nullopt;
        const QColor c = QColorDialog::getColor(QColor(initial.r, initial.g, initial.b), nullptr, fromDriverText(title));
        // An invalid colour is Qt's sign for Cancel.
        if (!c.isValid()) return std::nullopt;
        return Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                   static_cast<std::uint8_t>(c.blue())};
    }

    void beep() override { QApplication::beep(); }
    // Handles waiting events for at most 20 ms, so long work that calls this repeatedly still
    // makes progress.
    void processMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

    void setClipboardText(std::string_view text) override {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void setClipboardBitmap(const Bitmap& bitmap) override {
        QGuiApplication::clipboard()->setImage(toQImage(bitmap));
    }
    std::optional<Bitmap> clipboardBitmap() override {
        const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
        // A clipboard without an image gives a null one. The size is checked before the Bitmap is
        // made, because the content can come from another program.
        if (image.isNull() || !Bitmap::sizeFits(image.width(), image.height())) return std::nullopt;
        Bitmap b(image.width(), image.height(), 24);
        for (int y = 0; y < image.height(); ++y) {
            const uchar* src = image.constScanLine(y);
            std::uint8_t* dst = b.scanLine(y);
            // RGB888 stores red first and Bitmap stores blue first, so the outer bytes change
            // places: 10, 20, 30 becomes 30, 20, 10.
            for (int x = 0; x < image.width(); ++x)
                dst[3 * x] = src[3 * x + 2], dst[3 * x + 1] = src[3 * x + 1], dst[3 * x + 2] = src[3 * x];
        }
        return b;
    }
    void setBusyCursor(bool busy) override {
        // Qt keeps override cursors on a stack, so calls must be paired: after two with true, it
        // takes two with false to get the normal cursor back.
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    }

    ModalResult showModal(ui::Form& form) override { return FormWindow::runModal(form); }
    void showForm(ui::Form& form) override { FormWindow::showModeless(form); }
    void hideForm(ui::Form& form) override { FormWindow::hideModeless(form); }
    bool hasDisplay() const override { return true; }
    std::pair<int, int> workArea() const override {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect g = s->availableGeometry();
            // Gives the full screen width and the bottom edge of the usable area, not its height.
            // On 1920 by 1080, a panel of 40 at the bottom gives 1920 and 1040; a panel of 30 at
            // the top gives 1920 and 1080.
            return {s->geometry().width(), g.y() + g.height()};
        }
        return TerminalUi::workArea();
    }
    ModalResult askStatusAbort(std::string_view text) override {
        if (offscreen_) return TerminalUi::askStatusAbort(text);
        return messageDlg(text, MsgType::Confirmation, mbYes | mbNo);
    }

private:
    bool offscreen_;
};

}  // namespace

namespace {

// The notes Qt writes on the offscreen platform about what it cannot do there (raise a
// window, a runtime folder) say nothing to a user of the command line.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Once installed, this handler replaces Qt's own output, so what should still be seen has to
    // be printed below.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (message.contains("does not support raise()") || message.startsWith("QStandardPaths:")) return;
    (void)context;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// An X display named by DISPLAY (":0") whose socket is missing cannot be opened, and Qt
// would end the process trying: such a process has no display.
bool localDisplayReachable() {
    const Environment& e = environment();
    // With a platform chosen explicitly, or with Wayland, the X socket does not decide whether Qt
    // can start.
    if (!e.qpaPlatform.empty() || !e.waylandDisplay.empty()) return true;
    const char* display = e.display.c_str();
    if (display[0] != ':') return true;   // none, or a remote display: let Qt try
    // Takes just the display number, without a screen: ":0.1" gives "0" and so the socket X0.
    const std::string number(display + 1, display + 1 + std::strspn(display + 1, "0123456789"));
    std::error_code ec;
    // With the error code, a failed lookup counts as no display and does not throw.
    return std::filesystem::exists("/tmp/.X11-unix/X" + number, ec);
}

}  // namespace

// True when widgets can be used. A host that runs only a QCoreApplication or QGuiApplication gets
// false, because widgets need a QApplication and a process can have just one application object.
bool ensureApplication() {
    if (QApplication::instance()) return qobject_cast<QApplication*>(QApplication::instance()) != nullptr;
    if (!localDisplayReachable()) return false;
    // Installed before the application is created, since some of these notes are written during
    // its construction.
    if (environment().qpaPlatform == "offscreen") qInstallMessageHandler(quietOffscreenNotes);
    // Lives as long as the process: a host that had none keeps ours. Qt then holds our
    // code and data (the arguments, the message handler, the widgets' classes), so this
    // module stays loaded when the host unloads the plug-in.
    Dl_info self{};
    // dladdr() finds the file this function was loaded from. RTLD_NOLOAD makes dlopen() load
    // nothing new, and RTLD_NODELETE marks the module already in memory as not to be unloaded.
    if (dladdr(reinterpret_cast<void*>(&ensureApplication), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // QApplication keeps references to argc and argv, so they must last as long as it does; locals
    // would be gone after the return.
    static int argc = 1;
    static char name[] = "Quendra_Pro";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    // By default Qt quits its event loop when the last window closes, which would reach into a
    // host that goes on running after a form is closed.
    app->setQuitOnLastWindowClosed(false);
    return true;
}

std::shared_ptr<Ui> makeQtUi() {
    // Null tells the caller that Qt cannot be used in this process.
    if (!ensureApplication()) return nullptr;
    return std::make_shared<QtUi>();
}

void saveScreenshot(ui::Form& form, const std::string& pngPath) {
    if (!QApplication::instance()) {
        // Nothing to show on: render offscreen.
        if (environment().qpaPlatform.empty()) {
            // Qt reads the variable itself; the installed settings say the same.
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // Must be installed before ensureApplication(), which reads it twice: to skip the
            // search for an X socket and to decide on the message filter.
            Environment e = environment();
            e.qpaPlatform = "offscreen";
            setEnvironment(std::move(e));
        }
        ensureApplication();
    }
    // A window of its own, even if the form is already on screen. It is the form's view while it
    // lives, and its destructor clears that again.
    FormWindow window(form, nullptr);
    const QImage shot = window.render();
    Bitmap bmp(shot.width(), shot.height(), 24);
    for (int y = 0; y < shot.height(); ++y) {
        // render() delivers RGB32, which allows reading the row as QRgb values. The 24-bit Bitmap
        // takes blue, green, red: pixel x = 2 fills bytes 6, 7 and 8.
        const QRgb* src = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        std::uint8_t* dst = bmp.scanLine(y);
        for (int x = 0; x < shot.width(); ++x) {
            dst[3 * x] = static_cast<std::uint8_t>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<std::uint8_t>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<std::uint8_t>(qRed(src[x]));
        }
    }
    savePng(bmp, pngPath);
}

}  // namespace quendra::platform::qt
