#include "print_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/image_io.h"
#include "platform/output_file.h"
#include "platform/temporary_files.h"
#include "platform/short_string.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "cli_support.h"
#include "model/records.h"
#include "plugin_session.h"
#include "profile_name.h"
#include "profiles/gma_windows/colour_chart.h"
#include "profiles/profile_info.h"
#include "model/ink_tables.h"
#include "quendra/plugin.h"

namespace quendra::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kBadInput = 2;
constexpr int kFailed = 1;

// ---- Options --------------------------------------------------------------------------

// A profile given as a path, or as a name (with or without ".icc") in the profile
// directory or the Profiles folder of the host program directory.
fs::path profileFile(const std::string& text) { return findProfile(text); }

void setKind(std::int32_t kind, const std::string& value, const char* what) { setDataKind(kind, value, what); }

// The options change the plug-in's record for this job only: nothing here is saved, so
// the stored settings stay as they were.
void applyOptions(const PrintRequest& q, const std::optional<fs::path>& profile) {
    if (profile) loadProfileForJob(*profile);
    if (q.intent) {
        // The intent's record comes from the active profile.
        Plugin_Load_Profile();
        setKind(QUENDRA_KIND_RENDERING_INTENT, std::to_string(*q.intent), "the rendering intent");
    }
    if (q.dpiX) {
        setKind(QUENDRA_KIND_X_RESOLUTION, std::to_string(*q.dpiX), "the horizontal resolution");
        setKind(QUENDRA_KIND_Y_RESOLUTION, std::to_string(*q.dpiY), "the vertical resolution");
    }
    plugin::DriverSettings s = pluginRecord();
    if (q.dither) s.DitherType = *q.dither;
    if (q.noise) s.NoiseAmount = *q.noise;
    if (q.inkSet) s.InkSet = *q.inkSet;
    if (q.passes) s.Passes = *q.passes;
    if (q.noGma) s.Gma.disabled = 1;
    Set_Plugin_Data(&s, QUENDRA_SETTINGS_SIZE);
}

// ---- The print file -------------------------------------------------------------------

// A print file is written under a reserved name beside it and takes its place only when
// the job was printed whole (or ended by Abort): a failed job leaves the old file as it
// was, and a program ended by a signal leaves no reserved file behind. A device, FIFO or
// socket is written into directly; a link is followed, its target replaced.
class PrintFile {
public:
    explicit PrintFile(const fs::path& target) {
        std::error_code ec;
        shown_ = fs::absolute(target, ec).lexically_normal();
        if (ec) throw CommandError("cannot use the output file " + cli::quoted(target.string()), kBadInput);
        platform::OutputTarget resolved;
        try {
            resolved = platform::resolveOutputTarget(shown_);
        } catch (const platform::OutputFileError& e) {
            throw CommandError(e.what(), kBadInput);
        }
        target_ = resolved.path;
        if (resolved.kind == platform::OutputKind::Stream) {
            stream_ = true;
            if (target_.string().size() > 255)
                throw CommandError("the output path is longer than the settings hold (" + cli::quoted(target.string()) + ")",
                                   kBadInput);
            return;
        }
        if (!fs::is_directory(target_.parent_path(), ec))
            throw CommandError("the folder " + cli::quoted(target_.parent_path().string()) +
                                   " does not exist: make it first (mkdir -p)",
                               kBadInput);
        std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
        if (pattern.size() > 255)
            throw CommandError("the output path is longer than the settings hold (" + cli::quoted(target.string()) + ")",
                               kBadInput);
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            throw CommandError("cannot write into " + cli::quoted(target_.parent_path().string()) + ": " +
                                   std::strerror(errno),
                               kFailed);
        ::close(fd);
        reserved_ = pattern;
        registered_ = platform::RegisteredTemporary(reserved_);
    }
    ~PrintFile() {
        if (!reserved_.empty()) ::unlink(reserved_.c_str());
    }
    PrintFile(const PrintFile&) = delete;
    PrintFile& operator=(const PrintFile&) = delete;

