/*
 * Records what print code does to a spooler and produces the failures a test has set. A connection
 * made by openPrinter keeps its device name and the index of its current document; documents, log,
 * last error and failure settings live in the spooler it refers to. startDoc must succeed before
 * pages, writes or endDoc, which otherwise fail with EINVAL. The settings are read during each
 * call, so a test can change them between calls.
 */
#include "platform/memory_spooler.h"

#include <algorithm>
#include <cerrno>

namespace quendra::platform {

// The spooler must outlive its connections (tests keep both on the stack).
class MemoryConnection final : public PrinterConnection {
public:
    MemoryConnection(MemorySpooler& spooler, std::string device) : spooler_(spooler), device_(std::move(device)) {
        ++spooler_.openConnections;
    }
    ~MemoryConnection() override { close(); }

    // Refusals are checked in order: a document already started gives EBUSY, a missing device and
    // output file gives the IPP error, then failStartDoc applies. A refused start is logged but
    // adds no Document.
    bool startDoc(std::string_view docName, std::string_view outputFile, std::string_view dataType) override {
        std::string entry = "startDoc " + std::string(docName);
        bool noPrinter = device_.empty() && outputFile.empty();
        if (doc_ || noPrinter || spooler_.failStartDoc) {
            spooler_.fail(doc_ ? EBUSY : noPrinter ? ippError(0x0406) : spooler_.failStartDoc);
            spooler_.log.push_back(entry + " failed");
            return false;
        }
        spooler_.log.push_back(entry);
        MemorySpooler::Document d;
        d.device = device_;
        d.name = docName;
        d.outputFile = outputFile;
        d.dataType = dataType;
        spooler_.documents.push_back(std::move(d));
        // Kept as an index because a document started on another connection can make the vector
        // reallocate.
        doc_ = spooler_.documents.size() - 1;
        return true;
    }

    bool startPage() override {
        if (!doc_ || spooler_.failStartPage) return failed("startPage", doc_ ? spooler_.failStartPage : EINVAL);
        spooler_.log.push_back("startPage");
        ++document().pagesStarted;
        return true;
    }

    bool write(const void* data, std::size_t length, std::size_t& written) override {
        written = 0;
        std::string entry = "write " + std::to_string(length);
        if (!doc_) return failed(entry, EINVAL);
        // The hook runs before the limits below are read, so what it changes there already applies
        // to this write.
        if (spooler_.beforeWrite) spooler_.beforeWrite(document());
        auto& d = document();
        d.writes.push_back(length);

        std::size_t accept = length;
        bool ok = true;
        if (spooler_.acceptPerWrite && accept > *spooler_.acceptPerWrite) {
            accept = *spooler_.acceptPerWrite;
            ok = !spooler_.shortWriteFails;
        }
        // With failWriteAfter 10 and 8 bytes held, a write of 5 has room for 2: those 2 are
        // stored, written is 2 and the call fails. A write of exactly 2 succeeds. A failWriteTimes
        // of 1 drops to 0 here and lifts the limit; -1 is not counted down.
        if (spooler_.failWriteAfter && spooler_.failWriteTimes != 0) {
            std::size_t room = d.bytes.size() < *spooler_.failWriteAfter ? *spooler_.failWriteAfter - d.bytes.size() : 0;
            if (accept > room) {
                accept = std::min(accept, room);
                ok = false;
                if (spooler_.failWriteTimes > 0 && --spooler_.failWriteTimes == 0) spooler_.failWriteAfter.reset();
            }
        }
        auto* bytes = static_cast<const std::uint8_t*>(data);
        d.bytes.insert(d.bytes.end(), bytes, bytes + accept);
        written = accept;
        if (!ok) return failed(entry, spooler_.failWriteCode);
        spooler_.log.push_back(entry);
        return true;
    }

    bool endPage() override {
        if (!doc_ || spooler_.failEndPage) return failed("endPage", doc_ ? spooler_.failEndPage : EINVAL);
        spooler_.log.push_back("endPage");
        ++document().pagesEnded;
        return true;
    }

    // The document is marked ended and let go before failEndDoc is looked at, so even a failed
    // endDoc leaves the connection ready for another startDoc.
    bool endDoc() override {
        if (!doc_) return failed("endDoc", EINVAL);
        document().ended = true;
        doc_.reset();
        if (spooler_.failEndDoc) return failed("endDoc", spooler_.failEndDoc);
        spooler_.log.push_back("endDoc");
        return true;
    }

    // Runs once, whether called directly or by the destructor, so openConnections drops by one per
    // connection. Closing in mid-document leaves its ended flag false.
    void close() override {
        if (closed_) return;
        closed_ = true;
        doc_.reset();
        --spooler_.openConnections;
        spooler_.log.push_back("close");
    }

private:
    MemorySpooler::Document& document() { return spooler_.documents[*doc_]; }
    bool failed(const std::string& entry, std::uint32_t code) {
        spooler_.fail(code);
        spooler_.log.push_back(entry + " failed");
        return false;
    }

    MemorySpooler& spooler_;
    std::string device_;
    std::optional<std::size_t> doc_;
    bool closed_ = false;
};

MemorySpooler::MemorySpooler()
    : MemorySpooler({{"Memory A", "Memory A", "raw", "memory://a", true}, {"Memory B", "Memory B", "raw", "memory://b", false}}) {}

MemorySpooler::MemorySpooler(std::vector<PrinterEntry> printers) : printerList(std::move(printers)) {}

std::string MemorySpooler::lastBytes() const {
    if (documents.empty()) return {};
    auto& b = documents.back().bytes;
    return {b.begin(), b.end()};
}

std::vector<PrinterEntry> MemorySpooler::printers() {
    if (failPrinters) {
        fail(failPrinters);
        return {};
    }
    return printerList;
}

// An empty device is accepted, since startDoc can still send the document to an output file. The
// list is consulted only here: removing a printer later does not disturb an open connection.
std::unique_ptr<PrinterConnection> MemorySpooler::openPrinter(std::string_view device) {
    std::string entry = "open " + std::string(device);
    auto known = device.empty() ||
                 std::any_of(printerList.begin(), printerList.end(), [&](auto& p) { return p.device == device; });
    if (failOpen || !known) {
        // An unknown queue is what a print server answers with IPP "not found".
        fail(failOpen ? failOpen : ippError(0x0406));
        log.push_back(entry + " failed");
        return nullptr;
    }
    log.push_back(entry);
    return std::make_unique<MemoryConnection>(*this, std::string(device));
}

}  // namespace quendra::platform
