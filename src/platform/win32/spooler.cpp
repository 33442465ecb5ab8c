// The Windows spooler: the printer list from EnumPrinters, raw documents through
// OpenPrinter / StartDocPrinter ("RAW", with the output file when there is one) /
// WritePrinter / EndDocPrinter / ClosePrinter. Error codes are Windows error codes
// and their texts come from FormatMessage.
//
// A document with an output file but no printer (the settings name none) is written
// into a temporary beside that file and moved over it only when the document ends
// well, as on Linux: a failed job never leaves a half file where a good one was.
#include "platform/spooler.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_error.h"

namespace quendra::platform {

std::optional<PrinterEntry> Spooler::printerAt(int index) {
    auto list = printers();
    if (index == -1) {
        for (auto& p : list)
            if (p.isDefault) return p;
        return std::nullopt;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

double spoolTimeout() {
    const char* v = std::getenv("QUENDRA_SPOOL_TIMEOUT");
    if (!v || !*v) return kDefaultSpoolTimeout;
    char* end = nullptr;
    const double seconds = std::strtod(v, &end);
    if (*end != '\0' || !(seconds > 0) || seconds > 86400) return kDefaultSpoolTimeout;
    return seconds;
}

std::string spoolerErrorText(std::uint32_t code) { return win32::errorText(code); }

namespace {

class WindowsSpooler;

// Every failure of a connection is the spooler's last error.
class ErrorSink {
public:
    void set(DWORD code) { code_ = code ? code : ERROR_GEN_FAILURE; }
    std::uint32_t get() const { return code_; }
    void clear() { code_ = 0; }

private:
    std::uint32_t code_ = 0;
};

class QueueConnection : public PrinterConnection {
public:
    QueueConnection(HANDLE printer, ErrorSink& errors) : printer_(printer), errors_(errors) {}
    ~QueueConnection() override { close(); }

    bool startDoc(std::string_view docName, std::string_view outputFile, std::string_view dataType) override {
        std::string name(docName), file(outputFile), type(dataType);
        DOC_INFO_1A info{};
        info.pDocName = name.data();
        info.pOutputFile = file.empty() ? nullptr : file.data();
        info.pDatatype = type.data();
        if (StartDocPrinterA(printer_, 1, reinterpret_cast<LPBYTE>(&info)) == 0) return fail();
        inDoc_ = true;
        return true;
    }
    bool startPage() override { return StartPagePrinter(printer_) ? true : fail(); }
    bool write(const void* data, std::size_t length, std::size_t& written) override {
        written = 0;
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (written < length) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - written, 1u << 20));
            DWORD done = 0;
            if (!WritePrinter(printer_, const_cast<std::uint8_t*>(p + written), chunk, &done) || done == 0)
                return fail();
            written += done;
        }
        return true;
    }
    bool endPage() override { return EndPagePrinter(printer_) ? true : fail(); }
    bool endDoc() override {
        if (!inDoc_) return true;
        inDoc_ = false;
        return EndDocPrinter(printer_) ? true : fail();
    }
    void close() override {
        if (!printer_) return;
        if (inDoc_) endDoc();
        ClosePrinter(printer_);
        printer_ = nullptr;
    }

private:
    bool fail() {
        errors_.set(GetLastError());
        return false;
    }
    HANDLE printer_;
    ErrorSink& errors_;
    bool inDoc_ = false;
};

// No printer: the document goes into its output file alone.
class FileConnection : public PrinterConnection {
public:
    explicit FileConnection(ErrorSink& errors) : errors_(errors) {}
    ~FileConnection() override { abandon(); }

