/*
 * Drives a print job from PAPPL's raster callbacks through the plug-in to the printer.
 * driverCallback registers the callbacks; startJob collects the job's choices, takes the plug-in
 * and leaves a JobState as the job's data, which the later callbacks share. startPage opens a
 * PageJob that writes a temporary print file, writeLine feeds it, and endPage finishes it and
 * delivers the file to the device or into a folder. endJob must follow, because deleting the
 * JobState is what gives the plug-in back. Beside the jobs, publishDefaults and saveState carry
 * defaults between the settings store and PAPPL's printers, and a timer explains jobs that were
 * aborted.
 */
#include "printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "offer.h"
#include "plugin_host.h"

namespace quendra::printer_app {

namespace fs = std::filesystem;

namespace {

// startPage puts the temporary print files in "print-files" below this folder. While it is empty
// that path is relative to the working directory.
fs::path g_folder;

// ---- Vendor attributes ---------------------------------------------------------------

std::string attrName(std::string_view attr, const char* suffix) { return std::string(attr) + suffix; }

// Publishes the whole table as "-supported" and `def` as "-default". `def` is not looked up in the
// table, so the caller must pass one of its keywords.
template <std::size_t N>
void addKeywords(ipp_t* attrs, std::string_view attr, const std::array<std::string_view, N>& table,
                 const std::string& def) {
    std::vector<const char*> values;
    // A string_view need not end in a zero byte, so CUPS gets pointers into these copies. They
    // must not be resized once `values` points at them; CUPS makes its own copies while adding the
    // attribute.
    std::vector<std::string> copies(table.begin(), table.end());
    for (const std::string& s : copies) values.push_back(s.c_str());
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName(attr, "-supported").c_str(),
                  static_cast<int>(values.size()), nullptr, values.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName(attr, "-default").c_str(), nullptr, def.c_str());
}

// The map keeps its keys sorted and unique, so the names come out in the same order each time.
std::vector<std::string> profileNames(const ProfileList& list) {
    std::vector<std::string> names;
    for (const auto& [name, path] : list) names.push_back(name);
    return names;
}

// The printer's -default of a vendor attribute (PAPPL's printing defaults page may change
// it, as the driver settings page does), else `fallback`.
std::string printerDefault(pappl_printer_t* printer, std::string_view attr, const std::string& fallback) {
    // PAPPL returns a copy of the attributes that the caller owns, hence the ippDelete below. The
    // value is copied into a string before that.
    ipp_t* attrs = papplPrinterGetDriverAttributes(printer);
    std::string value = fallback;
    // IPP_TAG_ZERO matches a value of whatever type. An attribute that is absent leaves the
    // fallback in place.
    if (ipp_attribute_t* a = ippFindAttribute(attrs, attrName(attr, "-default").c_str(), IPP_TAG_ZERO)) {
        char buf[1024];
        ippAttributeString(a, buf, sizeof buf);
        value = buf;
    }
    ippDelete(attrs);
    return value;
}

// nullopt means that the job did not name the attribute, which stays distinct from naming it with
// an empty value.
std::optional<std::string> vendorValue(const pappl_pr_options_t* options, std::string_view attr) {
    const std::string name(attr);
    if (const char* v = cupsGetOption(name.c_str(), options->num_vendor, options->vendor)) return std::string(v);
    return std::nullopt;
}

// ---- The job ---------------------------------------------------------------------------

struct JobState {
    // The plug-in's lock, taken in startJob and given up when endJob deletes this state. It stands
    // first so that it is destroyed last: `page`, which works on the plug-in, is gone before
    // another job can enter. A std::mutex must be unlocked by the thread that locked it, so both
    // callbacks have to run on one thread.
    std::unique_lock<std::mutex> held;
    // The stored record as it was when the job took the plug-in. Each page starts from it, not
    // from what the page before left behind.
    SettingsRecord base;
    ProfileList profiles;
    JobChoices choices;
    // Empty unless the job itself asked for a print-quality; then the page prints at the raster's
    // own resolution.
    std::optional<PrintMode> mode;
    // Set when the job named a printer-resolution, which then wins over the resolution of `mode`.
    bool explicitResolution = false;
    double rollMm = 0;
    std::unique_ptr<PageJob> page;
    fs::path pageFile;
    // Lines the driver accepted on the current page against the height in its header; endPage
    // compares them to detect a stream that broke off.
    unsigned linesSeen = 0, linesExpected = 0;
    // The two differ in delivery: after `failed` no print file is sent, after `cancelled` the part
    // printed so far still goes out. Neither is reset between pages.
    bool failed = false, cancelled = false;
    // A device that is a folder: each page becomes a file of its own there.
    std::optional<fs::path> folder;
    // $QUENDRA_PRINTER_APP_RASTER_DUMP: the lines handed to the driver, as a PPM/PGM
    // picture a page, so that a test can print the same pixels with quendra print.
    std::FILE* dump = nullptr;
    // Closes a picture left open by a page that never reached endPage, which otherwise closes it
    // and clears the pointer.
    ~JobState() {
        if (dump) std::fclose(dump);
    }
};

// Null before startJob has stored the state and after endJob has taken it, so callers test the
// result.
JobState* stateOf(pappl_job_t* job) { return static_cast<JobState*>(papplJobGetData(job)); }

// Records the failure but does not stop anything: the caller must return by itself, and later
// callbacks look at `failed`. The text is passed through "%s" so that a percent sign in a file
// name or error text is not read as a format.
void fail(pappl_job_t* job, JobState& s, const std::string& message, pappl_jreason_t reason) {
    s.failed = true;
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
}

// The finished print file goes to the printer's device as it is, in large writes.
bool sendToDevice(pappl_job_t* job, pappl_device_t* device, const fs::path& file, std::string& why) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot read the print file: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal may interrupt the read before any data came; that is no error and the read is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read the print file: " + std::string(std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0) break;
        // A short write counts as failure too. Blocks sent earlier cannot be taken back, so the
        // printer may already hold the start of the file.
        if (papplDeviceWrite(device, buffer.data(), static_cast<std::size_t>(n)) != n) {
            why = "the printer did not take the print file";
            ok = false;
            break;
        }
    }
    ::close(fd);
    // Also done after a failure, so that what the device did accept does not stay in PAPPL's
    // buffer.
    papplDeviceFlush(device);
    (void)job;
    return ok;
}


