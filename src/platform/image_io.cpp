/*
 * Turns PNG, JPEG, TIFF and PNM files into rows of three 8-bit samples, and pictures back into PNG
 * files. openPicture takes the first bytes, detectFormat chooses a decoder from them, and the
 * decoder's constructor parses the header and fills the description that the rest relies on.
 * ImageReader then checks memory, builds the colour transform and passes raw rows through
 * convertPixels. Rows come strictly from top to bottom, because the decoders keep their place in
 * the file. readImage and loadBitmap are loops over that reader.
 */
#include "platform/image_io.h"

#include <algorithm>
#include <csetjmp>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>  // after <cstdio>: it needs FILE
#include <jerror.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "platform/atomic_file.h"
#include "platform/environment.h"

namespace quendra::platform {

namespace {

// The colour model of a decoder's samples before conversion to 8-bit RGB.
enum class Model { Grey, Rgb, Cmyk, CieLab, IccLab };

// Counts the colour samples alone, without alpha or extras; RGB and both Lab kinds share the
// default.
int colourChannels(Model m) {
    switch (m) {
    case Model::Grey: return 1;
    case Model::Cmyk: return 4;
    default: return 3;
    }
}

// Being noreturn, it may end a function such as detectFormat that has no value to return.
[[noreturn]] void fail(const std::string& reason) { throw ImageError(reason); }

// unique_ptr calls its deleter only for a non-null pointer, so fclose never gets null.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A picture is opened once: a FIFO or /dev/stdin cannot be opened again, and its first
// bytes, read to tell the format, are handed on to the decoder.
struct Replay {
    // Owned by the Replay once the wrapping stream exists; replayClose closes it.
    std::FILE* file;
    unsigned char head[8];
    // at runs from 0 to length; when they meet, reads go to the stream alone.
    std::size_t length = 0, at = 0;
};

// Serves the saved bytes first and fills up from the stream: with 8 saved bytes and a request for
// 4096, up to 4088 come from fread.
ssize_t replayRead(void* cookie, char* buffer, std::size_t size) {
    auto* r = static_cast<Replay*>(cookie);
    std::size_t n = 0;
    while (n < size && r->at < r->length) buffer[n++] = static_cast<char>(r->head[r->at++]);
    if (n < size) n += std::fread(buffer + n, 1, size - n, r->file);
    // Bytes already gathered are handed over before an error is reported; 0 without an error means
    // the end of the file.
    if (n == 0 && std::ferror(r->file)) return -1;
    return static_cast<ssize_t>(n);
}

// Runs from fclose on the wrapping stream and releases both the stream under it and the Replay, so
// FilePtr serves pipes and files alike.
int replayClose(void* cookie) {
    auto* r = static_cast<Replay*>(cookie);
    const int result = std::fclose(r->file);
    delete r;
    return result;
}

// The file still delivers the bytes in head from its start, either because it was rewound or
// because they are replayed.
struct Opened {
    FilePtr file;
    bool seekable = false;
    unsigned char head[8] = {};
    // Below 8 for a shorter file; detectFormat tests it before each comparison.
    std::size_t headLength = 0;
};

// Asks fstat about the open descriptor, not the path a second time, so the answer concerns the
// very file that is read.
Opened openPicture(const std::filesystem::path& path) {
    Opened o;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(std::string("cannot open the file: ") + std::strerror(errno));
    // Zeroed so that after a failed fstat the folder test is false and the general message is
    // chosen.
    struct stat st {};
    // open() accepts a folder for reading, and only the reads would fail later, so it is turned
    // away here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(S_ISDIR(st.st_mode) ? "it is a folder" : "cannot open the file");
    }
    // Pipes, sockets and character devices are left out and take the replay route below.
    o.seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        fail("out of memory");
    }
    // The stream now owns the descriptor, so a failure of fseek needs no close by hand.
    o.file.reset(f);
    o.headLength = std::fread(o.head, 1, sizeof o.head, f);
    if (o.seekable) {
        // Unlike rewind, fseek reports failure. It also clears the end-of-file mark that a file of
        // fewer than 8 bytes has set.
        if (std::fseek(f, 0, SEEK_SET) != 0) fail(std::string("cannot read the file: ") + std::strerror(errno));
        return o;
    }
    // Ownership of f moves from FilePtr to the Replay. Until fopencookie succeeds nobody else
    // holds either of them, so the failure branch frees both.
    auto* replay = new Replay{f, {}, o.headLength, 0};
    std::memcpy(replay->head, o.head, o.headLength);
    (void)o.file.release();
    // Without a seek hook the wrapped stream cannot be repositioned; a decoder that gets it must
    // read straight through.
    std::FILE* wrapped = ::fopencookie(replay, "rb", cookie_io_functions_t{replayRead, nullptr, nullptr, replayClose});
    if (!wrapped) {
        std::fclose(f);
        delete replay;
        fail("out of memory");
    }
    o.file.reset(wrapped);
    return o;
}

// Tests the sides first, so the product is not formed for a side beyond maxSide. The decoders call
// this before they narrow the sides to int.
void checkSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits) {
    if (width == 0 || height == 0) fail("the picture has no pixels");
    if (width > static_cast<std::uint64_t>(limits.maxSide) || height > static_cast<std::uint64_t>(limits.maxSide) ||
        width * height > limits.maxPixels)
        fail("the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)");
}

// Gives the exact count below 10 * 2^20 bytes and rounds up above it: 10485761 bytes is shown as
// 11 MB.
std::string megabytes(std::uint64_t bytes) {
    if (bytes < (std::uint64_t{10} << 20)) return std::to_string(bytes) + " bytes";
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// What a reader must hold at once, against the limit of memory for one picture.
void checkMemory(std::uint64_t bytes, const ImageLimits& limits) {
    // A need equal to the limit is still accepted.
    if (bytes > limits.maxBytes)
        fail("the picture needs " + megabytes(bytes) + " of memory, more than the limit of " + megabytes(limits.maxBytes) +
             " (QUENDRA_MAX_IMAGE_BYTES)");
}

}  // namespace

// A file decoder: fills the description, then delivers raw rows of `channels` samples
// per pixel, bytes for 8 bits, native 16-bit words for 16 bits.
struct ImageReader::Decoder {
    // ImageReader owns the concrete decoders through this base, so deletion has to reach their
    // destructors.
    virtual ~Decoder() = default;
    // raw must hold rawRowBytes(). Each call delivers the next row down; there is no way back.
    virtual void readRow(std::uint8_t* raw) = 0;
    // Interlaced pictures: every pass row, raw, with where its pixels go (row y, columns
    // x0, x0 + dx, ...); readRow is not used then.
    bool interlaced = false;
    using PassSink = void (*)(void* context, int y, int x0, int dx, std::uint8_t* raw, int pixels);
    // Does nothing by default; PngDecoder is the one decoder that sets interlaced and overrides
    // this.
    virtual void readPasses(PassSink, void*) {}