    // The name the user gave, for messages.
    const fs::path& shown() const { return shown_; }
    // What is replaced: the file itself, or the target of the link the user named.
    const fs::path& target() const { return target_; }
    bool isStream() const { return stream_; }
    // Where the plug-in writes the job.
    const fs::path& reserved() const { return stream_ ? target_ : reserved_; }
    // A closed document holds at least its header; the reserved file stays empty when
    // the plug-in discarded it. A stream keeps no record: the job's errors tell.
    bool written() const {
        if (stream_) return true;
        std::error_code ec;
        const auto size = fs::file_size(reserved_, ec);
        return !ec && size > 0;
    }
    void commit() {
        if (stream_) return;
        if (std::rename(reserved_.c_str(), target_.c_str()) != 0)
            throw CommandError("cannot put the print file in place: " + std::string(std::strerror(errno)), kFailed);
        reserved_.clear();
        registered_.release();
    }

private:
    fs::path shown_, target_, reserved_;
    bool stream_ = false;
    platform::RegisteredTemporary registered_;
};

bool isStandardOutput(const fs::path& path) {
    struct stat a {}, b {};
    return ::stat(path.c_str(), &a) == 0 && ::fstat(STDOUT_FILENO, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool askReplace(const fs::path& file, bool yes) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return true;
    platform::TerminalUi ui;
    ui.assumeYes = yes;
    return ui.messageDlg("Replace " + file.string() + "?", platform::MsgType::Confirmation, platform::mbYesNo) ==
           platform::ModalResult::Yes;
}

// ---- The job --------------------------------------------------------------------------

std::vector<std::uint8_t> shortString(const std::string& text) {
    std::vector<std::uint8_t> s(256);
    platform::writeShortString(s.data(), 255, text);
    return s;
}

// ---- Rows ---------------------------------------------------------------------------

// out[k][x] := samples[3x + from[k]]: the picture's interleaved samples as the three
// rows Plugin_PrintRow takes. At 12,000 pixels a row this runs 72 million times a
// picture, so x86-64 processors with SSSE3 take 16 pixels at a time.
void splitPlain(const std::uint8_t* p, int width, std::uint8_t* const out[3], const int from[3]) {
    std::uint8_t* o0 = out[0];
    std::uint8_t* o1 = out[1];
    std::uint8_t* o2 = out[2];
    const int f0 = from[0], f1 = from[1], f2 = from[2];
    for (int x = 0; x < width; ++x, p += 3) o0[x] = p[f0], o1[x] = p[f1], o2[x] = p[f2];
}

#if defined(__x86_64__)
struct SplitMasks {
    // [channel][block of 16 samples][output byte]: the sample's index in the block, or 0x80.
    std::uint8_t m[3][3][16];
    SplitMasks() {
        for (int s = 0; s < 3; ++s)
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 16; ++i) {
                    const int at = 3 * i + s;
                    m[s][j][i] = static_cast<std::uint8_t>(at / 16 == j ? at % 16 : 0x80);
                }
    }
};

__attribute__((target("ssse3"))) void splitSsse3(const std::uint8_t* p, int width, std::uint8_t* const out[3],
                                                 const int from[3]) {
    static const SplitMasks masks;
    __m128i m[3][3];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            m[k][j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks.m[from[k]][j]));
    int x = 0;
    for (; x + 16 <= width; x += 16, p += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        for (int k = 0; k < 3; ++k) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[k][0]), _mm_shuffle_epi8(b, m[k][1])),
                                           _mm_shuffle_epi8(c, m[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + x), v);
        }
    }
    std::uint8_t* const rest[3] = {out[0] + x, out[1] + x, out[2] + x};
    splitPlain(p, width - x, rest, from);
}
#endif