// The folder a file: device URI names, when it names one. PAPPL's own folder device
// names its files after the job name and keeps the device open for the jobs queued
// behind: two jobs of the same name would overwrite each other's file, and queued jobs
// would land in one file. Such a device gets its files from us instead, one a job.
std::optional<fs::path> deviceFolder(pappl_printer_t* printer) {
    const char* uri = papplPrinterGetDeviceURI(printer);
    if (!uri || std::strncmp(uri, "file:", 5) != 0) return std::nullopt;
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    // Splits the URI and decodes its percent escapes, so "%20" in a folder name becomes a space
    // before the file system is asked. Status values below OK are errors.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return std::nullopt;
    // The resource part still carries the options of the URI: "/srv/out?x=1" must become
    // "/srv/out" before it is tested as a directory.
    if (char* q = std::strchr(resource, '?')) *q = '\0';
    std::error_code ec;
    // With the error code overload a path that is missing or unreadable just gives false, and the
    // job then goes through PAPPL's device.
    if (!fs::is_directory(resource, ec)) return std::nullopt;
    return fs::path(resource);
}

// Copies the file to the open descriptor `to`, which stays the caller's to close. On failure part
// of the data may already be written, so the caller has to discard the target.
bool appendFile(int to, const fs::path& file, std::string& why) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot read the print file: " + std::string(std::strerror(errno));
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a success; a negative count is a read error.
        if (n <= 0) {
            ok = n == 0;
            if (!ok) why = "cannot read the print file: " + std::string(std::strerror(errno));
            break;
        }
        // write may take less than it was given. Of 1048576 bytes with 400000 taken, `p` moves on
        // by 400000 and the remaining 648576 go in the next round.
        for (const char* p = buffer.data(); n > 0;) {
            const ssize_t w = ::write(to, p, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            // Zero bytes taken is treated as an error as well, since repeating it could loop
            // forever.
            if (w <= 0) {
                why = "cannot write the print file: " + std::string(std::strerror(errno));
                ::close(fd);
                return false;
            }
            p += w;
            n -= w;
        }
    }
    ::close(fd);
    return ok;
}