    ImageFormat format = ImageFormat::Png;
    int width = 0, height = 0;
    Model model = Model::Rgb;
    int channels = 3;          // all samples of a pixel, alpha and extras included
    bool alpha = false;        // the sample after the colour samples is alpha
    // The colour samples are already multiplied by alpha, so convertPixels adds only the paper's
    // share.
    bool premultiplied = false;
    // 8 or 16, as delivered by readRow, whatever depth the file itself has.
    int bits = 8;
    bool invertedCmyk = false;  // Adobe JPEG: 255 means no ink
    std::vector<std::uint8_t> icc;
    // Dots per inch; 0 when the file states no usable resolution.
    double dpiX = 0, dpiY = 0;

    // For example, 100 pixels of 16-bit RGBA take 100 * 4 * 2 = 800 bytes.
    std::size_t rawRowBytes() const { return static_cast<std::size_t>(width) * channels * (bits / 8); }
};

namespace {

using Decoder = ImageReader::Decoder;

// ---------------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp: every call into it runs inside guarded(),
// whose frame holds nothing that needs destroying.

// The read structures, released however the decoder's constructor ends.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // A separate member, because a throw from PngDecoder's constructor destroys the finished
    // members but does not run PngDecoder's own destructor. Null handles are accepted.
    ~PngHandles() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngDecoder final : Decoder {
    // Declared before handles, so it is closed after the libpng structures that point to it are
    // gone.
    FilePtr file;
    PngHandles handles;
    // An alias, so that the created structure lands where the destructor of PngHandles finds it.
    png_structp& png = handles.png;
    png_infop& info = handles.info;
    // Filled by onError just before it jumps, and quoted by failed().
    char message[200] = "";

    // libpng requires that an error handler does not return. The text is copied first, because the
    // jump abandons the frames below guarded().
    static void onError(png_structp p, png_const_charp msg) {
        auto* self = static_cast<PngDecoder*>(png_get_error_ptr(p));
        std::snprintf(self->message, sizeof self->message, "%s", msg);
        png_longjmp(p, 1);
    }
    // Without this handler libpng would print its warnings to stderr.
    static void onWarning(png_structp, png_const_charp) {}

    template <class F>
    bool guarded(F f) {
        // The jump buffer is valid only while the frame that called setjmp is alive, so each
        // guarded call sets it anew.
        if (setjmp(png_jmpbuf(png))) return false;
        f();
        return true;
    }

    void failed() { fail(std::string("the PNG file is damaged or truncated (") + message + ")"); }

    // Reads up to the first image data, asks libpng for plain grey or RGB samples, and takes the
    // final layout from what libpng then reports.
    PngDecoder(FilePtr source, const ImageLimits& limits) : file(std::move(source)) {
        format = ImageFormat::Png;
        // Failure comes back as null here, not as a jump. The second argument is what
        // png_get_error_ptr returns in onError.
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (!png) fail("out of memory");
        info = png_create_info_struct(png);
        if (!info) fail("out of memory");
        const auto side = static_cast<png_uint_32>(limits.maxSide);
        png_uint_32 w = 0, h = 0;
        int depth = 0, type = 0, interlace = 0;
        if (!guarded([&] {
                png_init_io(png, file.get());
                // Set before png_read_info, so the sides are bounded while the header is parsed;
                // the pixel count is left to checkSize.
                png_set_user_limits(png, side, side);
                png_read_info(png, info);
                png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
            }))
            failed();
        checkSize(w, h, limits);
        width = static_cast<int>(w);
        height = static_cast<int>(h);

        png_uint_32 resX = 0, resY = 0;
        int unit = 0;
        // Without a unit the chunk gives only the shape of a pixel, and the resolution stays 0.
        if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
            // Dots per metre times metres per inch: 11811 gives 299.9994.
            dpiX = resX * 0.0254;
            dpiY = resY * 0.0254;
        }
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        // The bytes belong to libpng; icc keeps its own copy.
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
            icc.assign(profile, profile + profileLength);

        int passes = 1;
        if (!guarded([&] {
                // These transforms leave grey or RGB, each with or without alpha, at 8 or 16 bits.
                if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
                if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
                // Transparency given as one colour or per palette entry becomes an ordinary alpha
                // sample.
                if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
                if (depth == 16) png_set_swap(png);  // 16-bit samples in native order
                // Interlaced pictures are read pass by pass, each pass row as it comes (no
                // libpng de-interlacing, which needs the whole frame at the file's depth).
                passes = interlace == PNG_INTERLACE_ADAM7 ? 7 : 1;
                // Brings info up to date with the transforms; the getters below describe the
                // output only after this call.
                png_read_update_info(png, info);
            }))
            failed();
        bits = png_get_bit_depth(png, info) == 16 ? 16 : 8;
        channels = png_get_channels(png, info);
        const int outType = png_get_color_type(png, info);
        model = (outType & PNG_COLOR_MASK_COLOR) ? Model::Rgb : Model::Grey;
        alpha = (outType & PNG_COLOR_MASK_ALPHA) != 0;
        // libpng writes rows by its own count while the buffers are sized by rawRowBytes(), so the
        // two must agree.
        if (png_get_rowbytes(png, info) != rawRowBytes()) fail("unexpected PNG row layout");

        interlaced = passes > 1;
    }

    void readRow(std::uint8_t* raw) override {
        if (!guarded([&] { png_read_row(png, raw, nullptr); })) failed();
    }

    // The macros give the size of each Adam7 pass and map its rows and columns to the whole
    // picture. In an 8 x 8 picture pass 0 is the single pixel at row 0, column 0, and pass 6 has 4
    // rows of 8 pixels, the first of which goes to row 1.
    void readPasses(PassSink sink, void* context) override {
        // A pass is never wider than the picture, so one full row serves all passes.
        std::vector<std::uint8_t> row(rawRowBytes() + 8);
        for (int pass = 0; pass < 7; ++pass) {
            const auto w = static_cast<png_uint_32>(width), h = static_cast<png_uint_32>(height);
            const int cols = static_cast<int>(PNG_PASS_COLS(w, pass)), rows = static_cast<int>(PNG_PASS_ROWS(h, pass));
            // A picture one pixel wide has no columns in pass 1. Reading rows for it would take
            // them from the next pass and misplace all that follows.
            if (cols == 0 || rows == 0) continue;  // libpng skips empty passes too
            for (int r = 0; r < rows; ++r) {
                if (!guarded([&] { png_read_row(png, row.data(), nullptr); })) failed();
                sink(context, static_cast<int>(PNG_ROW_FROM_PASS_ROW(static_cast<png_uint_32>(r), pass)),
                     static_cast<int>(PNG_COL_FROM_PASS_COL(0, pass)), 1 << PNG_PASS_COL_SHIFT(pass), row.data(), cols);
            }
        }
    }
};

