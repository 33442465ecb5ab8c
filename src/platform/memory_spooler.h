#pragma once
// A spooler held in memory, for tests: it records every document, page and byte it
// is given, and fails on request (open, document or page start, writes after a
// number of bytes, short writes), so the code above it can be driven through every
// path a real print server can take.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler.h"

namespace quendra::platform {

class MemorySpooler final : public Spooler {
public:
    struct Document {
        std::string device;                 // the printer it was opened on
        std::string name, outputFile, dataType;
        int pagesStarted = 0, pagesEnded = 0;
        bool ended = false;                 // endDoc was called
        std::vector<std::uint8_t> bytes;    // every byte the spooler accepted, in order
        std::vector<std::size_t> writes;    // the length asked for by each write call
    };

    // Two printers, "Memory A" (index 0, the default) and "Memory B" (index 1).
    MemorySpooler();
    explicit MemorySpooler(std::vector<PrinterEntry> printers);

    // What printers() lists; tests may change it at any time (a queue that disappears).
    std::vector<PrinterEntry> printerList;

    // --- Failure injection: a non-zero error code (an errno value or ippError(...))
    // makes that call fail and become lastError().
    std::uint32_t failPrinters = 0;      // printers() returns nothing (no print server)
    std::uint32_t failOpen = 0;          // openPrinter returns nullptr
    std::uint32_t failStartDoc = 0;
    std::uint32_t failStartPage = 0;
    std::uint32_t failEndPage = 0;
    std::uint32_t failEndDoc = 0;
    // Once the current document holds failWriteAfter bytes, writes fail with failWriteCode;
    // the write that reaches the limit accepts the bytes up to it. failWriteTimes failing
    // writes later writes succeed again (-1: they never do).
    std::optional<std::size_t> failWriteAfter;
    std::uint32_t failWriteCode = 5;     // EIO
    int failWriteTimes = -1;
    // Every write accepts at most this many bytes; a shorter acceptance returns false with
    // failWriteCode when shortWriteFails, else true (a short write that succeeds).
    std::optional<std::size_t> acceptPerWrite;
    bool shortWriteFails = true;
    // Called at the start of every write with the document so far (tests press Pause or
    // Abort here, or take a printer away).
    std::function<void(const Document&)> beforeWrite;

    // --- What happened.
    std::vector<Document> documents;     // in the order they were started
    std::vector<std::string> log;        // "open NAME", "startDoc NAME", "startPage", "write N",
                                         // "endPage", "endDoc", "close", failures suffixed " failed"
    int openConnections = 0;             // connections made and not yet closed

    // The bytes of the last document, as a string (handy for comparisons).
    std::string lastBytes() const;

    // Spooler
    std::vector<PrinterEntry> printers() override;
    std::unique_ptr<PrinterConnection> openPrinter(std::string_view device) override;
    std::uint32_t lastError() override { return lastError_; }
    void clearLastError() override { lastError_ = 0; }
    std::string errorText(std::uint32_t code) override { return spoolerErrorText(code); }

private:
    friend class MemoryConnection;
    void fail(std::uint32_t code) { lastError_ = code; }

    std::uint32_t lastError_ = 0;
};

}  // namespace quendra::platform