// A finished page takes a name of its own in the folder: "<job-id>-<name>.prn" for the
// first page, "<job-id>-<name>-page<n>.prn" for the others, with "-2", "-3" ... when
// that is taken. It is written under a hidden name first, so nothing there is ever
// half written or replaced.
bool publishInFolder(pappl_job_t* job, const fs::path& folder, unsigned page, const fs::path& pageFile,
                     std::string& why) {
    // The part file lies in the target folder itself because a hard link cannot cross file
    // systems. Job id, process id and page keep the names of concurrent writers apart.
    const fs::path part = folder / ("." + std::to_string(papplJobGetID(job)) + "-" + std::to_string(::getpid()) +
                                    "-" + std::to_string(page) + ".part");
    // O_EXCL makes the open fail when the name exists, so a file or symbolic link already there is
    // never written through.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot write into " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = appendFile(fd, pageFile, why);
    // The data must be on disk before the final name appears; otherwise a crash could leave a
    // complete-looking name on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        why = "cannot write the print file: " + std::string(std::strerror(errno));
        ok = false;
    }
    ::close(fd);
    if (ok) {
        const std::string stem = std::to_string(papplJobGetID(job)) + "-" +
                                 fileSafeName(papplJobGetName(job) ? papplJobGetName(job) : "") +
                                 (page > 1 ? "-page" + std::to_string(page) : "");
        // From here `ok` means that a final name was found.
        ok = false;
        // link fails with EEXIST instead of replacing a file, so testing and claiming a name is
        // one step even with other writers in the folder. For the stem "12-plan-page2" it tries
        // "12-plan-page2.prn", then "12-plan-page2-2.prn", up to "-999".
        for (int n = 1; n < 1000 && !ok; ++n) {
            const fs::path target = folder / (stem + (n > 1 ? "-" + std::to_string(n) : "") + ".prn");
            if (::link(part.c_str(), target.c_str()) == 0) {
                papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Print file %s", target.c_str());
                ok = true;
            } else if (errno != EEXIST) {
                // Other errors, such as a file system without hard links, would repeat for each
                // name, so the search ends at once.
                why = "cannot name the print file in " + folder.string() + ": " + std::strerror(errno);
                break;
            }
        }
        // `why` is still empty only when all 999 names were taken.
        if (!ok && why.empty()) why = "no free print file name in " + folder.string();
    }
    ::unlink(part.c_str());
    return ok;
}

// PAPPL's device opened (and emptied) "<folder>/<job name>.prn" for this job; the job
// did not write to it, so an empty one goes.
void removeDeviceFile(pappl_job_t* job, const fs::path& folder) {
    // The name has to be rebuilt just as PAPPL builds it, or the empty file is not found and stays
    // in the folder.
    std::string name = papplJobGetName(job) ? papplJobGetName(job) : "untitled";
    for (char& c : name)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f || (c & 0x80) || c == '/') c = '_';
    const fs::path file = folder / (name + ".prn");
    struct stat st {};
    // lstat does not follow a symbolic link, and only a regular file of size zero is removed. A
    // file with content stays, even if it has this job's name.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(file.c_str());
}

// Gathers what all pages of the job share and returns with the plug-in held. It blocks while
// another job has the plug-in.
bool startJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
    // The unique_ptr owns the state until PAPPL gets it at the end; an exception on the way frees
    // it and the lock with it.
    auto s = std::make_unique<JobState>();
    // What PAPPL holds first, the plug-in after: a job never waits for PAPPL's locks
    // while it holds the plug-in.
    pappl_printer_t* printer = papplJobGetPrinter(job);
    // An empty string marks a default that the printer does not have. Those are filled from the
    // stored record further down, once the plug-in is held.
    VendorDefaults defaults;
    defaults.profile = printerDefault(printer, kProfileAttr, "");
    defaults.intent = printerDefault(printer, kIntentAttr, "");
    defaults.dither = printerDefault(printer, kDitherAttr, "");
    defaults.inkSet = printerDefault(printer, kInkSetAttr, "");
    VendorValues asked;
    asked.profile = vendorValue(options, kProfileAttr);
    asked.intent = vendorValue(options, kIntentAttr);
    asked.dither = vendorValue(options, kDitherAttr);
    asked.inkSet = vendorValue(options, kInkSetAttr);
    // print-quality names a print mode only when the job asks for one.
    if (papplJobGetAttribute(job, "print-quality")) s->mode = printModeForQuality(options->print_quality);
    s->explicitResolution = papplJobGetAttribute(job, "printer-resolution") != nullptr;
    s->folder = deviceFolder(printer);
    if (s->folder) removeDeviceFile(job, *s->folder);

    PluginHost& host = PluginHost::instance();
    // From here to endJob the record, the profile list and the roll width cannot be changed by the
    // settings page, so the values read next belong together.
    s->held = host.hold();
    s->base = host.record(s->held);
    s->profiles = host.profiles(s->held);
    s->rollMm = host.rollWidthMm(s->held);
    const VendorDefaults record = host.defaults(s->held);
    // The printer's own default comes before the record's value; the record only fills gaps.
    if (defaults.profile.empty()) defaults.profile = record.profile;
    if (defaults.intent.empty()) defaults.intent = record.intent;
    if (defaults.dither.empty()) defaults.dither = record.dither;
    if (defaults.inkSet.empty()) defaults.inkSet = record.inkSet;
    // The notes on the choice are logged as warnings and flagged in the job's reasons, but the job
    // goes on.
    s->choices = chooseVendorValues(asked, defaults, profileNames(s->profiles));
    for (const std::string& note : s->choices.notes) papplLogJob(job, PAPPL_LOGLEVEL_WARN, "%s", note.c_str());
    if (!s->choices.notes.empty()) papplJobSetReasons(job, PAPPL_JREASON_WARNINGS_DETECTED, PAPPL_JREASON_NONE);
    // Ownership passes to the job's data as a bare pointer; endJob wraps it again and deletes it.
    papplJobSetData(job, s.release());
    return true;
}