// ---------------------------------------------------------------------------------
// JPEG. libjpeg also reports errors by longjmp. A file that ends early is only a
// warning to libjpeg (it fills the rest with grey); here it is an error.

struct JpegError {
    // Must stay the first member: jpegErrorExit casts libjpeg's pointer to it back to the whole
    // JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default, which prints the message and ends the process. The jump lands in the
// guarded() call that is running.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // Level -1 marks a warning, higher levels are trace messages. Warnings other than the early
    // end are ignored and decoding goes on.
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) jpegErrorExit(cinfo);
}

// Keeps libjpeg from printing to stderr.
void jpegOutputMessage(j_common_ptr) {}

struct JpegHandle {
    jpeg_decompress_struct cinfo{};
    // Set once jpeg_create_decompress has returned; before that there is nothing to destroy.
    bool created = false;
    ~JpegHandle() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

struct JpegDecoder final : Decoder {
    // Declared before handle, like err, so libjpeg is torn down while the stream and error manager
    // it points to still exist.
    FilePtr file;
    JpegError err{};
    JpegHandle handle;
    jpeg_decompress_struct& cinfo = handle.cinfo;

    template <class F>
    bool guarded(F f) {
        // Each call refills the one jump buffer; an error raised outside guarded() would jump into
        // a frame that is gone.
        if (setjmp(err.jump)) return false;
        f();
        return true;
    }

    // Kept for failed(), which quotes the limit.
    std::uint64_t maxBytes = 0;

    void failed() {
        // Past the memory limit libjpeg asks for a backing store, which it has none of.
        if (err.mgr.msg_code == JERR_NO_BACKING_STORE || err.mgr.msg_code == JERR_OUT_OF_MEMORY)
            fail("the picture needs more memory than the limit of " + megabytes(maxBytes) + " (QUENDRA_MAX_IMAGE_BYTES)");
        fail(std::string("the JPEG file is damaged or truncated (") + err.message + ")");
    }

    // Reads the header, chooses the output colour space and starts decompression, in this order
    // because libjpeg fixes its output at the start.
    JpegDecoder(FilePtr source, const ImageLimits& limits) : file(std::move(source)) {
        format = ImageFormat::Jpeg;
        maxBytes = limits.maxBytes;
        // Has to be in place before jpeg_create_decompress, which can itself report an error.
        cinfo.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegErrorExit;
        err.mgr.emit_message = jpegEmitMessage;
        err.mgr.output_message = jpegOutputMessage;
        if (!guarded([&] {
                jpeg_create_decompress(&cinfo);
                // Set within the same guarded call, so a failure in the lines that follow still
                // destroys the structure.
                handle.created = true;
                // Progressive pictures hold every coefficient: bounded like any picture.
                cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(limits.maxBytes, LONG_MAX));
                jpeg_stdio_src(&cinfo, file.get());
                // Embedded profiles lie in APP2 markers, which libjpeg drops unless it is told to
                // keep them before it reads the header.
                jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
                jpeg_read_header(&cinfo, TRUE);
            }))
            failed();
        checkSize(cinfo.image_width, cinfo.image_height, limits);
        width = static_cast<int>(cinfo.image_width);
        height = static_cast<int>(cinfo.image_height);

        if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
            // Unit 1 is dots per inch and 2 dots per centimetre, where 118 gives 299.72. Otherwise
            // the densities are a mere ratio, and the resolution stays 0.
            const double perInch = cinfo.density_unit == 1 ? 1.0 : cinfo.density_unit == 2 ? 2.54 : 0.0;
            dpiX = cinfo.X_density * perInch;
            dpiY = cinfo.Y_density * perInch;
        }
        JOCTET* profile = nullptr;
        unsigned int profileLength = 0;
        // A profile may be split over several markers. The joined copy is allocated with malloc,
        // hence the free() below.
        if (!guarded([&] { jpeg_read_icc_profile(&cinfo, &profile, &profileLength); })) failed();
        if (profile) {
            icc.assign(profile, profile + profileLength);
            std::free(profile);
        }

        // libjpeg turns YCbCr into RGB and YCCK into CMYK, but not CMYK into RGB; that is left to
        // the embedded profile.
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            model = Model::Grey;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            model = Model::Cmyk;
            // makeTransform answers this with the reversed CMYK input type.
            invertedCmyk = cinfo.saw_Adobe_marker;
            break;
        default:
            cinfo.out_color_space = JCS_RGB;
            model = Model::Rgb;
            break;
        }
        channels = colourChannels(model);
        bits = 8;
        // A progressive file is read to its end in this call, so truncation and the memory limit
        // can already show here.
        if (!guarded([&] { jpeg_start_decompress(&cinfo); })) failed();
        // The row buffers are sized by channels, so libjpeg must deliver just as many samples.
        if (static_cast<int>(cinfo.output_components) != channels) fail("unexpected JPEG sample layout");
    }

    void readRow(std::uint8_t* raw) override {
        JSAMPROW rows[1] = {raw};
        JDIMENSION got = 0;
        if (!guarded([&] { got = jpeg_read_scanlines(&cinfo, rows, 1); })) failed();
        if (got != 1) fail("the JPEG file is truncated");
    }
};

// ---------------------------------------------------------------------------------
// TIFF: strips are read scan line by scan line; tiles one band of tiles at a time.

int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    // The string belongs to one decoder and was given with the open options, so two open pictures
    // do not mix their errors.
    auto* message = static_cast<std::string*>(user);
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    // Keeps the first error, since later ones are often its consequences.
    if (message->empty()) *message = module ? std::string(module) + ": " + text : std::string(text);
    // Nonzero tells libtiff that the error is handled, so its global handler does not print it as
    // well.
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
    TIFF* tif = nullptr;
    // Also closes the descriptor that TIFFFdOpenExt took over.
    ~TiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

struct TiffDecoder final : Decoder {
    // Declared before handle, because the error handler holds its address and may still be called
    // during TIFFClose.
    std::string message;
    TiffHandle handle;
    TIFF*& tif = handle.tif;
    // Samples lie plane by plane, as all red and then all green, and not pixel by pixel.
    bool separate = false;
    bool minIsWhite = false;
    std::vector<std::uint16_t> palette;  // 3 × 256 entries for a palette picture
    bool tiled = false;
    std::uint32_t tileWidth = 0, tileLength = 0;
    std::vector<std::uint8_t> band;  // tiled: one band of tiles, unpacked to whole rows
    // One tile as libtiff unpacks it, one scan line, and one row of palette indices.
    std::vector<std::uint8_t> tile, plane, indexRow;
    // The first picture row held in band; -1 before the first load.
    int bandStart = -1;
    int row = 0;
    // Differs from channels only for a palette picture, which has one index in the file and three
    // samples when delivered.
    int fileChannels = 0;  // samples per pixel in the file