void splitSamples(const std::uint8_t* p, int width, std::uint8_t* const out[3], const int from[3]) {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) return splitSsse3(p, width, out, from);
#endif
    splitPlain(p, width, out, from);
}

struct JobOutcome {
    std::int32_t rowsPrinted = 0;
    bool printError = false;     // a step of the job reported an error
    bool aborted = false;        // the user confirmed Abort
    std::string readError;       // the picture could not be read to its end
};

// Plugin_StartDoc ... Plugin_EndDoc for a prepared, opened job.
JobOutcome printRows(platform::ImageReader& reader, const fs::path& path, std::int32_t pages, OutputSize out,
                     bool lab) {
    const platform::ImageInfo& info = reader.info();
    const int width = info.width, height = info.height;
    const auto name = shortString(path.filename().string());
    JobOutcome o;
    o.printError = Plugin_StartDoc(name.data()) != 0;

    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * 3);
    std::vector<std::uint8_t> rows[4];
    for (auto& r : rows) r.assign(static_cast<std::size_t>(width) + 8, 0);
    std::uint8_t* const split[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
    // Colour mode 1 takes blue, green, red; mode 2 L*, a*, b*.
    static constexpr int kRgb[3] = {2, 1, 0}, kLab[3] = {0, 1, 2};
    const int* from = lab ? kLab : kRgb;
    std::unique_ptr<platform::ImageReader> again;
    for (std::int32_t page = 1; page <= pages && !o.printError && !o.aborted && o.readError.empty(); ++page) {
        platform::ImageReader* source = &reader;
        if (page > 1) source = (again = std::make_unique<platform::ImageReader>(path)).get();
        Plugin_StartPage(page);
        int previous = -1;
        for (std::int32_t r = 0; r < out.height; ++r) {
            const int s = out.height > 1 ? static_cast<int>(std::int64_t{height - 1} * r / (out.height - 1)) : 0;
            if (s != previous) {
                try {
                    while (source->nextRow() <= s) source->readRow(samples);
                } catch (const std::exception& e) {
                    o.readError = e.what();
                    break;
                }
                previous = s;
                splitSamples(samples.data(), width, split, from);
                if (Plugin_PrintRow(split[0], split[1], split[2], rows[3].data(), width, out.width, -1)) {
                    o.printError = true;
                    break;
                }
            }
            if (Plugin_PrintRow(rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), width, out.width, r)) {
                o.printError = true;
                break;
            }
            o.rowsPrinted = r + 1;
            if (Plugin_Status() == 1) {
                o.aborted = true;
                break;
            }
        }
        if (!o.printError && !o.aborted && o.readError.empty()) Plugin_EndPage();
    }
    Plugin_EndDoc();
    return o;
}

// The print file's size at most: every plane's bits of every printer pixel, uncompressed.
double estimatedBytes(OutputSize out, const plugin::DriverSettings& s) {
    return double(out.width) * out.height * plugin::printerPlanes(s.InkSet) * plugin::bitsPerPixel(s.DotMode) / 8.0;
}

std::string millimetres(std::int32_t pixels, std::int32_t dpi) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", dpi > 0 ? pixels * 25.4 / dpi : 0.0);
    return buf;
}

}  // namespace

void setDataKind(std::int32_t kind, const std::string& value, const char* what) {
    std::uint8_t text[256];
    platform::writeShortString(text, 255, value);
    if (!Set_Plugin_Datatype(kind, text)) throw CommandError(std::string("the plug-in refused ") + what, kBadInput);
}

void loadProfileForJob(const std::filesystem::path& profile) {
    if (profile.string().size() > 255)
        throw CommandError("the profile path is longer than the 255 characters the settings hold", kBadInput);
    if (!Quendra_Profile_MakeCurrent(profile.string().c_str()))
        throw CommandError("the plug-in could not make " + cli::quoted(profile.string()) + " the current profile",
                           kBadInput);
    if (!Choose_Plugin_Data(QUENDRA_SELECT_DEFAULT_GMA))
        std::fprintf(stderr, "%s: warning: the default GMA record of %s is incomplete\n", messagePrefix().c_str(),
                     cli::quoted(profile.string()).c_str());
}