// Checks the page against what the driver can take, then opens a plug-in job for this page alone.
// When it returns false `page` is still null, which endPage relies on.
bool startPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
    JobState* s = stateOf(job);
    if (!s || s->failed) return false;
    const cups_page_header2_t& h = options->header;
    const int rasterX = static_cast<int>(h.HWResolution[0]), rasterY = static_cast<int>(h.HWResolution[1]);
    const bool gray = h.cupsColorSpace == CUPS_CSPACE_SW || h.cupsColorSpace == CUPS_CSPACE_K ||
                      h.cupsColorSpace == CUPS_CSPACE_W;
    // One 8-bit sample for gray or three for colour is what PageJob::lineBytes counts on; another
    // layout would make it read lines of the wrong length. Both resolutions must be above zero
    // because the width is divided by one of them.
    if (h.cupsBitsPerColor != 8 || (gray ? h.cupsBitsPerPixel != 8 : h.cupsBitsPerPixel != 24) || rasterX <= 0 ||
        rasterY <= 0) {
        fail(job, *s,
             "The page is not 8-bit sRGB or sGray raster (" + std::to_string(h.cupsBitsPerPixel) + " bits a pixel)",
             PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
        return false;
    }
    // Pixels to millimetres: 3000 pixels at 300 dpi are 3000 * 25.4 / 300 = 254 mm.
    const double widthMm = h.cupsWidth * 25.4 / rasterX;
    // Half a millimetre of tolerance absorbs rounding to whole pixels: on a 610 mm roll 610.4 mm
    // passes and 611 mm is refused.
    if (widthMm > s->rollMm + 0.5) {
        char text[256];
        std::snprintf(text, sizeof text, "The page is %.0f mm wide, wider than the %.0f mm roll in the printer",
                      widthMm, s->rollMm);
        fail(job, *s, text, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
        return false;
    }
    PageRequest q;
    q.record = s->base;
    q.choices = s->choices;
    q.mode = s->mode;
    q.sourceWidth = static_cast<int>(h.cupsWidth);
    q.sourceHeight = static_cast<int>(h.cupsHeight);
    q.rasterDpiX = rasterX;
    q.rasterDpiY = rasterY;
    // The mode's resolution applies only when the job asked for a quality and no resolution. A 300
    // dpi raster in a 600 dpi mode then prints at 600 dpi, while an explicit printer-resolution
    // keeps the raster's 300.
    q.printedDpiX = s->mode && !s->explicitResolution ? s->mode->xDpi : rasterX;
    q.printedDpiY = s->mode && !s->explicitResolution ? s->mode->yDpi : rasterY;
    q.gray = gray;
    q.title = papplJobGetName(job) ? papplJobGetName(job) : "untitled";
    // PAPPL counts job ids for each printer separately, so the printer id is needed to keep names
    // apart: page 1 of job 15 on printer 2 is "2-15-1.prn".
    q.outputFile = g_folder / "print-files" /
                   (std::to_string(papplPrinterGetID(papplJobGetPrinter(job))) + "-" +
                    std::to_string(papplJobGetID(job)) + "-" + std::to_string(page) + ".prn");
    s->pageFile = q.outputFile;
    s->linesSeen = 0;
    s->linesExpected = h.cupsHeight;
    try {
        // The choices go into the plug-in before the page's job is opened. Both steps may throw,
        // and the exception has to end here because the caller is PAPPL's C code.
        applyChoices(q.record, q.choices, s->profiles);
        s->page = std::make_unique<PageJob>(q);
    } catch (const std::exception& e) {
        fail(job, *s, std::string("The page was not printed: ") + e.what(), PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS);
        return false;
    }
    // The header announces binary gray (P5) or RGB (P6) with a maximum of 255, and writeLine
    // appends the raw lines. A picture that cannot be opened does not affect the print.
    if (const char* dir = std::getenv("QUENDRA_PRINTER_APP_RASTER_DUMP"); dir && *dir) {
        const fs::path file = fs::path(dir) / (q.outputFile.stem().string() + (gray ? ".pgm" : ".ppm"));
        if ((s->dump = std::fopen(file.c_str(), "wb")))
            std::fprintf(s->dump, "%s\n%d %d\n255\n", gray ? "P5" : "P6", q.sourceWidth, q.sourceHeight);
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u: %d x %d raster pixels at %d x %d dpi printed as %d x %d at %d x %d dpi",
                page, q.sourceWidth, q.sourceHeight, rasterX, rasterY, s->page->outputWidth(),
                s->page->outputHeight(), q.printedDpiX, q.printedDpiY);
    return true;
}

// Returns true even after an error: the failure is kept in the state, and endPage reports it and
// ends the plug-in's job in order.
bool writeLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char* line) {
    JobState* s = stateOf(job);
    if (!s || s->failed || s->cancelled || !s->page) return true;
    // After a cancel PAPPL pads the page with white lines; the page ends where it was.
    if (papplJobIsCanceled(job)) {
        s->cancelled = true;
        return true;
    }
    try {
        s->page->line(line);
        // Counted only after the driver took the line, so a line that threw is missing from the
        // count.
        ++s->linesSeen;
        if (s->dump) std::fwrite(line, 1, s->page->lineBytes(), s->dump);
    } catch (const std::exception& e) {
        fail(job, *s, e.what(), PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS);
    }
    return true;
}