    void failed(const char* what) {
        fail(std::string("the TIFF file is damaged or truncated (") + (message.empty() ? what : message) + ")");
    }

    // Refuses the layouts that readRow cannot turn into plain samples, and sizes its buffers
    // before the first row is asked for.
    TiffDecoder(FilePtr source, bool seekable, const std::filesystem::path& path, const ImageLimits& limits) {
        format = ImageFormat::Tiff;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &message);
        TIFFOpenOptionsSetWarningHandlerExtR(options, tiffWarning, nullptr);
        // Caps a single allocation inside libtiff at 2^30 bytes, apart from limits.maxBytes.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 30);
        // TIFF's directories may lie anywhere in the file: a pipe cannot be read that way.
        if (!seekable) {
            TIFFOpenOptionsFree(options);
            fail("a TIFF picture must be a file that can be read anywhere, not a pipe or device (save it to a file first)");
        }
        // "m": read, not map, so that a long picture costs one strip of memory, not the whole file.
        const int fd = ::dup(::fileno(source.get()));
        if (fd >= 0) tif = TIFFFdOpenExt(fd, path.c_str(), "rm", options);
        // After a failed open libtiff leaves the descriptor to the caller.
        if (fd >= 0 && !tif) ::close(fd);
        TIFFOpenOptionsFree(options);
        if (!tif) failed("cannot open");

        // Sides whose tags are absent stay 0, and checkSize then refuses the picture.
        std::uint32_t w = 0, h = 0;
        std::uint16_t depth = 1, spp = 1, photometric = 0, config = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
        std::uint16_t compression = COMPRESSION_NONE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &depth);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &config);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // This tag has no default, and the preset 0 would pass for grey with 0 as white.
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) fail("the TIFF file gives no colour space");
        checkSize(w, h, limits);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        if (depth != 8 && depth != 16)
            fail("TIFF pictures with " + std::to_string(depth) + " bits per sample are not supported");
        if (sampleFormat == SAMPLEFORMAT_IEEEFP)
            fail("TIFF pictures with floating-point samples are not supported");
        // Signed samples are let through for CIELab alone, whose a* and b* are signed by
        // definition; convertPixels shifts them.
        if (sampleFormat != SAMPLEFORMAT_UINT && !(sampleFormat == SAMPLEFORMAT_INT && photometric == PHOTOMETRIC_CIELAB))
            fail("TIFF pictures with signed or complex samples are not supported");
        bits = depth;
        separate = config == PLANARCONFIG_SEPARATE;
        fileChannels = spp;

        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            minIsWhite = true;
            [[fallthrough]];
        case PHOTOMETRIC_MINISBLACK: model = Model::Grey; break;
        case PHOTOMETRIC_RGB: model = Model::Rgb; break;
        case PHOTOMETRIC_YCBCR:
            if (compression != COMPRESSION_JPEG) fail("uncompressed YCbCr TIFF pictures are not supported");
            // Makes the JPEG codec deliver RGB. It changes the scan line and tile sizes, so it
            // must come before they are asked for.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            separate = false;
            model = Model::Rgb;
            break;
        case PHOTOMETRIC_SEPARATED: {
            std::uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
            if (inkSet != INKSET_CMYK || spp < 4) fail("TIFF pictures with inks other than CMYK are not supported");
            model = Model::Cmyk;
            break;
        }
        // CIELab stores a* and b* as signed numbers, ICCLab as unsigned ones with zero in the
        // middle, so convertPixels shifts only the first kind.
        case PHOTOMETRIC_CIELAB: model = Model::CieLab; break;
        case PHOTOMETRIC_ICCLAB: model = Model::IccLab; break;
        case PHOTOMETRIC_PALETTE: {
            std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (depth != 8 || spp != 1 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b))
                fail("this kind of TIFF palette picture is not supported");
            // The three tables lie end to end: entry i has its red at i, green at 256 + i and blue
            // at 512 + i.
            palette.assign(r, r + 256);
            palette.insert(palette.end(), g, g + 256);
            palette.insert(palette.end(), b, b + 256);
            // With Grey, the check below expects the single sample that the file has.
            model = Model::Grey;  // replaced by Rgb below, after the palette is applied
            break;
        }
        default: fail("TIFF pictures in colour space " + std::to_string(photometric) + " are not supported");
        }
        if (spp < colourChannels(model)) fail("the TIFF file has too few samples per pixel");

        std::uint16_t extraCount = 0;
        std::uint16_t* extraKinds = nullptr;
        // Only the first extra sample is looked at as alpha; other extras count in channels and
        // are dropped by convertPixels.
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0 &&
            spp > colourChannels(model)) {
            alpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA || extraKinds[0] == EXTRASAMPLE_UNASSALPHA;
            premultiplied = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
        channels = spp;
        if (!palette.empty()) {
            model = Model::Rgb;
            channels = 3;
        }

        float rx = 0, ry = 0;
        std::uint16_t unit = RESUNIT_INCH;
        // A missing unit means inches; a unit of none leaves the resolution at 0.
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry) && rx > 0 &&
            ry > 0 && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
            const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
            dpiX = rx * perInch;
            dpiY = ry * perInch;
        }
        std::uint32_t profileLength = 0;
        void* profile = nullptr;
        if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile) {
            const auto* p = static_cast<const std::uint8_t*>(profile);
            icc.assign(p, p + profileLength);
        }

        tiled = TIFFIsTiled(tif);
        if (tiled) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
            // One band of whole rows plus one tile, in 64-bit arithmetic. For a width of 1000 and
            // 256 x 256 tiles of 8-bit RGB: 256 * (1000 + 256) * 3 = 964608 bytes.
            const std::uint64_t bandBytes = std::uint64_t{tileLength} * (std::uint64_t{w} + tileWidth) * fileChannels * (bits / 8);
            if (tileWidth == 0 || tileLength == 0 || tileLength > 65536) fail("the TIFF file has an unusable tile size");
            checkMemory(bandBytes, limits);
            // A result that is not positive gives an empty tile, which the size test below
            // refuses.
            tile.resize(static_cast<std::size_t>(std::max<tmsize_t>(TIFFTileSize(tif), 0)));
            const std::size_t unpacked = std::size_t{tileWidth} * tileLength * (separate ? 1 : fileChannels) * (bits / 8);
            // loadBand steps through the tile by full tile rows, so a shorter tile would be read
            // past its end.
            if (tile.size() < unpacked) fail("this kind of tiled TIFF picture is not supported");
        } else {
            if (TIFFScanlineSize(tif) <= 0) failed("bad scan line size");
        }
        plane.resize(static_cast<std::size_t>(w) * fileChannels * (bits / 8) + 16);
    }

    // The row in the file's own layout; for a palette picture it is a third of rawRowBytes().
    std::size_t fileRowBytes() const { return static_cast<std::size_t>(width) * fileChannels * (bits / 8); }

    // One sample plane (separate) or all samples (contiguous) of row y, from a scan line.
    void readStripRow(int y, std::uint8_t* out) {
        if (!separate) {
            // libtiff writes a line of its own reckoning, which may be longer than the row wanted.
            // It therefore goes to plane, if it fits, and only the row is copied out.
            if (static_cast<std::size_t>(TIFFScanlineSize(tif)) > plane.size()) failed("bad scan line size");
            if (TIFFReadScanline(tif, plane.data(), static_cast<std::uint32_t>(y), 0) < 0) failed("read error");
            std::memcpy(out, plane.data(), fileRowBytes());
            return;
        }
        const int bytes = bits / 8;
        // Sample s of pixel x goes to position x * fileChannels + s: in RGB, green (s = 1) of
        // pixel 2 is sample 7.
        for (int s = 0; s < fileChannels; ++s) {
            if (TIFFReadScanline(tif, plane.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(s)) < 0)
                failed("read error");
            for (int x = 0; x < width; ++x)
                std::memcpy(out + (static_cast<std::size_t>(x) * fileChannels + s) * bytes, plane.data() + x * bytes, bytes);
        }
    }

    // Unpacks the tiles that start at row y0 into whole rows with interleaved samples, for both
    // storage layouts. y0 must be a multiple of tileLength.
    void loadBand(int y0) {
        const int bytes = bits / 8;
        // The last band may be shorter: height 600 with tiles 256 long leaves 600 - 512 = 88 rows.
        const int rows = std::min<int>(static_cast<int>(tileLength), height - y0);
        band.assign(fileRowBytes() * rows, 0);
        const int planes = separate ? fileChannels : 1;
        const int tileChannels = separate ? 1 : fileChannels;
        for (int s = 0; s < planes; ++s) {
            for (std::uint32_t x0 = 0; x0 < static_cast<std::uint32_t>(width); x0 += tileWidth) {
                if (TIFFReadTile(tif, tile.data(), x0, static_cast<std::uint32_t>(y0), 0, static_cast<std::uint16_t>(s)) < 0)
                    failed("read error");
                // Tiles at the right edge are stored at full width, so only the columns inside the
                // picture are copied, while src still steps by tileWidth.
                const int cols = std::min<int>(static_cast<int>(tileWidth), width - static_cast<int>(x0));
                for (int r = 0; r < rows; ++r) {
                    const std::uint8_t* src = tile.data() + static_cast<std::size_t>(r) * tileWidth * tileChannels * bytes;
                    std::uint8_t* dst = band.data() + fileRowBytes() * r;
                    for (int c = 0; c < cols; ++c) {
                        const std::size_t px = x0 + c;
                        if (separate)
                            std::memcpy(dst + (px * fileChannels + s) * bytes, src + c * bytes, bytes);
                        else
                            std::memcpy(dst + px * fileChannels * bytes, src + c * fileChannels * bytes, fileChannels * bytes);
                    }
                }
            }
        }
        // Set last, so that a band whose reading failed does not count as loaded.
        bandStart = y0;
    }

    void readRow(std::uint8_t* raw) override {
        std::uint8_t* target = raw;
        // Indices go to a side buffer, because raw receives three samples for each of them.
        if (!palette.empty()) {
            indexRow.resize(fileRowBytes());
            target = indexRow.data();
        }
        if (tiled) {
            // Rounds down to the first row of the band: with tiles 256 long, row 300 gives 300 -
            // 44 = 256.
            if (bandStart < 0 || row >= bandStart + static_cast<int>(tileLength)) loadBand(row - row % static_cast<int>(tileLength));
            std::memcpy(target, band.data() + fileRowBytes() * (row - bandStart), fileRowBytes());
        } else {
            readStripRow(row, target);
        }
        if (minIsWhite) {
            if (bits == 8) {
                for (std::size_t i = 0; i < fileRowBytes(); ++i) target[i] = static_cast<std::uint8_t>(255 - target[i]);
            } else {
                auto* w16 = reinterpret_cast<std::uint16_t*>(target);
                for (std::size_t i = 0; i < fileRowBytes() / 2; ++i) w16[i] = static_cast<std::uint16_t>(65535 - w16[i]);
            }
        }
        if (!palette.empty()) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t i = indexRow[x];
                // Colour map entries have 16 bits, of which the high byte is kept: 0x8000 gives
                // 128.
                raw[3 * x] = static_cast<std::uint8_t>(palette[i] >> 8);
                raw[3 * x + 1] = static_cast<std::uint8_t>(palette[256 + i] >> 8);
                raw[3 * x + 2] = static_cast<std::uint8_t>(palette[512 + i] >> 8);
            }
        }
        ++row;
    }
};

