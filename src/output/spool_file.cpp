#include "output/spool_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace quendra::output {

namespace {

using platform::ModalResult;
using platform::MsgType;
using platform::SpoolRequest;

constexpr std::string_view kUnableToPrint = "Unable to Print!\r\r";
constexpr std::string_view kWriteProblem = "There was a problem with the current print job.\rDo you wish to continue?";
constexpr std::string_view kPrintingError = "Printing Error:";
constexpr std::string_view kAbortPrinting = "Abort Printing?";
constexpr std::string_view kCanClose = "canclose";

std::string megabytes(std::int64_t bytes) {
    return platform::formatFixed(static_cast<double>(bytes) / 1048576.0, 2) + " Mb";
}

class InputFile {
public:
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // false with errno set.
    bool open(const std::string& name) {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        size_ = S_ISREG(st.st_mode) ? st.st_size : 0;
        return true;
    }
    // Up to length bytes; 0 at the end of the file; -1 with errno on failure.
    ssize_t read(std::uint8_t* buffer, std::size_t length) {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, length);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    std::int64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

// One transfer: the spool window's state and the actions of its buttons.
class Transfer {
public:
    Transfer(platform::Spooler& spooler, platform::Ui& ui) : spooler_(spooler), ui_(ui) {}

    std::int32_t run(std::string_view fileName, std::int32_t printerIndex);

private:
    void unableToPrint(const std::string& reason) { ui_.showMessage(std::string(kUnableToPrint) + reason); }
    std::string lastErrorText() { return spooler_.errorText(spooler_.lastError()); }
    void show() { ui_.updateSpoolWindow(window_); }

    // Lets the window work, then acts on what the user did in it.
    void processMessages() {
        ui_.processMessages();
        for (auto r = ui_.takeSpoolRequest(); r != SpoolRequest::None; r = ui_.takeSpoolRequest()) {
            if (r == SpoolRequest::Close) {
                ui_.releaseSpoolPause();
                if (window_.abortVisible) {
                    ui_.showMessage(kCanClose);
                    abortClicked();
                }
            } else if (window_.abortVisible) {
                abortClicked();
            }
        }
    }

    void abortClicked() {
        window_.animating = false;
        show();
        if (ui_.messageDlg(kAbortPrinting, MsgType::Confirmation, platform::mbYesNo) != ModalResult::No) {
            ui_.releaseSpoolPause();
            aborted_ = true;
        }
    }

    // Pause holds the loop, with the animation stopped, until released or Abort is confirmed.
    void holdWhilePaused() {
        if (aborted_ || !ui_.spoolPaused()) return;
        window_.animating = false;
        show();
        while (!aborted_ && ui_.spoolPaused()) {
            ui_.waitSpoolPaused();
            processMessages();
        }
        window_.animating = true;
        show();
    }

    // The question of a failed write, with the error image shown while it is asked; true
    // for Retry.
    bool askRetry() {
        window_.animating = false;
        window_.errorShown = true;
        show();
        return ui_.messageDlg(kWriteProblem, MsgType::Confirmation, platform::mbAbort | platform::mbRetry) ==
               ModalResult::Retry;
    }

    // A print server that has not answered for the timeout: the same question; Retry waits
    // once more, Abort gives the waiting call up (and with it the transfer).
    bool stalled() {
        if (askRetry()) {
            window_.animating = true;
            window_.errorShown = false;
            show();
            return true;
        }
        abandoned_ = true;
        return false;
    }

    // Sends one chunk. A failed write is offered again: Retry sends the bytes the spooler
    // did not take (so the printer never gets a stream with a hole), Abort gives up.
    // false when the user gave up.
    bool send(platform::PrinterConnection& printer, const std::uint8_t* data, std::size_t length) {
        std::size_t done = 0;
        while (done < length) {
            std::size_t written = 0;
            bool ok = printer.write(data + done, length - done, written);
            written = std::min(written, length - done);
            done += written;
            window_.sent += static_cast<std::int64_t>(written);
            if (ok && written > 0) {
                // A short write that succeeded: the rest goes straight after it.
                window_.animating = true;
                window_.errorShown = false;
                continue;
            }
            // Abort was already answered while the write waited for the server.
            if (abandoned_ || !askRetry()) {
                ui_.showMessage(std::string(kPrintingError) + lastErrorText());
                return false;
            }
        }
        return true;
    }