// Ends the plug-in's job first and only then delivers the print file, because the document's
// trailer is written by finish.
bool endPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned page) {
    JobState* s = stateOf(job);
    // No page is open when startPage refused it; the result then only repeats whether the job has
    // failed.
    if (!s || !s->page) return s && !s->failed;
    // Catches a cancel that arrived after the last writeLine. It must come before the line count,
    // or a cancelled page would be reported as a broken raster stream.
    if (!s->failed && !s->cancelled && papplJobIsCanceled(job)) s->cancelled = true;
    if (!s->failed && !s->cancelled && s->linesSeen < s->linesExpected)
        fail(job, *s,
             "The raster stream ended after " + std::to_string(s->linesSeen) + " of " +
                 std::to_string(s->linesExpected) + " lines: nothing was printed",
             PAPPL_JREASON_DOCUMENT_FORMAT_ERROR);
    const bool whole = !s->failed && !s->cancelled;
    if (s->dump) {
        std::fclose(s->dump);
        s->dump = nullptr;
    }
    // Called for failed pages too, so that the plug-in's job is ended before the next page or job
    // opens one.
    const bool ok = s->page->finish(whole);
    s->page.reset();
    // A cancelled page ends with the document's trailer and goes to the printer as far as
    // it got; a failed page does not go at all.
    if (!ok && !s->failed) fail(job, *s, "Print Error Detected!", PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS);
    if (!s->failed) {
        std::string why;
        // On failure `why` holds the reason, which becomes the job's message.
        const bool sent = s->folder ? publishInFolder(job, *s->folder, page, s->pageFile, why)
                                    : sendToDevice(job, device, s->pageFile, why);
        if (!sent) fail(job, *s, why, PAPPL_JREASON_JOB_COMPLETED_WITH_ERRORS);
    }
    std::error_code ec;
    // The temporary file goes whether or not it was delivered. The error code overload keeps a
    // failed removal from throwing into PAPPL.
    fs::remove(s->pageFile, ec);
    return !s->failed;
}

// Takes the state back from the job; its destruction on return releases the plug-in to the next
// job.
bool endJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    std::unique_ptr<JobState> s(stateOf(job));
    // Cleared at once so that no later call finds a pointer to the deleted state.
    papplJobSetData(job, nullptr);
    if (!s) return false;
    // A page is still open only when endPage did not run for it. It is closed as incomplete and
    // its file is dropped without being sent.
    if (s->page) {
        s->page->finish(false);
        s->page.reset();
        std::error_code ec;
        fs::remove(s->pageFile, ec);
    }
    // After a failure the message that fail set is left as it is.
    if (s->cancelled) papplJobSetMessage(job, "Cancelled: the page was ended with the document's trailer");
    else if (!s->failed) papplJobSetMessage(job, "Printed");
    return !s->failed;
}

// A print file of this printer's own language goes to the device unchanged.
bool printFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    // The file bypasses the plug-in, so no lock is taken and it need not wait for a raster job.
    std::string why;
    if (!sendToDevice(job, device, papplJobGetFilename(job), why)) {
        papplJobSetMessage(job, "%s", why.c_str());
        return false;
    }
    return true;
}