// ---------------------------------------------------------------------------------
// PPM and PGM, binary (P6, P5) and text (P3, P2), any maximum value up to 65535.

struct PnmDecoder final : Decoder {
    FilePtr file;
    bool text = false;
    int maxValue = 255;
    bool wide = false;  // two bytes per sample
    std::vector<std::uint8_t> buffer;

    int next() { return std::getc(file.get()); }

    // The next header number, skipping blanks and comments.
    long headerNumber() {
        int c = next();
        // Loops because blanks may follow a comment, and one comment another.
        for (;;) {
            while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = next();
            if (c != '#') break;
            while (c != '\n' && c != '\r' && c != EOF) c = next();
        }
        if (c < '0' || c > '9') fail(c == EOF ? "the PNM file is truncated" : "the PNM file is damaged");
        long v = 0;
        while (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            // Checked at each digit, so v cannot overflow however long the number is.
            if (v > 100000000) fail("the PNM header is damaged");
            c = next();
        }
        // The character after the number is used up. In the binary kinds it is the single
        // separator before the first sample byte.
        lastChar = c;
        return v;
    }
    int lastChar = 0;

    PnmDecoder(FilePtr source, const ImageLimits& limits) : file(std::move(source)) {
        format = ImageFormat::Pnm;
        const int p = next(), kind = next();
        if (p != 'P') fail("not a PNM file");
        switch (kind) {
        case '2': text = true; [[fallthrough]];
        case '5': model = Model::Grey; break;
        case '3': text = true; [[fallthrough]];
        case '6': model = Model::Rgb; break;
        // P1, P4 and P7 pass detectFormat and are refused here, with their type named.
        default: fail("PNM files of type P" + std::string(1, static_cast<char>(kind)) + " are not supported");
        }
        // Declarators are evaluated from left to right, unlike function arguments, so the width is
        // read first.
        const long w = headerNumber(), h = headerNumber();
        maxValue = static_cast<int>(headerNumber());
        if (maxValue < 1 || maxValue > 65535) fail("the PNM file has an invalid maximum value");
        // Text files need no such check, since headerNumber looks for the next number by itself.
        if (!text && lastChar != ' ' && lastChar != '\t' && lastChar != '\n' && lastChar != '\r')
            fail("the PNM header is damaged");
        checkSize(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h), limits);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        channels = colourChannels(model);
        // Above 255 the format stores two bytes per sample, which also doubles the buffer below.
        wide = maxValue > 255;
        bits = 8;  // samples are scaled to 8 bits here
        buffer.resize(static_cast<std::size_t>(width) * channels * (wide ? 2 : 1));
    }

    // Maps 0..maxValue to 0..255, rounded to the nearest: with maximum 15, sample 7 gives (1785 +
    // 7) / 15 = 119.
    std::uint8_t scaled(unsigned v) const {
        if (v > static_cast<unsigned>(maxValue)) fail("the PNM file has a sample above its maximum value");
        return static_cast<std::uint8_t>((v * 255u + maxValue / 2) / maxValue);
    }

    void readRow(std::uint8_t* raw) override {
        const std::size_t n = static_cast<std::size_t>(width) * channels;
        if (text) {
            for (std::size_t i = 0; i < n; ++i) {
                const long v = headerNumber();
                // The clamp hides no bad sample: 65536 is above the largest maximum allowed, so
                // scaled() still refuses it.
                raw[i] = scaled(static_cast<unsigned>(std::min(v, 65536L)));
            }
            return;
        }
        // Needs no scaling, so the bytes go straight into the caller's row.
        if (!wide && maxValue == 255) {
            if (std::fread(raw, 1, n, file.get()) != n) fail("the PNM file is truncated");
            return;
        }
        if (std::fread(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) fail("the PNM file is truncated");
        for (std::size_t i = 0; i < n; ++i) {
            // High byte first: the bytes 1 and 2 give 258.
            const unsigned v = wide ? (unsigned{buffer[2 * i]} << 8) | buffer[2 * i + 1] : buffer[i];
            raw[i] = scaled(v);
        }
    }
};

