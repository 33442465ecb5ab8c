// pwg_from_image PICTURE OUT.pwg [--ppm OUT.ppm] [--jpeg OUT.jpg] [--dpi N] [--gray] [--size WxH]
// The picture as one page of 8-bit sRGB (or sGray) PWG raster at N dpi (300), one
// picture pixel a raster pixel; --size tiles it over a page of W x H pixels. --ppm
// writes the same pixels as a picture for quendra print, --jpeg the picture as a JPEG.
#include <cups/raster.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/image_io.h"

// Compresses row by row at quality 90. Returns false when the file cannot be opened or closed; a
// fatal error inside libjpeg ends the process, as its standard error handler does.
static bool writeJpeg(const quendra::platform::Image& picture, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(picture.width);
    c.image_height = static_cast<JDIMENSION>(picture.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and the quality
    // afterwards because this call would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < picture.height; ++y) {
        // libjpeg's row type is not const, but compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(y));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffered data may be written only at the close, so a full disk can first show here.
    return std::fclose(f) == 0;
}

// Returns 2 for bad arguments and 1 when an output cannot be opened.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PICTURE OUT.pwg [--ppm OUT.ppm] [--dpi N] [--gray] [--size WxH]\n", argv[0]);
        return 2;
    }
    std::string ppm, jpeg;
    int dpi = 300, width = 0, height = 0;
    bool gray = false;
    // Options start after the two fixed arguments. One that lacks its value fails the i + 1 < argc
    // test and ends in the bad argument branch.
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ppm" && i + 1 < argc) ppm = argv[++i];
        else if (a == "--jpeg" && i + 1 < argc) jpeg = argv[++i];
        else if (a == "--dpi" && i + 1 < argc) dpi = std::atoi(argv[++i]);
        else if (a == "--gray") gray = true;
        else if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &width, &height) == 2) {
        } else {
            std::fprintf(stderr, "%s: bad argument %s\n", argv[0], a.c_str());
            return 2;
        }
    }
    const quendra::platform::Image picture = quendra::platform::readImage(argv[1]);
    // Without --size both are still 0, and the page takes the picture's own size.
    if (width <= 0) width = picture.width, height = picture.height;
    if (!jpeg.empty() && !writeJpeg(picture, jpeg.c_str())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], jpeg.c_str());
        return 1;
    }

    cups_file_t* file = cupsFileOpen(argv[2], "w");
    cups_raster_t* ras = file ? cupsRasterOpenIO(reinterpret_cast<cups_raster_iocb_t>(cupsFileWrite), file,
                                                 CUPS_RASTER_WRITE_PWG)
                              : nullptr;
    if (!ras) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    cups_page_header2_t h;
    // The size is given in hundredths of a millimetre, 2540 to the inch: 3000 pixels at 300 dpi
    // are 25400, or 254 mm.
    pwg_media_t* media = pwgMediaForSize(static_cast<int>(width * 2540.0 / dpi), static_cast<int>(height * 2540.0 / dpi));
    cupsRasterInitPWGHeader(&h, media, gray ? "sgray_8" : "srgb_8", dpi, dpi, "one-sided", nullptr);
    // The header was filled from the media size, which may be a standard size near the one asked
    // for, so the exact pixel counts replace its figures.
    h.cupsWidth = static_cast<unsigned>(width);
    h.cupsHeight = static_cast<unsigned>(height);
    h.cupsBytesPerLine = h.cupsWidth * (gray ? 1 : 3);
    // In points, 72 to the inch: 3000 pixels at 300 dpi give 720.
    h.PageSize[0] = static_cast<unsigned>(width * 72 / dpi);
    h.PageSize[1] = static_cast<unsigned>(height * 72 / dpi);
    h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
    cupsRasterWriteHeader2(ras, &h);

    std::FILE* out = ppm.empty() ? nullptr : std::fopen(ppm.c_str(), "wb");
    if (out) std::fprintf(out, "%s\n%d %d\n255\n", gray ? "P5" : "P6", width, height);
    std::vector<unsigned char> line(h.cupsBytesPerLine);
    for (int y = 0; y < height; ++y) {
        // The remainders repeat the picture in both directions: with a picture 100 pixels wide,
        // page column 230 shows column 30.
        const std::uint8_t* row = picture.row(y % picture.height);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 3 * (x % picture.width);
            // The weights add up to 256, so the shift by 8 divides by their sum and white stays
            // 255.
            if (gray) line[static_cast<std::size_t>(x)] = static_cast<unsigned char>((p[0] * 54 + p[1] * 183 + p[2] * 19) >> 8);
            else std::memcpy(&line[3 * static_cast<std::size_t>(x)], p, 3);
        }
        // Raster and PPM get the same line buffer, so their pixels are identical.
        cupsRasterWritePixels(ras, line.data(), h.cupsBytesPerLine);
        if (out) std::fwrite(line.data(), 1, line.size(), out);
    }
    // The raster stream writes through the file, so it is closed first.
    cupsRasterClose(ras);
    cupsFileClose(file);
    if (out && std::fclose(out) != 0) return 1;
    return 0;
}