// The printer has no panel: an identify request shows in the log.
void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message && *message ? message : "(no message)");
}

void addVendorAttributes(ipp_t* attrs, const ProfileList& profiles, const VendorDefaults& d) {
    std::vector<std::string> names = profileNames(profiles);
    std::vector<const char*> values;
    for (const std::string& n : names) values.push_back(n.c_str());
    // An attribute needs at least one value, so with an empty profile list the default stands as
    // the only supported name.
    if (values.empty()) values.push_back(d.profile.c_str());
    // Keywords, not names: PAPPL keeps the printer's -default only for keyword, integer
    // and boolean attributes (the profile list's names are keyword-safe).
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName(kProfileAttr, "-supported").c_str(),
                  static_cast<int>(values.size()), nullptr, values.data());
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName(kProfileAttr, "-default").c_str(), nullptr,
                 d.profile.c_str());
    addKeywords(attrs, kIntentAttr, kIntentKeywords, d.intent);
    addKeywords(attrs, kDitherAttr, kDitherKeywords, d.dither);
    addKeywords(attrs, kInkSetAttr, kInkSetKeywords, d.inkSet);
}

// Called by PAPPL for each printer; `defaults` must point to a VendorDefaults that outlives the
// iteration.
void publishOne(pappl_printer_t* printer, void* defaults) {
    if (std::strcmp(papplPrinterGetDriverName(printer), kDriverName) != 0) return;
    const VendorDefaults& d = *static_cast<const VendorDefaults*>(defaults);
    pappl_pr_driver_data_t data;
    // The driver data is read and handed back unchanged, so only the four vendor defaults differ
    // afterwards.
    papplPrinterGetDriverData(printer, &data);
    cups_option_t* vendor = nullptr;
    int n = 0;
    // cupsAddOption copies name and value, so the temporary strings may go. It returns the new
    // count and may move the array, which is why `n` and `vendor` are passed along from call to
    // call.
    n = cupsAddOption(std::string(kProfileAttr).c_str(), d.profile.c_str(), n, &vendor);
    n = cupsAddOption(std::string(kIntentAttr).c_str(), d.intent.c_str(), n, &vendor);
    n = cupsAddOption(std::string(kDitherAttr).c_str(), d.dither.c_str(), n, &vendor);
    n = cupsAddOption(std::string(kInkSetAttr).c_str(), d.inkSet.c_str(), n, &vendor);
    papplPrinterSetDriverDefaults(printer, &data, n, vendor);
    cupsFreeOptions(n, vendor);
}


// ---- Jobs that ended before reaching the driver ------------------------------------------

// PAPPL aborts a job whose raster stream it cannot read before any callback of ours
// runs, with no more than "Job aborted." to show. Ended jobs are noted here (the event
// may come with PAPPL's locks held) and looked at from a timer.
std::mutex g_endedMutex;
// Ids instead of pointers: the job or printer may be deleted before the timer looks at the list.
std::vector<std::pair<int, int>> g_ended;   // printer id, job id

void noteEndedJob(pappl_system_t*, pappl_printer_t* printer, pappl_job_t* job, pappl_event_t event, void*) {
    // The event is a set of bits, so it is tested with a mask. Completed here covers jobs that
    // ended in whatever state; explainEndedJobs picks out the aborted ones.
    if (!(event & PAPPL_EVENT_JOB_COMPLETED) || !printer || !job) return;
    std::lock_guard<std::mutex> lock(g_endedMutex);
    g_ended.emplace_back(papplPrinterGetID(printer), papplJobGetID(job));
}

bool explainEndedJobs(pappl_system_t* system, void*) {
    std::vector<std::pair<int, int>> ended;
    {
        std::lock_guard<std::mutex> lock(g_endedMutex);
        // The list is emptied in one swap and the mutex released before PAPPL is called. Holding
        // it during those calls could deadlock with a thread that holds a PAPPL lock and waits in
        // noteEndedJob.
        ended.swap(g_ended);
    }
    for (const auto& [printerId, jobId] : ended) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, printerId, nullptr);
        pappl_job_t* job = printer ? papplPrinterFindJob(printer, jobId) : nullptr;
        if (!job || papplJobGetState(job) != IPP_JSTATE_ABORTED) continue;
        // Such a job may not have reached startJob, which otherwise removes the empty file of a
        // folder device.
        if (const auto folder = deviceFolder(printer)) removeDeviceFile(job, *folder);
        const char* message = papplJobGetMessage(job);
        // A message of its own, such as one set by fail, says more and is kept; only an empty one
        // or PAPPL's general text is replaced.
        if (message && *message && std::strcmp(message, "Job aborted.") != 0) continue;
        const char* format = papplJobGetFormat(job);
        if (format && (!std::strcmp(format, "image/pwg-raster") || !std::strcmp(format, "image/urf")))
            papplJobSetMessage(job, "The document is not a whole %s raster stream: nothing was printed",
                               std::strcmp(format, "image/urf") ? "PWG" : "Apple");
        else
            papplJobSetMessage(job, "The document could not be read: nothing was printed");
        papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    }
    // True keeps the timer running.
    return true;
}

}  // namespace

