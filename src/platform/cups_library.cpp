// The calls of the CUPS library that the spooler makes, resolved in libcups.so.2 when the
// first one is made: a process that never prints to a queue never maps the library and
// the 28 it needs (TLS, Kerberos, D-Bus, service discovery), about 5 ms of
// every start. Where the library cannot be loaded, every call fails as CUPS reports a failure
// (cupsLastErrorString says why), so a print ends with the spooler's usual error.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The versioned name is the one a runtime installation carries; the bare libcups.so usually comes
// only with the development files.
constexpr const char* kLibrary = "libcups.so.2";

// The static makes the load happen once, even with several threads calling. A failed load is kept
// as null and not tried again, and the handle is never closed, so the function pointers taken from
// it stay valid.
void* library() {
    // RTLD_NOW makes an unresolved symbol fail here, as a null handle, instead of ending the
    // process at a later call.
    static void* const handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

const char* loadError() {
    static const std::string text = [] {
        // dlerror clears its message when read and may reuse the buffer, so the text is copied
        // into the static string at once. It is null when the library did load, and the sentence
        // then ends without a reason.
        const char* why = library() ? nullptr : dlerror();
        return std::string("The CUPS library ") + kLibrary + " cannot be loaded" + (why ? std::string(": ") + why : "");
    }();
    return text.c_str();
}

// F is a function type such as int(http_t*). dlsym checks no types, so F must match the library's
// real signature.
template <typename F>
F* symbol(const char* name) {
    void* h = library();
    // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and searches the whole
    // process, where it could find the wrapper of the same name, which would then call itself.
    return h ? reinterpret_cast<F*>(dlsym(h, name)) : nullptr;
}

}  // namespace