bool confirmReplace(const std::filesystem::path& file, bool yes) { return askReplace(file, yes); }

std::optional<std::pair<int, int>> parseDpi(const std::string& text) {
    const auto x = text.find_first_of("xX");
    const auto first = platform::parseInt(text.substr(0, x));
    const auto second = x == std::string::npos ? first : platform::parseInt(text.substr(x + 1));
    if (!first || !second || *first < 1 || *second < 1 || *first > 100000 || *second > 100000) return std::nullopt;
    return std::pair<int, int>{*first, *second};
}

OutputSize outputSize(int pictureWidth, int pictureHeight, double pictureDpiX, double pictureDpiY, int printerDpiX,
                      int printerDpiY, std::optional<double> widthMm) {
    const auto clamp32 = [](double v) {
        if (!(v >= 0)) return std::int32_t{0};
        return static_cast<std::int32_t>(std::min(std::round(v), double(std::numeric_limits<std::int32_t>::max())));
    };
    OutputSize o;
    if (pictureWidth <= 0 || pictureHeight <= 0 || printerDpiX <= 0 || printerDpiY <= 0) return o;
    if (widthMm) {
        o.width = std::max(1, clamp32(*widthMm / 25.4 * printerDpiX));
        o.height = std::max(1, clamp32(double(o.width) * pictureHeight / pictureWidth * printerDpiY / printerDpiX));
        return o;
    }
    // A picture without a resolution has square pixels, one per printer dot across.
    const double dpiX = pictureDpiX > 0 ? pictureDpiX : pictureDpiY > 0 ? pictureDpiY : printerDpiX;
    const double dpiY = pictureDpiY > 0 ? pictureDpiY : dpiX;
    o.width = std::max(1, clamp32(pictureWidth * printerDpiX / dpiX));
    o.height = std::max(1, clamp32(pictureHeight * printerDpiY / dpiY));
    return o;
}

