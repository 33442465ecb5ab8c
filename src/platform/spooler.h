#pragma once
// The print spooler: the list of printers, and raw documents written to a
// printer queue or straight into an output file. No colour or layout knowledge:
// only documents, writes and errors.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendra::platform {

// Error codes of the spooler (Spooler::lastError) are our own 32-bit values:
//   0                          no error
//   1 ... 0xFFFF               an errno value (file and socket failures)
//   kIppErrorBase + status     an IPP status of the print server (0x0400 ... 0x0FFF client
//                              and server errors, 0x1000 ... CUPS's own), e.g. 0x00010406 "not found"
//   anything else              unknown; its text is "Error in FormatMessage: " and the code
inline constexpr std::uint32_t kIppErrorBase = 0x00010000;
inline constexpr std::uint32_t kIppErrorEnd = 0x00020000;
constexpr std::uint32_t ippError(int status) { return kIppErrorBase + static_cast<std::uint32_t>(status & 0xFFFF); }
constexpr bool isIppError(std::uint32_t code) { return code >= kIppErrorBase && code < kIppErrorEnd; }

// The text of an error code of the table above, ending with a line break.
std::string spoolerErrorText(std::uint32_t code);

struct PrinterEntry {
    std::string name;        // the queue name users see and choose
    std::string device;      // what openPrinter takes
    std::string driver;
    std::string port;        // device URI or description
    bool isDefault = false;
};

// One open printer with at most one raw document at a time.
class PrinterConnection {
public:
    virtual ~PrinterConnection() = default;
    // outputFile empty: the document goes to the printer queue; otherwise it is written
    // into that file (no queue involved). dataType is "RAW".
    virtual bool startDoc(std::string_view docName, std::string_view outputFile, std::string_view dataType) = 0;
    virtual bool startPage() = 0;
    // Passes bytes on; `written` is what the spooler accepted (may be less than length on failure).
    virtual bool write(const void* data, std::size_t length, std::size_t& written) = 0;
    virtual bool endPage() = 0;
    virtual bool endDoc() = 0;
    virtual void close() = 0;

    // Asked whenever the print server has not answered for the spooler's timeout during a
    // call on this connection: true waits one more timeout, false gives the call up (it
    // then fails with ETIMEDOUT and the document is cancelled at endDoc). Without a
    // handler the call gives up at once. Connections that never wait ignore it.
    virtual void setStallHandler(std::function<bool()> handler) { (void)handler; }
};

class Spooler {
public:
    virtual ~Spooler() = default;
    // The printer list; a printer's index in it is what the settings store as PrinterIndex.
    virtual std::vector<PrinterEntry> printers() = 0;
    // index -1 is the system default printer; std::nullopt when there is no such printer.
    std::optional<PrinterEntry> printerAt(int index);
    // nullptr on failure (lastError() tells why). An empty device opens no printer: such a
    // connection takes only documents with an output file, and needs no print server.
    virtual std::unique_ptr<PrinterConnection> openPrinter(std::string_view device) = 0;
    // The error code of the last failed call on this spooler or one of its connections; 0 = none.
    virtual std::uint32_t lastError() = 0;
    virtual void clearLastError() = 0;
    // The system's message text for an error code, ending with a line break.
    virtual std::string errorText(std::uint32_t code) = 0;
};

// How long a call waits for a print server that does not answer before it gives up or
// asks (PrinterConnection::setStallHandler): QUENDRA_SPOOL_TIMEOUT of the installed
// environment (platform/environment.h) when that is a positive number of seconds, else 60.
inline constexpr double kDefaultSpoolTimeout = 60.0;
double spoolTimeout();

// The system spooler: CUPS. server empty: the server libcups finds ($CUPS_SERVER,
// client.conf, else the local one); otherwise a host name or a local socket path.
// No call waits longer than `timeout` seconds for an answer without asking.
// Queue documents are raw jobs; a document with an output file is written into a
// temporary beside that file and renamed over it only when endDoc succeeds, so a
// failed job never leaves a half file where a good one was.
std::shared_ptr<Spooler> makeCupsSpooler(std::string server = {}, double timeout = spoolTimeout());

}  // namespace quendra::platform