// One call: the library's function when it is there, else the result of a failure.
#define QUENDRA_CUPS_CALL(Result, name, failed, params, args)  \
    Result name params {                                        \
        static const auto real = symbol<Result params>(#name); \
        return real ? real args : failed;                       \
    }

extern "C" {

// Each wrapper looks its function up on its first call and keeps the pointer, null included, so
// one missing symbol fails that call alone. The failure value here lies above
// IPP_STATUS_OK_EVENTS_COMPLETE, so the spooler's comparisons read it as an error.
QUENDRA_CUPS_CALL(ipp_status_t, cupsLastError, IPP_STATUS_ERROR_INTERNAL, (void), ())
const char* cupsLastErrorString(void) {
    static const auto real = symbol<const char*(void)>("cupsLastErrorString");
    return real ? real() : loadError();
}
// The spooler builds a std::string from this host name, so the fallback must not be null. Without
// the library, connectTo gets "localhost" here, then null from httpConnect2, and reports that it
// cannot connect. For the void functions below, (void)0 gives the conditional two void operands,
// which a void function may return.
QUENDRA_CUPS_CALL(const char*, cupsServer, "localhost", (void), ())
QUENDRA_CUPS_CALL(const char*, cupsUser, "", (void), ())
QUENDRA_CUPS_CALL(http_encryption_t, cupsEncryption, HTTP_ENCRYPTION_IF_REQUESTED, (void), ())
QUENDRA_CUPS_CALL(int, ippPort, 631, (void), ())
QUENDRA_CUPS_CALL(const char*, cupsGetOption, nullptr, (const char* name, int count, cups_option_t* options),
                  (name, count, options))
QUENDRA_CUPS_CALL(int, cupsGetDests2, 0, (http_t * http, cups_dest_t** dests), (http, dests))
QUENDRA_CUPS_CALL(void, cupsFreeDests, (void)0, (int count, cups_dest_t* dests), (count, dests))
QUENDRA_CUPS_CALL(cups_dest_t*, cupsGetNamedDest, nullptr, (http_t * http, const char* name, const char* instance),
                  (http, name, instance))
QUENDRA_CUPS_CALL(int, cupsCreateJob, 0,
                  (http_t * http, const char* name, const char* title, int count, cups_option_t* options),
                  (http, name, title, count, options))
QUENDRA_CUPS_CALL(http_status_t, cupsStartDocument, HTTP_STATUS_ERROR,
                  (http_t * http, const char* name, int job, const char* document, const char* format, int last),
                  (http, name, job, document, format, last))
QUENDRA_CUPS_CALL(http_status_t, cupsWriteRequestData, HTTP_STATUS_ERROR,
                  (http_t * http, const char* buffer, size_t length), (http, buffer, length))
QUENDRA_CUPS_CALL(ipp_status_t, cupsFinishDocument, IPP_STATUS_ERROR_INTERNAL, (http_t * http, const char* name),
                  (http, name))
QUENDRA_CUPS_CALL(ipp_status_t, cupsCancelJob2, IPP_STATUS_ERROR_INTERNAL,
                  (http_t * http, const char* name, int job, int purge), (http, name, job, purge))

QUENDRA_CUPS_CALL(http_t*, httpConnect2, nullptr,
                  (const char* host, int port, http_addrlist_t* addresses, int family, http_encryption_t encryption,
                   int blocking, int msec, int* cancel),
                  (host, port, addresses, family, encryption, blocking, msec, cancel))
QUENDRA_CUPS_CALL(void, httpClose, (void)0, (http_t * http), (http))
QUENDRA_CUPS_CALL(void, httpSetTimeout, (void)0, (http_t * http, double timeout, http_timeout_cb_t cb, void* data),
                  (http, timeout, cb, data))
QUENDRA_CUPS_CALL(int, httpFlushWrite, -1, (http_t * http), (http))
QUENDRA_CUPS_CALL(void, httpFlush, (void)0, (http_t * http), (http))
QUENDRA_CUPS_CALL(http_status_t, httpUpdate, HTTP_STATUS_ERROR, (http_t * http), (http))
QUENDRA_CUPS_CALL(void, httpSetLength, (void)0, (http_t * http, size_t length), (http, length))
QUENDRA_CUPS_CALL(void, httpSetField, (void)0, (http_t * http, http_field_t field, const char* value),
                  (http, field, value))
QUENDRA_CUPS_CALL(void, httpClearFields, (void)0, (http_t * http), (http))
QUENDRA_CUPS_CALL(int, httpPost, -1, (http_t * http, const char* uri), (http, uri))
QUENDRA_CUPS_CALL(size_t, httpGetPending, 0, (http_t * http), (http))
QUENDRA_CUPS_CALL(int, httpError, EIO, (http_t * http), (http))
QUENDRA_CUPS_CALL(http_uri_status_t, httpAssembleURI, HTTP_URI_STATUS_BAD_ARGUMENTS,
                  (http_uri_coding_t coding, char* uri, int size, const char* scheme, const char* user,
                   const char* host, int port, const char* resource),
                  (coding, uri, size, scheme, user, host, port, resource))

QUENDRA_CUPS_CALL(ipp_t*, ippNewRequest, nullptr, (ipp_op_t op), (op))
QUENDRA_CUPS_CALL(void, ippDelete, (void)0, (ipp_t * ipp), (ipp))
QUENDRA_CUPS_CALL(size_t, ippLength, 0, (ipp_t * ipp), (ipp))
QUENDRA_CUPS_CALL(ipp_state_t, ippWrite, IPP_STATE_ERROR, (http_t * http, ipp_t* ipp), (http, ipp))
QUENDRA_CUPS_CALL(const char*, ippErrorString, "unknown", (ipp_status_t error), (error))
QUENDRA_CUPS_CALL(ipp_attribute_t*, ippAddString, nullptr,
                  (ipp_t * ipp, ipp_tag_t group, ipp_tag_t tag, const char* name, const char* language,
                   const char* value),
                  (ipp, group, tag, name, language, value))
QUENDRA_CUPS_CALL(ipp_attribute_t*, ippAddInteger, nullptr,
                  (ipp_t * ipp, ipp_tag_t group, ipp_tag_t tag, const char* name, int value),
                  (ipp, group, tag, name, value))
QUENDRA_CUPS_CALL(ipp_attribute_t*, ippAddBoolean, nullptr,
                  (ipp_t * ipp, ipp_tag_t group, const char* name, char value), (ipp, group, name, value))

// The formatted form, through the plain one.
http_uri_status_t httpAssembleURIf(http_uri_coding_t coding, char* uri, int size, const char* scheme,
                                   const char* user, const char* host, int port, const char* format, ...) {
    // The variable arguments cannot be handed on to the library's own variadic function, so the
    // resource is formatted here first.
    char resource[1024];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(resource, sizeof resource, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs, without the terminator, so 1023 fits and
    // 1024 is cut. With "/printers/%s", whose fixed part is 10 characters, a printer name of 1013
    // still passes. A negative result is a formatting error.
    if (n < 0 || n >= static_cast<int>(sizeof resource)) {
        // A caller that uses the buffer without looking at the status finds an empty string, not
        // uninitialised bytes.
        if (uri && size > 0) *uri = '\0';
        return HTTP_URI_STATUS_OVERFLOW;
    }
    // The resource goes in as plain text, so a percent sign from an argument is not taken as a
    // format again.
    return httpAssembleURI(coding, uri, size, scheme, user, host, port, resource);
}

}  // extern "C"