int printPicture(const PrintRequest& q) {
    const fs::path picture(q.image);
    // The picture first: a file that cannot be read costs nothing else.
    std::unique_ptr<platform::ImageReader> reader;
    try {
        std::error_code ec;
        if (fs::is_directory(picture, ec)) throw platform::ImageError("it is a folder");
        reader = std::make_unique<platform::ImageReader>(picture);
    } catch (const std::exception& e) {
        // The reader's text names the file too: it is named once.
        std::string why = e.what();
        if (why.starts_with(q.image + ": ")) why.erase(0, q.image.size() + 2);
        throw CommandError("cannot read the picture " + cli::quoted(q.image) + ": " + why, kBadInput);
    }
    const platform::ImageInfo& info = reader->info();

    std::optional<fs::path> profile;
    if (!q.profile.empty()) profile = profileFile(q.profile);
    const bool toPrinter = !q.printer.empty();
    const bool toStdout = q.outputFile == "-";
    if (toStdout && toPrinter) throw CommandError("-o - and --printer do not go together: give one of them", kBadInput);
    if (toStdout && ::isatty(STDOUT_FILENO))
        throw CommandError("standard output is a terminal: redirect it (> FILE.prn) or give -o FILE.prn", kBadInput);
    // With a print file the job is printed even when the printer list cannot be read;
    // sending it is what fails then.
    std::int32_t printerIndex = 0;
    std::string sendProblem;
    if (toPrinter) {
        try {
            printerIndex = printerIndexOf(q.printer);
        } catch (const CommandError& e) {
            if (e.status != kFailed || q.outputFile.empty()) throw;
            sendProblem = e.what();
        }
    }
    std::unique_ptr<PrintFile> file;
    if (toStdout) {
        file = std::make_unique<PrintFile>("/dev/stdout");
    } else if (!q.outputFile.empty()) {
        file = std::make_unique<PrintFile>(q.outputFile);
        if (file->isStream() && toPrinter)
            throw CommandError(cli::quoted(file->shown().string()) +
                                   " is not a regular file: a print file sent to a printer is read back from it",
                               kBadInput);
        if (!file->isStream() && !askReplace(file->shown(), q.yes))
            throw CommandError(cli::quoted(file->shown().string()) + " kept: give --yes to replace it", kFailed);
    }
    // The driver's own Abort question takes its answer from the environment when
    // nobody can be asked.
    if (q.yes) ::setenv("QUENDRA_ASSUME_YES", "1", 1);
    // The plug-in picks its windows when it starts.
    if (q.noWindow) ::setenv("QUENDRA_UI", "terminal", 1);

    // Once after loading: the settings, the fields of this job, the profile.
    startPlugin();
    applyOptions(q, profile);
    if (file) setKind(QUENDRA_KIND_OUTPUT_FILE, file->reserved().string(), "the output file");
    else if (toPrinter) setKind(QUENDRA_KIND_OUTPUT_FILE, "", "the output file");
    if (toPrinter) setKind(QUENDRA_KIND_PRINTER_INDEX, std::to_string(printerIndex), "the printer index");
    Plugin_Load_Profile();

    // The job.
    RenderSettings job{};
    Get_Plugin_Settings(&job);
    if (job.XResolution <= 0 || job.YResolution <= 0)
        throw CommandError("the settings give no printer resolution (" + std::to_string(job.XResolution) + " x " +
                               std::to_string(job.YResolution) + " dpi): give one with --dpi",
                           kBadInput);
    const OutputSize out =
        outputSize(info.width, info.height, info.dpiX, info.dpiY, job.XResolution, job.YResolution, q.widthMm);
    PrinterInfo printer{};
    Query_Printer(&printer);
    const double widthMm = job.XResolution > 0 ? out.width * 25.4 / job.XResolution : 0;
    if (printer.MediaWidth > 0 && widthMm > printer.MediaWidth + 0.05)
        std::fprintf(stderr, "%s: warning: the print is %.1f mm wide, the media %.1f mm\n", messagePrefix().c_str(), widthMm,
                     printer.MediaWidth);
    const plugin::DriverSettings settings = pluginRecord();
    const double bytes = estimatedBytes(out, settings);
    if (bytes > 4.0 * 1024 * 1024 * 1024) {
        platform::TerminalUi ui;
        ui.assumeYes = q.yes;
        char text[256];
        std::snprintf(text, sizeof text, "The print file may take up to %s (%d x %d printer pixels). Print it?",
                      sizeText(bytes).c_str(), out.width, out.height);
        if (ui.messageDlg(text, platform::MsgType::Confirmation, platform::mbYesNo) != platform::ModalResult::Yes)
            throw CommandError("not printed: give a smaller --width or --dpi, or --yes to print it anyway", kFailed);
    }
    const bool lab = info.lab;
    // A colour chart's spot colours: the entries' L*a*b* bytes print as those colours.
    std::vector<separation::SpotColour> spots;
    if (!q.spots.empty()) {
        profiles::SpotListFile list;
        try {
            list = profiles::readSpotList(q.spots);
        } catch (const std::exception& e) {
            throw CommandError(std::string("the spot colour list cannot be read: ") + e.what(), kBadInput);
        }
        for (const std::string& s : list.skipped)
            std::fprintf(stderr, "%s: warning: %s: skipped %s\n", messagePrefix().c_str(), q.spots.c_str(), s.c_str());
        if (list.entries.empty())
            throw CommandError("the spot colour list " + q.spots + " holds no colours", kBadInput);
        if (!lab)
            std::fprintf(stderr, "%s: warning: the spot colours are L*a*b* colours; %s is not an L*a*b* picture\n",
                         messagePrefix().c_str(), picture.filename().string().c_str());
        spots = profiles::spotColoursOf(list.entries);
    }
    const auto title = shortString(picture.filename().string());
    if (Prepare_PrintJob(info.width, info.height, out.width, out.height,
                         lab ? QUENDRA_COLOUR_MODE_LAB : QUENDRA_COLOUR_MODE_RGB, title.data())) {
        Finalize_PrintJob();
        throw CommandError("the job could not be prepared (" + std::to_string(out.width) + " x " +
                               std::to_string(out.height) + " printer pixels)",
                           kFailed);
    }
    for (const separation::SpotColour& c : spots) Insert_SpotColor(c.c1, c.c2, c.c3, c.spread, c.l, c.a, c.b);
    if (Plugin_OpenPrinter() != 0) {
        Plugin_ClosePrinter();
        Finalize_PrintJob();
        throw CommandError("the printer could not be opened", kFailed);
    }
    JobOutcome o;
    try {
        o = printRows(*reader, picture, job.PageTotal, out, lab);
    } catch (...) {
        Plugin_ClosePrinter();
        Finalize_PrintJob();
        throw;
    }
    Plugin_ClosePrinter();
    // Rows that all went out do not make a printed job: the document's end may still fail.
    if (Quendra_Job_Error()) o.printError = true;
    Finalize_PrintJob();

    std::string where;
    if (toStdout) where = "standard output";
    else if (file) where = file->shown().string();
    else if (toPrinter) where = "printer " + printerNameOf(printerIndex);
    else if (!settings.OutputFile.view().empty()) where = std::string(settings.OutputFile.view());
    else where = "printer " + printerNameOf(settings.PrinterIndex);
    // A device or FIFO was written into directly: nothing of it was kept.
    const std::string keptNote = file && !file->isStream() ? " (" + cli::quoted(where) + " left as it was)" : "";
    if (!o.readError.empty())
        throw CommandError("cannot read the picture " + cli::quoted(q.image) + " to its end: " + o.readError +
                               keptNote,
                           kBadInput);
    if (file && !file->written()) o.printError = true;
    if (o.printError)
        throw CommandError(std::string("Print Error Detected!") + keptNote, kFailed);
    if (file) file->commit();
    // A job written into standard output (-o - or -o /dev/stdout) is not followed by our words.
    std::FILE* const report = file && file->isStream() && isStandardOutput(file->target()) ? stderr : stdout;
    if (!quiet())
        std::fprintf(report, "%s %s: %d x %d pixels as %d x %d printer pixels (%s x %s mm at %d x %d dpi%s) to %s\n",
                     o.aborted ? "Aborted" : "Printed", picture.filename().c_str(), info.width, info.height,
                     out.width, out.height, millimetres(out.width, job.XResolution).c_str(),
                     millimetres(out.height, job.YResolution).c_str(), job.XResolution, job.YResolution,
                     lab ? ", L*a*b*" : "", where.c_str());
    if (o.aborted) {
        std::fprintf(report, "Aborted after row %d of %d: the document was ended with its trailer\n", o.rowsPrinted,
                     out.height);
        return kFailed;
    }
    // Printed to a file for a printer: the host sends it now.
    if (file && toPrinter) {
        if (!sendProblem.empty())
            throw CommandError(cli::quoted(file->target().string()) + " was written but not sent to " +
                                   cli::quoted(q.printer) + ": " + sendProblem +
                                   "; send it later with quendra spool FILE --printer NAME",
                               kFailed);
        std::fflush(stdout);
        if (Plugin_SpoolPrintJob(file->target().c_str()) != 1)
            throw CommandError(cli::quoted(file->target().string()) + " was written but not sent to printer " +
                                   printerNameOf(printerIndex) + "; send it later with quendra spool FILE",
                               kFailed);
        if (!quiet()) std::printf("Sent %s to printer %s\n", file->target().filename().c_str(),
                                  printerNameOf(printerIndex).c_str());
    }
    return 0;
}

}  // namespace quendra::cli