// g_folder has no lock, so this has to be called before jobs run.
void setPrivateFolder(const fs::path& folder) { g_folder = folder; }
const fs::path& privateFolder() { return g_folder; }

// Describes the printer to PAPPL from the plug-in's present state. It returns false for other
// driver names, and waits if a job holds the plug-in.
bool driverCallback(pappl_system_t*, const char* driverName, const char*, const char*, pappl_pr_driver_data_t* data,
                    ipp_t** attrs, void*) {
    if (!driverName || std::strcmp(driverName, kDriverName) != 0) return false;
    PluginHost& host = PluginHost::instance();
    // Held to the end of the function, because Query_Printer below also enters the plug-in.
    auto held = host.hold();
    const VendorDefaults defaults = host.defaults(held);
    const ProfileList profiles = host.profiles(held);
    const Roll& loaded = rollForWidth(host.rollWidthMm(held));

    data->printfile_cb = printFile;
    data->rstartjob_cb = startJob;
    data->rstartpage_cb = startPage;
    data->rwriteline_cb = writeLine;
    data->rendpage_cb = endPage;
    data->rendjob_cb = endJob;
    // Files of this format go to printFile; rasters go through the rstartjob to rendjob callbacks.
    data->format = "application/vnd.quendra-rtl";
    PrinterInfo info{};
    Query_Printer(&info);
    // Model starts with a length byte and need not end in a zero, hence the "%.*s" with that
    // length and the text from the second byte on.
    std::snprintf(data->make_and_model, sizeof data->make_and_model, "Talmer %.*s", int(info.Model[0]),
                  reinterpret_cast<const char*>(info.Model + 1));
    data->ppm = 1;
    data->ppm_color = 1;
    data->kind = PAPPL_KIND_LARGE_FORMAT | PAPPL_KIND_PHOTO | PAPPL_KIND_ROLL;
    data->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->content_default = PAPPL_CONTENT_AUTO;
    data->quality_default = IPP_QUALITY_NORMAL;
    data->scaling_default = PAPPL_SCALING_AUTO;
    // These two types are the ones that startPage accepts; offering another here would make its
    // pages fail there.
    data->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->finishings = PAPPL_FINISHINGS_NONE;
    data->num_resolution = static_cast<int>(kResolutions.size());
    // The PAPPL arrays have a fixed size, so kResolutions must not grow beyond it; the same holds
    // for the media list below.
    for (std::size_t i = 0; i < kResolutions.size(); ++i) {
        data->x_resolution[i] = kResolutions[i].x;
        data->y_resolution[i] = kResolutions[i].y;
    }
    data->x_default = data->y_default = 300;
    data->borderless = false;
    // Margins of zero: the raster covers the full width, which startPage then compares with the
    // roll.
    data->left_right = 0;
    data->bottom_top = 0;
    data->num_media = 0;
    // Only pointers are stored, so the names must be zero-terminated and live as long as the
    // driver data.
    for (const Roll& r : kRolls) data->media[data->num_media++] = r.media.data();
    // The last two entries are not rolls but the upper and lower limits for custom sizes.
    data->media[data->num_media++] = kRollMax.data();
    data->media[data->num_media++] = kRollMin.data();
    data->num_source = 1;
    data->source[0] = "main-roll";
    data->tracking_supported = PAPPL_MEDIA_TRACKING_CONTINUOUS;
    data->num_type = 2;
    data->type[0] = "stationery";
    data->type[1] = "photographic";

    pappl_media_col_t media{};
    const pwg_media_t* pwg = pwgMediaForPWG(loaded.media.data());
    std::snprintf(media.size_name, sizeof media.size_name, "%s", loaded.media.data());
    // PAPPL measures in hundredths of a millimetre. If the name cannot be parsed, a 610 mm roll
    // gives 61000, with a length of 100000, which is one metre.
    media.size_width = pwg ? pwg->width : static_cast<int>(loaded.widthMm * 100);
    media.size_length = pwg ? pwg->length : 100000;
    std::snprintf(media.source, sizeof media.source, "main-roll");
    std::snprintf(media.type, sizeof media.type, "stationery");
    media.tracking = PAPPL_MEDIA_TRACKING_CONTINUOUS;
    data->media_default = media;
    data->media_ready[0] = media;

    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    data->identify_cb = identify;

    data->num_vendor = 4;
    // Static because data->vendor keeps the character pointers after this function has returned.
    static const std::string names[4] = {std::string(kProfileAttr), std::string(kIntentAttr),
                                         std::string(kDitherAttr), std::string(kInkSetAttr)};
    for (int i = 0; i < 4; ++i) data->vendor[i] = names[i].c_str();

    *attrs = ippNew();
    addVendorAttributes(*attrs, profiles, defaults);
    // The colour of a job follows its quendra-rendering-intent: to IPP the intent is "auto".
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    return true;
}