// Each test first makes sure that enough bytes were read, so a very short file falls through to
// the last message.
ImageFormat detectFormat(const unsigned char* head, std::size_t n) {
    if (n == 0) fail("the file is empty");
    if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::Jpeg;
    // II announces little-endian and MM big-endian numbers; 42 is classic TIFF and 43 BigTIFF.
    if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
        return ImageFormat::Tiff;
    if (n >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7') return ImageFormat::Pnm;
    fail("not a PNG, JPEG, TIFF or PPM/PGM picture");
}

ImageFormat detectFormat(const std::filesystem::path& path) {
    const Opened o = openPicture(path);
    return detectFormat(o.head, o.headLength);
}

// Rounds v / 257 to the nearest number: 128 gives 0, 129 gives 1 and 65535 gives 255.
std::uint8_t reduce16(std::uint16_t v) { return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); }

}  // namespace

// An embedded profile's conversion to sRGB.
struct ImageReader::ColourTransform {
    // Null means that convertPixels takes the samples as they are.
    cmsHTRANSFORM transform = nullptr;
    ~ColourTransform() {
        if (transform) cmsDeleteTransform(transform);
    }
};

namespace {

// A transform from the embedded profile to sRGB, or none when the profile is missing,
// unreadable or does not describe the picture's colour space (then the samples are
// taken as sRGB, as a viewer would).
cmsHTRANSFORM makeTransform(const Decoder& d) {
    // Lab pictures are delivered as Lab, so a profile is not applied to them.
    if (d.icc.empty() || d.model == Model::CieLab || d.model == Model::IccLab) return nullptr;
    cmsHPROFILE source = cmsOpenProfileFromMem(d.icc.data(), static_cast<cmsUInt32Number>(d.icc.size()));
    if (!source) return nullptr;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source);
    // Stays 0 unless the profile's colour space fits the model. The types are 8-bit without extra
    // channels, because convertPixels reduces and packs the samples first.
    cmsUInt32Number inputType = 0;
    if (d.model == Model::Grey && space == cmsSigGrayData) inputType = TYPE_GRAY_8;
    if (d.model == Model::Rgb && space == cmsSigRgbData) inputType = TYPE_RGB_8;
    if (d.model == Model::Cmyk && space == cmsSigCmykData) inputType = d.invertedCmyk ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
    cmsHTRANSFORM t = nullptr;
    if (inputType != 0) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        // The finished transform does not need the profiles, so both are closed at once. If it
        // cannot be made, null has the effect of a missing profile.
        t = cmsCreateTransform(source, inputType, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(source);
    return t;
}

}  // namespace

// Each step rests on the one before: the decoder's description, the memory and layout checks, the
// transform, and last info_ and the row buffer.
ImageReader::ImageReader(const std::filesystem::path& path, const ImageLimits& limits) : path_(path) {
    try {
        Opened o = openPicture(path);
        switch (detectFormat(o.head, o.headLength)) {
        case ImageFormat::Png: decoder_ = std::make_unique<PngDecoder>(std::move(o.file), limits); break;
        case ImageFormat::Jpeg: decoder_ = std::make_unique<JpegDecoder>(std::move(o.file), limits); break;
        case ImageFormat::Tiff: decoder_ = std::make_unique<TiffDecoder>(std::move(o.file), o.seekable, path, limits); break;
        case ImageFormat::Pnm: decoder_ = std::make_unique<PnmDecoder>(std::move(o.file), limits); break;
        }
        const Decoder& d = *decoder_;
        // An interlaced picture is held whole, at three bytes a pixel, until its last pass.
        std::uint64_t need = d.rawRowBytes() * 2;
        // For example, 4000 x 3000 pixels add 36000000 bytes.
        if (d.interlaced) need += std::uint64_t{3} * static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height);
        checkMemory(need, limits);
        // convertPixels finds alpha right after the colour samples, so alpha needs one sample more
        // than the colours.
        if (d.channels < colourChannels(d.model) || (d.alpha && d.channels <= colourChannels(d.model)))
            fail("unexpected sample layout");
        transform_ = std::make_unique<ColourTransform>();
        transform_->transform = makeTransform(d);
        // The fallbacks in convertPixels copy one or three samples per pixel and have no way to
        // turn four inks into RGB.
        if (d.model == Model::Cmyk && !transform_->transform)
            fail("CMYK pictures without an embedded ICC profile are not supported");
        info_.width = d.width;
        info_.height = d.height;
        info_.format = d.format;
        info_.lab = d.model == Model::CieLab || d.model == Model::IccLab;
        info_.colourManaged = transform_->transform != nullptr;
        info_.dpiX = d.dpiX;
        info_.dpiY = d.dpiY;
        // Reused for each row; convertPixels works in place in it.
        raw_.resize(d.rawRowBytes() + 8);
    } catch (const ImageError& e) {
        // Decoder messages leave out the path; it is added here and in readRow.
        throw ImageError(path.string() + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw ImageError(path.string() + ": out of memory");
    }
}

// Defined where Decoder and ColourTransform are complete, which unique_ptr needs to delete them.
ImageReader::~ImageReader() = default;