    platform::Spooler& spooler_;
    platform::Ui& ui_;
    platform::SpoolWindowState window_;
    bool aborted_ = false;
    bool abandoned_ = false;   // Abort answered to a server that did not answer
};

std::int32_t Transfer::run(std::string_view fileName, std::int32_t printerIndex) {
    spooler_.clearLastError();
    auto printer = spooler_.printerAt(printerIndex);
    if (!printer) {
        if (spooler_.lastError()) unableToPrint(lastErrorText());
        else if (printerIndex == -1) unableToPrint("There is no default printer.\n");
        else unableToPrint("There is no printer number " + std::to_string(printerIndex) + ".\n");
        return 0;
    }
    window_.printer = printer->name;
    window_.fileName = std::filesystem::path(fileName).filename().string();

    // The file is opened before the printer, so a missing file sends no empty job.
    std::string name(fileName);
    InputFile file;
    if (!file.open(name)) {
        unableToPrint(name + ": " + platform::spoolerErrorText(static_cast<std::uint32_t>(errno)));
        return 0;
    }

    auto connection = spooler_.openPrinter(printer->device);
    if (!connection) {
        unableToPrint(lastErrorText());
        return 0;
    }
    connection->setStallHandler([this] { return stalled(); });
    if (!connection->startDoc(kSpoolDocumentName, "", "RAW")) {
        std::string reason = lastErrorText();
        connection->close();
        unableToPrint(reason);
        return 0;
    }
    if (!connection->startPage()) {
        std::string reason = lastErrorText();
        connection->endDoc();
        connection->close();
        unableToPrint(reason);
        return 0;
    }

    window_.size = file.size();
    window_.fileSize = megabytes(window_.size);
    window_.dataSent = megabytes(0);
    window_.animating = true;
    window_.abortVisible = true;
    ui_.showSpoolWindow(window_);

    std::vector<std::uint8_t> buffer(kSpoolChunkSize);
    bool gaveUp = false;
    for (;;) {
        ssize_t n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            // What was sent is not the file: the document is dropped, not printed.
            std::string reason = name + ": " + platform::spoolerErrorText(static_cast<std::uint32_t>(errno));
            window_.abortVisible = false;
            window_.animating = false;
            show();
            connection->close();
            ui_.hideSpoolWindow();
            unableToPrint(reason);
            return 0;
        }
        if (n == 0) break;
        processMessages();
        gaveUp = !send(*connection, buffer.data(), static_cast<std::size_t>(n));
        window_.dataSent = megabytes(window_.sent);
        // 64-bit: sent × 100 would overflow 32 bits from 21 MB on.
        window_.percent = window_.size > 0 ? static_cast<int>(std::min<std::int64_t>(window_.sent * 100 / window_.size, 100)) : 0;
        show();
        if (gaveUp) break;
        processMessages();
        holdWhilePaused();
        if (aborted_) break;
    }

    window_.abortVisible = false;
    window_.animating = false;
    show();
    connection->endPage();
    // A failure here (the queue went away, the server refused the job or stopped
    // answering) was not seen during the writes: report it, unless the user was just told
    // of a failed write. A transfer that failed is not a printed file: result 0.
    bool failed = gaveUp;
    if (!connection->endDoc()) {
        if (!gaveUp) ui_.showMessage(std::string(kPrintingError) + lastErrorText());
        failed = true;
    }
    connection->close();
    ui_.hideSpoolWindow();
    return failed ? 0 : 1;
}

}  // namespace

std::int32_t spoolFile(platform::Spooler& spooler, platform::Ui& ui, std::string_view fileName,
                       std::int32_t printerIndex) {
    return Transfer(spooler, ui).run(fileName, printerIndex);
}

}  // namespace quendra::output
