// The spooler on CUPS. Queue documents are raw jobs streamed over a connection of
// their own (Create-Job, then Send-Document in chunks); documents with an output
// file never touch the server.

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/output_file.h"
#include "platform/spooler.h"

namespace quendra::platform {

namespace {

// Shared by the spooler and its connections: a connection may outlive the
// spooler's last user, and lastError() covers the connections' failures too.
struct ErrorState {
    std::uint32_t last = 0;
    std::map<std::uint32_t, std::string> texts;   // the server's own words for a code, when it gave any

    bool fail(std::uint32_t code, std::string text = {}) {
        last = code;
        if (text.empty()) texts.erase(code);
        else texts[code] = std::move(text);
        return false;
    }
    bool failErrno(int err) { return fail(static_cast<std::uint32_t>(err ? err : EIO)); }
    // The status and message libcups left for the last request.
    bool failCups() {
        auto status = cupsLastError();
        if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) return fail(ippError(IPP_STATUS_ERROR_INTERNAL));
        const char* text = cupsLastErrorString();
        // libcups words a broken connection as strerror of an error number it did not keep.
        if (text && std::strcmp(text, std::strerror(0)) == 0) text = nullptr;
        return fail(ippError(status), text ? text : "");
    }
    // A request or transfer on http that failed. When the connection itself failed, its
    // reason (libcups often reports those with an empty status or as "Success"); the
    // server's answer otherwise. err is errno as the failed call left it.
    bool failHttp(http_t* http, int err, double timeout) {
        const int httpErr = http ? httpError(http) : 0;
        const int cause = httpErr ? httpErr : cupsLastError() == IPP_STATUS_ERROR_INTERNAL ? err : 0;
        if (cause == ETIMEDOUT || cause == EWOULDBLOCK || cause == EAGAIN)
            return fail(ETIMEDOUT, "The print server has not answered for " + seconds(timeout) + ".");
        if (cause == EPIPE || cause == ECONNRESET || cause == ENOTCONN || cause == ECONNABORTED)
            return fail(static_cast<std::uint32_t>(cause),
                        "The print server closed the connection (" + std::string(std::strerror(cause)) + ").");
        if (cause) return fail(static_cast<std::uint32_t>(cause));
        const char* text = cupsLastErrorString();
        const bool wordless = !text || !*text || std::strcmp(text, std::strerror(0)) == 0;
        if (cupsLastError() == IPP_STATUS_ERROR_INTERNAL && wordless)
            return fail(ECONNRESET, "The connection to the print server was lost.");
        return failCups();
    }

    static std::string seconds(double t) {
        char text[32];
        if (t == static_cast<double>(static_cast<long long>(t)))
            std::snprintf(text, sizeof text, "%lld second%s", static_cast<long long>(t), t == 1 ? "" : "s");
        else
            std::snprintf(text, sizeof text, "%.1f seconds", t);
        return text;
    }
};

// libcups waits `timeout` seconds for each answer or bit of progress, then asks this;
// 0 gives the call up.
int giveUp(http_t*, void*) { return 0; }

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

Http connectTo(const std::string& server, ErrorState& errors, double timeout) {
    const char* host = server.empty() ? cupsServer() : server.c_str();
    const int connectMs = static_cast<int>(std::min(timeout, 30.0) * 1000);
    Http http(httpConnect2(host, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectMs, nullptr));
    // libcups's own text here is a stale errno ("Host is down" for a missing socket).
    if (!http)
        errors.fail(ippError(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE),
                    "Unable to connect to the print server \"" + std::string(host) + "\".");
    // Without a timeout, a server that stops answering (a stopped process, a dead link)
    // holds every read and write for ever.
    else
        httpSetTimeout(http.get(), timeout, giveUp, nullptr);
    return http;
}

// "name" or "name/instance", as cupsGetDests2 lists them.
struct DestName {
    std::string name, instance;
    explicit DestName(std::string_view device) {
        auto slash = device.find('/');
        name = device.substr(0, slash);
        if (slash != std::string_view::npos) instance = device.substr(slash + 1);
    }
};

std::string option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

bool isRaw(std::string_view dataType) {
    return dataType.size() == 3 && (dataType[0] | 0x20) == 'r' && (dataType[1] | 0x20) == 'a' &&
           (dataType[2] | 0x20) == 'w';
}

// A document into its output file (platform/output_file.h: a file is put in place by
// commit(), a device or FIFO written into directly); discarded if anything failed or
// the document was never ended.
class FileDocument {
public:
    bool open(const std::filesystem::path& target, ErrorState& errors) {
        try {
            file_.open(target);
        } catch (const OutputFileError& e) {
            return errors.fail(static_cast<std::uint32_t>(e.error() ? e.error() : EIO), e.what());
        }
        return true;
    }