    bool startDoc(std::string_view, std::string_view outputFile, std::string_view) override {
        abandon();
        if (outputFile.empty()) {
            errors_.set(ERROR_INVALID_PRINTER_NAME);
            return false;
        }
        target_ = std::filesystem::path(std::string(outputFile)).wstring();
        // A device (NUL, a port, a pipe) is written into directly: there is nothing to
        // rename over it.
        HANDLE existing = CreateFileW(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            if (GetFileType(existing) != FILE_TYPE_DISK) {
                file_ = existing;
                stream_ = true;
                failed_ = false;
                return true;
            }
            CloseHandle(existing);
        }
        stream_ = false;
        // A name of its own: one left by a process that died is passed over.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
            temp_ = target_ + L".part" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter.fetch_add(1) + 1);
            file_ = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file_ == INVALID_HANDLE_VALUE) {
            errors_.set(GetLastError());
            temp_.clear();
            return false;
        }
        failed_ = false;
        return true;
    }
    bool startPage() override { return file_ != INVALID_HANDLE_VALUE; }
    bool write(const void* data, std::size_t length, std::size_t& written) override {
        written = 0;
        if (file_ == INVALID_HANDLE_VALUE) {
            errors_.set(ERROR_INVALID_HANDLE);
            return false;
        }
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (written < length) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - written, 1u << 24));
            DWORD done = 0;
            if (!WriteFile(file_, p + written, chunk, &done, nullptr) || done == 0) {
                errors_.set(GetLastError());
                failed_ = true;
                return false;
            }
            written += done;
        }
        return true;
    }
    bool endPage() override { return file_ != INVALID_HANDLE_VALUE; }
    bool endDoc() override {
        if (file_ == INVALID_HANDLE_VALUE) return temp_.empty();
        if (stream_) {
            const bool ok = !failed_ && CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
            if (!ok) errors_.set(GetLastError());
            return ok;
        }
        bool ok = !failed_ && FlushFileBuffers(file_);
        if (!CloseHandle(file_)) ok = false;
        file_ = INVALID_HANDLE_VALUE;
        if (ok && !MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            ok = false;
        if (!ok) {
            errors_.set(GetLastError());
            DeleteFileW(temp_.c_str());
        }
        temp_.clear();
        return ok;
    }
    void close() override { abandon(); }

private:
    void abandon() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
        if (!temp_.empty()) DeleteFileW(temp_.c_str());
        temp_.clear();
    }
    ErrorSink& errors_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::wstring target_, temp_;
    bool failed_ = false;
    bool stream_ = false;   // a device, written into directly
};

class WindowsSpooler : public Spooler {
public:
    std::vector<PrinterEntry> printers() override {
        std::vector<PrinterEntry> list;
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        DWORD needed = 0, count = 0;
        EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count);
        if (needed == 0) return list;
        std::vector<BYTE> buffer(needed);
        if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
            errors_.set(GetLastError());
            return list;
        }
        char defaultName[512];
        DWORD defaultSize = sizeof defaultName;
        const std::string def = GetDefaultPrinterA(defaultName, &defaultSize) ? defaultName : "";
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            PrinterEntry e;
            e.name = info[i].pPrinterName ? info[i].pPrinterName : "";
            e.device = e.name;
            e.driver = info[i].pDriverName ? info[i].pDriverName : "";
            e.port = info[i].pPortName ? info[i].pPortName : "";
            e.isDefault = !def.empty() && e.name == def;
            list.push_back(std::move(e));
        }
        return list;
    }

    std::unique_ptr<PrinterConnection> openPrinter(std::string_view device) override {
        if (device.empty()) return std::make_unique<FileConnection>(errors_);
        std::string name(device);
        HANDLE h = nullptr;
        if (!OpenPrinterA(name.data(), &h, nullptr)) {
            errors_.set(GetLastError());
            return nullptr;
        }
        return std::make_unique<QueueConnection>(h, errors_);
    }

    std::uint32_t lastError() override { return errors_.get(); }
    void clearLastError() override { errors_.clear(); }
    std::string errorText(std::uint32_t code) override { return win32::errorText(code); }

private:
    ErrorSink errors_;
};

}  // namespace

std::shared_ptr<Spooler> makeWindowsSpooler() { return std::make_shared<WindowsSpooler>(); }

// Core code that makes the system's spooler on demand asks for it by this name; on
// Windows the system's spooler is winspool (there is no print server to name, and its
// calls do not stall on one).
std::shared_ptr<Spooler> makeCupsSpooler(std::string, double) { return makeWindowsSpooler(); }

}  // namespace quendra::platform