// Misuse by the caller throws std::logic_error, trouble with the file ImageError.
void ImageReader::readRow(std::span<std::uint8_t> out) {
    if (nextRow_ >= info_.height) throw std::logic_error("ImageReader: no rows left");
    if (out.size() < static_cast<std::size_t>(info_.width) * 3) throw std::logic_error("ImageReader: row buffer too short");
    Decoder& d = *decoder_;
    const std::size_t rowBytes = static_cast<std::size_t>(info_.width) * 3;
    try {
        if (d.interlaced) {
            // A row is complete only after its later passes, so the first request decodes the
            // whole picture.
            if (frame_.empty()) readFrame();
            std::vector<std::uint8_t>& row = frame_[static_cast<std::size_t>(nextRow_)];
            if (row.empty()) std::memset(out.data(), 255, rowBytes);  // no pass reached it
            else std::memcpy(out.data(), row.data(), rowBytes);
            // The swap gives the memory back, where clear() would keep it.
            std::vector<std::uint8_t>().swap(row);  // a row handed out is not needed again
        } else {
            d.readRow(raw_.data());
            convertPixels(raw_.data(), static_cast<std::size_t>(d.width), out.data());
        }
    } catch (const ImageError& e) {
        throw ImageError(path_.string() + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw ImageError(path_.string() + ": out of memory");
    }
    // Reached only on success, so a row that failed is not counted.
    ++nextRow_;
}

// Each pass row is converted as it comes and its pixels put in their rows; a row takes
// memory only once a pass reaches it, so a file that ends early costs what it held.
void ImageReader::readFrame() {
    Decoder& d = *decoder_;
    frame_.resize(static_cast<std::size_t>(d.height));
    converted_.resize(static_cast<std::size_t>(d.width) * 3);
    // A lambda without captures converts to the plain function pointer PassSink; the reader itself
    // travels as context.
    d.readPasses(
        [](void* context, int y, int x0, int dx, std::uint8_t* raw, int pixels) {
            auto* self = static_cast<ImageReader*>(context);
            self->convertPixels(raw, static_cast<std::size_t>(pixels), self->converted_.data());
            std::vector<std::uint8_t>& row = self->frame_[static_cast<std::size_t>(y)];
            if (row.empty()) row.resize(static_cast<std::size_t>(self->info_.width) * 3);
            const std::uint8_t* from = self->converted_.data();
            // Pixel i of the pass row belongs in column x0 + i * dx: with x0 4 and dx 8, columns
            // 4, 12, 20.
            for (int i = 0; i < pixels; ++i, from += 3)
                std::memcpy(row.data() + static_cast<std::size_t>(x0 + i * dx) * 3, from, 3);
        },
        this);
}

// Overwrites raw and writes pixels * 3 bytes to out. pixels may be less than the width, as in a
// pass row.
void ImageReader::convertPixels(std::uint8_t* raw, std::size_t pixels, std::uint8_t* out) const {
    const Decoder& d = *decoder_;
    // 1. Eight bits per sample, in place; CIELab's signed a*, b* get the +128 offset.
    const std::size_t n = pixels * static_cast<std::size_t>(d.channels);
    std::uint8_t* s = raw;
    // Sample i is read from bytes 2i and 2i + 1 and written to byte i, so no write reaches a
    // sample still to be read.
    if (d.bits == 16) {
        const auto* w16 = reinterpret_cast<const std::uint16_t*>(raw);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = i % d.channels;
            if (d.model == Model::CieLab && (c == 1 || c == 2)) {
                const long a = static_cast<std::int16_t>(w16[i]);
                // Division cuts toward zero, so the half is added away from zero: -300 gives -428
                // / 256 = -1, stored as 127.
                const long v = (a >= 0 ? a + 128 : a - 128) / 256 + 128;  // a* = a / 256, rounded
                // The top end needs the clamp: 32767 rounds to 128, and the offset makes that 256.
                s[i] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
            } else {
                s[i] = reduce16(w16[i]);
            }
        }
    } else if (d.model == Model::CieLab) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t c = i % d.channels;
            // Flipping the top bit adds 128 to a signed byte: 0 becomes 128 and -1 becomes 127.
            if (c == 1 || c == 2) s[i] = static_cast<std::uint8_t>(s[i] ^ 0x80);
        }
    }

    // 2. Colour samples packed, alpha composited onto white paper.
    const int cc = colourChannels(d.model);
    // White in the picture's own model, because compositing comes before the colour conversion.
    std::uint8_t paper[4] = {255, 255, 255, 255};
    // No ink is white. Inverted CMYK comes only from JPEG, which delivers no alpha, so it needs no
    // paper of its own.
    if (d.model == Model::Cmyk) std::memset(paper, 0, sizeof paper);
    // L* stays at 255, the lightest, while 128 is the zero of a* and b*.
    if (info_.lab) paper[1] = paper[2] = 128;
    for (std::size_t x = d.channels == cc ? pixels : 0; x < pixels; ++x) {  // nothing to do without extra samples
        // The packed pixel never starts after the unpacked one, so going forward keeps the samples
        // still to be read.
        std::uint8_t* px = s + x * d.channels;
        std::uint8_t* dst = s + x * cc;
        // Extra samples that are not alpha leave the pixel opaque and are dropped.
        const unsigned a = d.alpha ? px[cc] : 255;
        for (int c = 0; c < cc; ++c) {
            unsigned v = px[c];
            if (a != 255) {
                // Plain alpha: 100 at alpha 128 on 255 gives (12800 + 32385 + 127) / 255 = 177.
                // For premultiplied samples, min() keeps a colour larger than its alpha allows
                // within a byte.
                v = d.premultiplied ? std::min(255u, v + (paper[c] * (255 - a) + 127) / 255)
                                    : (v * a + paper[c] * (255 - a) + 127) / 255;
            }
            dst[c] = static_cast<std::uint8_t>(v);
        }
    }

    // 3. sRGB (or L*a*b* bytes).
    if (transform_->transform) {
        // s is now packed, 8 bits per sample, as the input type chosen in makeTransform demands.
        cmsDoTransform(transform_->transform, s, out, static_cast<cmsUInt32Number>(pixels));
    } else if (cc == 1) {
        for (std::size_t x = 0; x < pixels; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = s[x];
    } else {
        // cc is 3 here, since the constructor refuses CMYK without a transform.
        std::memcpy(out, s, pixels * 3);
    }
}

// Looks at the installed setting on each call; the default is 2^30 bytes.
std::uint64_t maxImageBytes() {
    constexpr std::uint64_t kDefault = std::uint64_t{1} << 30;
    const std::string& value = environment().maxImageBytes;
    if (value.empty()) return kDefault;
    const char* text = value.c_str();
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it beforehand.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // A unit as in "512M" stops end short of the terminator. A minus sign is refused because
    // strtoull would wrap "-1" to the largest value.
    if (errno != 0 || *end != '\0' || v == 0 || text[0] == '-')
        throw ImageError(std::string("QUENDRA_MAX_IMAGE_BYTES is not a number of bytes: \"") + text + "\"");
    return v;
}