    bool write(const void* data, std::size_t length, std::size_t& written, ErrorState& errors) {
        if (file_.write(data, length, written)) return true;
        failed_ = true;
        return errors.failErrno(errno);
    }

    bool commit(ErrorState& errors) {
        if (failed_) {
            discard();
            return errors.fail(errors.last ? errors.last : EIO);
        }
        return file_.commit() || errors.failErrno(errno);
    }

    void discard() { file_.discard(); }

private:
    OutputFileWriter file_;
    bool failed_ = false;
};

class CupsConnection final : public PrinterConnection {
public:
    CupsConnection(std::shared_ptr<ErrorState> errors, std::string server, std::string device, Http http,
                   double timeout)
        : errors_(std::move(errors)), server_(std::move(server)), dest_(device), http_(std::move(http)),
          timeout_(timeout) {}
    ~CupsConnection() override { close(); }

    void setStallHandler(std::function<bool()> handler) override { stall_ = std::move(handler); }

    bool startDoc(std::string_view docName, std::string_view outputFile, std::string_view dataType) override {
        if (state_ != State::Idle) return errors_->failErrno(EBUSY);
        if (!isRaw(dataType)) return errors_->failErrno(EINVAL);
        if (!outputFile.empty()) {
            auto file = std::make_unique<FileDocument>();
            if (!file->open(std::filesystem::path(outputFile), *errors_)) return false;
            file_ = std::move(file);
            state_ = State::Document;
            return true;
        }
        if (dest_.name.empty()) return errors_->fail(ippError(IPP_STATUS_ERROR_NOT_FOUND), "No printer was opened.");
        if (!http_ && !(http_ = connectTo(server_, *errors_, timeout_))) return false;
        httpSetTimeout(http_.get(), timeout_, &CupsConnection::onStall, this);
        broken_ = false;

        std::string title(docName);
        int job = cupsCreateJob(http_.get(), dest_.name.c_str(), title.c_str(), 0, nullptr);
        if (job <= 0) return failHttp(errno);
        if (cupsStartDocument(http_.get(), dest_.name.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            failHttp(errno);
            cancel(job);
            return false;
        }
        job_ = job;
        state_ = State::Document;
        return true;
    }

    // Raw jobs have no pages of their own: the data carries them.
    bool startPage() override { return state_ == State::Document || errors_->failErrno(EINVAL); }
    bool endPage() override { return state_ == State::Document || errors_->failErrno(EINVAL); }

    bool write(const void* data, std::size_t length, std::size_t& written) override {
        written = 0;
        if (state_ != State::Document) return errors_->failErrno(EINVAL);
        if (file_) return file_->write(data, length, written, *errors_);
        // After a failed send the stream's position at the server is unknown: nothing more
        // goes out on it, and the job is cancelled at endDoc rather than printed with a hole.
        if (broken_) return errors_->fail(brokenCode_, brokenText_);
        if (length == 0) return true;
        // libcups keeps short writes in a buffer and, when a later write overflows it,
        // sends the buffer without looking at the result: a failed send there drops those
        // bytes and the write still succeeds. Sending the buffer at once, and looking,
        // makes every write's failure its own.
        if (cupsWriteRequestData(http_.get(), static_cast<const char*>(data), length) != HTTP_STATUS_CONTINUE ||
            (httpGetPending(http_.get()) > 0 && httpFlushWrite(http_.get()) < 0)) {
            failHttp(errno);
            broken_ = true;
            brokenCode_ = errors_->last;
            brokenText_ = errors_->texts[brokenCode_];
            return false;
        }
        written = length;
        return true;
    }

    bool endDoc() override {
        if (state_ != State::Document) return errors_->failErrno(EINVAL);
        state_ = State::Idle;
        if (file_) {
            bool ok = file_->commit(*errors_);
            file_.reset();
            return ok;
        }
        int job = job_;
        job_ = 0;
        if (broken_) {
            cancel(job);
            return errors_->fail(brokenCode_, brokenText_);
        }
        if (cupsFinishDocument(http_.get(), dest_.name.c_str()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            failHttp(errno);
            cancel(job);
            return false;
        }
        return true;
    }

    void close() override {
        if (state_ == State::Document) {
            // A document that was never ended is not printed and leaves no file.
            if (file_) file_->discard();
            file_.reset();
            if (job_) cancel(job_);
            job_ = 0;
            state_ = State::Idle;
        }
        http_.reset();
    }

private:
    enum class State { Idle, Document };

    // On a connection of its own: the document's connection may be in the middle of a
    // request, so it is dropped (the next document connects again). A server that does
    // not answer still gets the request, and acts on it when it goes on; we do not wait
    // longer than 10 seconds for its answer.
    void cancel(int job) {
        http_.reset();
        ErrorState ignored;
        const double wait = std::min(timeout_, 10.0);
        Http http = connectTo(server_, ignored, wait);
        if (!http) return;
        const http_status_t answer = sendCancel(http.get(), dest_.name, job);
        // A server that wants us to authenticate: the way libcups does it.
        if (answer == HTTP_STATUS_UNAUTHORIZED || answer == HTTP_STATUS_FORBIDDEN ||
            answer == HTTP_STATUS_UPGRADE_REQUIRED)
            if (Http again = connectTo(server_, ignored, wait)) cupsCancelJob2(again.get(), dest_.name.c_str(), job, 1);
    }

    // Cancel-Job sent whole at once. libcups sends the headers of a request and waits for
    // "100 Continue" before the body, so a server that does not answer (a stopped process)
    // gets only the headers and drops them when it goes on; this request waits for it.
    // The HTTP status of the answer, or HTTP_STATUS_ERROR when none came in time.
    static http_status_t sendCancel(http_t* http, const std::string& printer, int job) {
        ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", printer.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 1);
        httpClearFields(http);
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        httpSetLength(http, ippLength(request));
        http_status_t status = HTTP_STATUS_ERROR;
        if (httpPost(http, "/jobs/") == 0 && ippWrite(http, request) == IPP_STATE_DATA && httpFlushWrite(http) >= 0) {
            do status = httpUpdate(http);
            while (status == HTTP_STATUS_CONTINUE);
            httpFlush(http);
        }
        ippDelete(request);
        return status;
    }

    bool failHttp(int err) { return errors_->failHttp(http_.get(), err, timeout_); }

    static int onStall(http_t*, void* self) {
        auto& connection = *static_cast<CupsConnection*>(self);
        return connection.stall_ && connection.stall_() ? 1 : 0;
    }

    std::shared_ptr<ErrorState> errors_;
    std::string server_;
    DestName dest_;
    Http http_;
    State state_ = State::Idle;
    int job_ = 0;
    std::unique_ptr<FileDocument> file_;
    double timeout_;
    std::function<bool()> stall_;
    bool broken_ = false;
    std::uint32_t brokenCode_ = 0;
    std::string brokenText_;
};

class CupsSpooler final : public Spooler {
public:
    CupsSpooler(std::string server, double timeout) : server_(std::move(server)), timeout_(timeout) {}

    std::vector<PrinterEntry> printers() override {
        std::vector<PrinterEntry> list;
        Http http = connectTo(server_, *errors_, timeout_);
        if (!http) return list;
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(http.get(), &dests);
        if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
            errors_->failHttp(http.get(), errno, timeout_);
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& d = dests[i];
            PrinterEntry e;
            e.name = d.instance ? std::string(d.name) + "/" + d.instance : std::string(d.name);
            e.device = e.name;
            e.driver = option(d, "printer-make-and-model");
            e.port = option(d, "device-uri");
            e.isDefault = d.is_default != 0;
            list.push_back(std::move(e));
        }
        cupsFreeDests(count, dests);
        return list;
    }

    std::unique_ptr<PrinterConnection> openPrinter(std::string_view device) override {
        if (device.empty()) return std::make_unique<CupsConnection>(errors_, server_, "", nullptr, timeout_);
        Http http = connectTo(server_, *errors_, timeout_);
        if (!http) return nullptr;
        DestName dest(device);
        cups_dest_t* d = cupsGetNamedDest(http.get(), dest.name.c_str(),
                                          dest.instance.empty() ? nullptr : dest.instance.c_str());
        if (!d) {
            if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
                errors_->fail(ippError(IPP_STATUS_ERROR_NOT_FOUND), "The printer or class does not exist.");
            else
                errors_->failHttp(http.get(), errno, timeout_);
            return nullptr;
        }
        cupsFreeDests(1, d);
        return std::make_unique<CupsConnection>(errors_, server_, std::string(device), std::move(http), timeout_);
    }

    std::uint32_t lastError() override { return errors_->last; }
    void clearLastError() override { errors_->last = 0; }

    std::string errorText(std::uint32_t code) override {
        auto it = errors_->texts.find(code);
        if (it != errors_->texts.end() && !it->second.empty()) return it->second + "\n";
        return spoolerErrorText(code);
    }

private:
    std::string server_;
    double timeout_;
    std::shared_ptr<ErrorState> errors_ = std::make_shared<ErrorState>();
};

}  // namespace

std::shared_ptr<Spooler> makeCupsSpooler(std::string server, double timeout) {
    return std::make_shared<CupsSpooler>(std::move(server), timeout > 0 ? timeout : kDefaultSpoolTimeout);
}

}  // namespace quendra::platform