void printerCreated(pappl_printer_t* printer, void*) {
    papplPrinterAddLink(printer, "Driver Settings", kSettingsPath, PAPPL_LOPTIONS_NAVIGATION | PAPPL_LOPTIONS_STATUS);
}

void publishDefaults(pappl_system_t* system) {
    // Read before PAPPL iterates its printers under its own lock.
    VendorDefaults d;
    {
        // The block ends the hold before the iteration starts. publishOne then works on the copy
        // in `d`, so no thread waits for PAPPL's lock while it holds the plug-in.
        PluginHost& host = PluginHost::instance();
        auto held = host.hold();
        d = host.defaults(held);
    }
    papplSystemIteratePrinters(system, publishOne, &d);
}

namespace {

// `into` is the vector that saveState passes. A default the printer lacks is collected as an empty
// string, which saveState then has to match against its lists.
void collectDefaults(pappl_printer_t* printer, void* into) {
    if (std::strcmp(papplPrinterGetDriverName(printer), kDriverName) != 0) return;
    VendorDefaults d;
    d.profile = printerDefault(printer, kProfileAttr, "");
    d.intent = printerDefault(printer, kIntentAttr, "");
    d.dither = printerDefault(printer, kDitherAttr, "");
    d.inkSet = printerDefault(printer, kInkSetAttr, "");
    static_cast<std::vector<VendorDefaults>*>(into)->push_back(std::move(d));
}

}  // namespace

bool saveState(pappl_system_t* system, void* stateFile) {
    // A default changed on PAPPL's printing defaults page goes to the settings store, as
    // one changed on the driver settings page does. This runs on PAPPL's main loop, which
    // must not wait for a job: while one prints, the next save does it.
    std::vector<VendorDefaults> printers;
    // Collected before the plug-in is taken, in the same lock order as in startJob.
    papplSystemIteratePrinters(system, collectDefaults, &printers);
    PluginHost& host = PluginHost::instance();
    if (auto held = host.tryHold(); held.owns_lock()) {
        StoredChoices c = host.stored(held);
        const ProfileList profiles = host.profiles(held);
        // Kept for comparison, so that the store is written only when a default really changed.
        // `passes` is carried over untouched.
        const StoredChoices before = c;
        // With several printers a later one overrides an earlier one. A name or keyword that is
        // not in its list is ignored, and the value found so far stays.
        for (const VendorDefaults& d : printers) {
            if (profiles.count(d.profile)) c.profile = d.profile;
            if (const auto i = keywordIndex(kIntentKeywords, d.intent)) c.intent = *i;
            if (const auto i = keywordIndex(kDitherKeywords, d.dither)) c.ditherType = *i;
            if (const auto i = keywordIndex(kInkSetKeywords, d.inkSet)) c.inkSet = *i;
        }
        if (c.profile != before.profile || c.intent != before.intent || c.ditherType != before.ditherType ||
            c.inkSet != before.inkSet) {
            try {
                // A refused value or an unwritable store is only logged; PAPPL's own state is
                // still saved below.
                host.store(held, c);
            } catch (const std::exception& e) {
                papplLog(system, PAPPL_LOGLEVEL_ERROR, "The driver's defaults were not stored: %s", e.what());
            }
        }
    }
    // Runs even when a job held the plug-in. The result tells only whether PAPPL's state was
    // saved, not whether the defaults reached the store.
    return papplSystemSaveState(system, static_cast<const char*>(stateFile));
}

void watchEndedJobs(pappl_system_t* system) {
    papplSystemSetEventCallback(system, noteEndedJob, nullptr);
    // The timer runs every second, so an aborted job may show PAPPL's general message for about
    // that long.
    papplSystemAddTimerCallback(system, 0, 1, explainEndedJobs, nullptr);
}

}  // namespace quendra::printer_app