// Starts out white. A side of 0 is allowed and gives no samples.
Image::Image(int w, int h) {
    if (w < 0 || h < 0) throw std::invalid_argument("Image: negative size");
    width = w;
    height = h;
    samples.assign(static_cast<std::size_t>(w) * h * 3, 255);
}

Image readImage(const std::filesystem::path& path, const ImageLimits& limits) {
    ImageReader reader(path, limits);
    const ImageInfo& info = reader.info();
    const std::size_t rowBytes = static_cast<std::size_t>(info.width) * 3;
    try {
        // The reader has checked only what it holds itself; the whole picture is added here.
        checkMemory(std::uint64_t{rowBytes} * static_cast<std::uint64_t>(info.height), limits);
    } catch (const ImageError& e) {
        throw ImageError(path.string() + ": " + e.what());
    }
    Image image;
    image.width = info.width;
    image.lab = info.lab;
    image.dpiX = info.dpiX;
    image.dpiY = info.dpiY;
    try {
        // Reserved, not filled: memory is taken as rows arrive, so a file that ends
        // early costs what it held, not what its header claimed.
        image.samples.reserve(rowBytes * static_cast<std::size_t>(info.height));
        for (int y = 0; y < info.height; ++y) {
            // Stays within the reserved capacity, so the rows already read are not moved.
            image.samples.resize(image.samples.size() + rowBytes);
            reader.readRow({image.samples.data() + image.samples.size() - rowBytes, rowBytes});
        }
    } catch (const std::bad_alloc&) {
        throw ImageError(path.string() + ": out of memory");
    }
    // Set last, once the samples for all rows are there.
    image.height = info.height;
    return image;
}

Bitmap loadBitmap(const std::filesystem::path& path, int bitsPerPixel, const ImageLimits& limits) {
    ImageReader reader(path, limits);
    const ImageInfo& info = reader.info();
    try {
        // Asked before the Bitmap takes its memory.
        checkMemory(std::uint64_t{static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(bitsPerPixel / 8)} *
                        static_cast<std::uint64_t>(info.height),
                    limits);
    } catch (const ImageError& e) {
        throw ImageError(path.string() + ": " + e.what());
    }
    Bitmap bmp(info.width, info.height, bitsPerPixel);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(info.width) * 3);
    const int bpp = bmp.bytesPerPixel();
    for (int y = 0; y < info.height; ++y) {
        reader.readRow(row);
        std::uint8_t* d = bmp.scanLine(y);
        for (int x = 0; x < info.width; ++x, d += bpp) {
            // Bitmap pixels run blue, green, red, the reverse of the reader's order. With more
            // than three bytes per pixel the rest stays as Bitmap made it.
            d[0] = row[3 * x + 2];
            d[1] = row[3 * x + 1];
            d[2] = row[3 * x];
        }
    }
    return bmp;
}

// Lets the first bytes decide, not the file name, and loads with the default limits.
Bitmap loadPng(const std::filesystem::path& path, int bitsPerPixel) {
    try {
        if (detectFormat(path) != ImageFormat::Png) fail("not a PNG file");
    } catch (const ImageError& e) {
        throw ImageError(path.string() + ": " + e.what());
    }
    return loadBitmap(path, bitsPerPixel);
}

// Only reorders the samples; image.lab is not looked at and no colour is converted.
Bitmap toBitmap(const Image& image, int bitsPerPixel) {
    Bitmap bmp(image.width, image.height, bitsPerPixel);
    const int bpp = bmp.bytesPerPixel();
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* s = image.row(y);
        std::uint8_t* d = bmp.scanLine(y);
        for (int x = 0; x < image.width; ++x, s += 3, d += bpp) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
    return bmp;
}

// Drops what a pixel holds beyond three bytes; resolution and lab keep the defaults of a new
// Image.
Image toImage(const Bitmap& bitmap) {
    Image image(bitmap.width(), bitmap.height());
    const int bpp = bitmap.bytesPerPixel();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* s = bitmap.scanLine(y);
        std::uint8_t* d = image.row(y);
        for (int x = 0; x < bitmap.width(); ++x, s += bpp, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
    return image;
}

namespace {

// Encodes into memory, so writePng touches the file only when the whole PNG is ready.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> bytes;
    char message[200] = "";

    static void onError(png_structp p, png_const_charp msg) {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(p));
        std::snprintf(self->message, sizeof self->message, "%s", msg);
        png_longjmp(p, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}
    static void onWrite(png_structp p, png_bytep data, png_size_t length) {
        auto* self = static_cast<PngWriter*>(png_get_io_ptr(p));
        self->bytes.insert(self->bytes.end(), data, data + length);
    }
    // Needed although empty: given null, libpng would use its own flush, which takes the I/O
    // pointer for a FILE.
    static void onFlush(png_structp) {}

    // Accepts null handles, as after a failed creation in writePng.
    ~PngWriter() { png_destroy_write_struct(&png, &info); }

    // One setjmp covers all the calls below; no local here has a destructor that a jump could
    // skip.
    bool encode(const Image& image) {
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, this, onWrite, onFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Whole dots per metre, rounded: 300 dpi gives 11811.02 and is stored as 11811. An unknown
        // resolution is left out.
        if (image.dpiX > 0 && image.dpiY > 0)
            png_set_pHYs(png, info, static_cast<png_uint_32>(image.dpiX / 0.0254 + 0.5),
                         static_cast<png_uint_32>(image.dpiY / 0.0254 + 0.5), PNG_RESOLUTION_METER);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.row(y)));
        png_write_end(png, info);
        return true;
    }
};

}  // namespace

void writePng(const Image& image, const std::filesystem::path& path) {
    // encode reads height rows of width * 3 bytes, so fewer samples would be read past their end.
    if (image.empty() || image.samples.size() != static_cast<std::size_t>(image.width) * image.height * 3)
        throw ImageError(path.string() + ": cannot write an empty or inconsistent picture");
    PngWriter w;
    // libpng keeps the address of w for onError, so w must stay where it is until it is destroyed.
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, PngWriter::onError, PngWriter::onWarning);
    if (w.png) w.info = png_create_info_struct(w.png);
    if (!w.png || !w.info) throw ImageError(path.string() + ": out of memory");
    if (!w.encode(image)) throw ImageError(path.string() + ": cannot encode the PNG (" + w.message + ")");
    try {
        writeFileAtomically(path, w.bytes);
    } catch (const FileError& e) {
        // Turned into ImageError, so callers need not know FileError.
        throw ImageError(path.string() + ": " + e.what());
    }
}

}  // namespace quendra::platform
