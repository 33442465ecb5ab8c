#include "platform/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "support/test_support.h"

namespace quendra::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int W = 23, H = 13;  // odd sizes: rows need padding in bitmaps and tiles

// The reference picture, R, G, B per pixel.
std::uint8_t sample(int x, int y, int c) {
    switch (c) {
    case 0: return static_cast<std::uint8_t>(x * 11);
    case 1: return static_cast<std::uint8_t>(y * 19 + 3);
    default: return static_cast<std::uint8_t>((x * y * 7 + 40) & 255);
    }
}

Image reference(bool grey = false) {
    Image img(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) img.row(y)[3 * x + c] = sample(x, y, grey ? 0 : c);
    return img;
}

// Alpha of the reference picture with transparency: opaque, clear or half.
std::uint8_t alphaAt(int x, int y) { return (x + y) % 3 == 0 ? 255 : (x + y) % 3 == 1 ? 0 : 128; }

Image composited(const Image& img) {
    Image out = img;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned a = alphaAt(x, y), v = img.row(y)[3 * x + c];
                out.row(y)[3 * x + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
            }
    return out;
}

// ------------------------------------------------------------------ writers
// Samples per pixel: grey (1), grey + alpha (2), RGB (3), RGBA (4).

struct Layout {
    int channels = 3;
    int bits = 8;
};

std::vector<std::uint16_t> samplesFor(const Layout& l) {
    std::vector<std::uint16_t> s;
    const bool grey = l.channels <= 2, alpha = l.channels % 2 == 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            for (int c = 0; c < (grey ? 1 : 3); ++c) s.push_back(sample(x, y, c));
            if (alpha) s.push_back(alphaAt(x, y));
        }
    if (l.bits == 16)
        for (auto& v : s) v = static_cast<std::uint16_t>(v * 257);
    return s;
}

std::vector<std::uint8_t> linearProfile(bool grey) {
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE p;
    if (grey) {
        p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    } else {
        // Red and green primaries swapped, linear tone: (255, 0, 0) is sRGB's green.
        const cmsCIExyYTRIPLE primaries = {{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curves[3] = {linear, linear, linear};
        p = cmsCreateRGBProfile(&d65, &primaries, curves);
    }
    cmsFreeToneCurve(linear);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<std::uint8_t> out(n);
    cmsSaveProfileToMem(p, out.data(), &n);
    cmsCloseProfile(p);
    return out;
}

struct PngOptions {
    Layout layout;
    bool interlaced = false;
    bool palette = false;
    std::vector<std::uint8_t> icc = {};
    double dpi = 0;
};

void writePngFile(const fs::path& path, const PngOptions& o, const std::vector<std::uint16_t>* custom = nullptr) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    const int type = o.palette ? PNG_COLOR_TYPE_PALETTE : types[o.layout.channels];
    png_set_IHDR(png, info, W, H, o.layout.bits, type, o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    if (o.palette) {
        for (int i = 0; i < 256; ++i)
            colours.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i / 2)});
        png_set_PLTE(png, info, colours.data(), 256);
    }
    if (!o.icc.empty()) png_set_iCCP(png, info, "test", 0, o.icc.data(), static_cast<png_uint_32>(o.icc.size()));
    if (o.dpi > 0) {
        const auto ppm = static_cast<png_uint_32>(o.dpi / 0.0254 + 0.5);
        png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    const std::vector<std::uint16_t> s = custom ? *custom : samplesFor(o.layout);
    const int perRow = W * (o.palette ? 1 : o.layout.channels);
    std::vector<png_byte> bytes;
    for (std::uint16_t v : s) {
        if (o.layout.bits == 16) bytes.push_back(static_cast<png_byte>(v >> 8));
        bytes.push_back(static_cast<png_byte>(v));
    }
    std::vector<png_bytep> rows;
    for (int y = 0; y < H; ++y) rows.push_back(bytes.data() + y * perRow * (o.layout.bits / 8));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

struct JpegOptions {
    bool grey = false;
    std::vector<std::uint8_t> icc = {};
    int dpi = 0;
};

void writeJpegFile(const fs::path& path, const JpegOptions& o, const Image& img, int quality = 100) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(img.width);
    cinfo.image_height = static_cast<JDIMENSION>(img.height);
    cinfo.input_components = o.grey ? 1 : 3;
    cinfo.in_color_space = o.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;  // no chroma subsampling
    if (o.dpi > 0) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = 1;
        cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(o.dpi);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!o.icc.empty()) jpeg_write_icc_profile(&cinfo, o.icc.data(), static_cast<unsigned>(o.icc.size()));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 3);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < (o.grey ? 1 : 3); ++c) row[x * (o.grey ? 1 : 3) + c] = img.row(y)[3 * x + c];
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

struct TiffOptions {
    int channels = 3;
    int bits = 8;
    int photometric = PHOTOMETRIC_RGB;
    bool separate = false;
    bool tiled = false;
    int compression = COMPRESSION_NONE;
    int extra = -1;                 // EXTRASAMPLE_* of the last sample, -1 for none
    double resolution = 0;          // per unit
    int unit = RESUNIT_INCH;
    int sampleFormat = SAMPLEFORMAT_UINT;
    std::vector<std::uint8_t> icc = {};
};

// Samples interleaved, channels per pixel; 16-bit values as they are.
void writeTiffFile(const fs::path& path, const TiffOptions& o, const std::vector<std::uint16_t>& s, int w = W, int h = H) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, o.channels);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, o.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, o.sampleFormat);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, o.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, o.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, o.compression);
    if (o.extra >= 0) {
        std::uint16_t kinds[1] = {static_cast<std::uint16_t>(o.extra)};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    if (o.resolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, o.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, o.resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, o.unit);
    }
    if (!o.icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(o.icc.size()), o.icc.data());
    const int bytes = o.bits / 8;
    auto put = [&](std::uint8_t* dst, std::uint16_t v) {
        if (bytes == 2)
            std::memcpy(dst, &v, 2);
        else
            *dst = static_cast<std::uint8_t>(v);
    };
    const int planes = o.separate ? o.channels : 1, per = o.separate ? 1 : o.channels;
    if (o.tiled) {
        const int tw = 16, th = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tw) * th * per * bytes);
        for (int p = 0; p < planes; ++p)
            for (int ty = 0; ty < h; ty += th)
                for (int tx = 0; tx < w; tx += tw) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(h, ty + th); ++y)
                        for (int x = tx; x < std::min(w, tx + tw); ++x)
                            for (int c = 0; c < per; ++c)
                                put(&tile[((y - ty) * tw + (x - tx)) * per * bytes + c * bytes],
                                    s[(static_cast<std::size_t>(y) * w + x) * o.channels + (o.separate ? p : c)]);
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<std::uint16_t>(p));
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(w) * per * bytes);
        for (int p = 0; p < planes; ++p)
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < per; ++c)
                        put(&line[(x * per + c) * bytes], s[(static_cast<std::size_t>(y) * w + x) * o.channels + (o.separate ? p : c)]);
                TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), static_cast<std::uint16_t>(p));
            }
    }
    TIFFClose(tif);
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string pnm(const char* magic, int channels, int maxValue, bool text) {
    std::string out = std::string(magic) + "\n# a comment\n" + std::to_string(W) + " " + std::to_string(H) + "\n" +
                      std::to_string(maxValue) + "\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sample(x, y, c) * maxValue / 255u;
                if (text)
                    out += std::to_string(v) + (x % 5 == 4 ? "\n" : " ");
                else if (maxValue > 255)
                    out += std::string{static_cast<char>(v >> 8), static_cast<char>(v & 255)};
                else
                    out += static_cast<char>(v);
            }
    return out;
}

void expectSamplesNear(const Image& got, const Image& want, int tolerance) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    int worst = 0;
    for (std::size_t i = 0; i < want.samples.size(); ++i)
        worst = std::max(worst, std::abs(int{got.samples[i]} - int{want.samples[i]}));
    EXPECT_LE(worst, tolerance);
}

// ------------------------------------------------------------------ tests

struct FormatCase {
    const char* name;
    std::function<void(const fs::path&)> write;
    std::function<Image()> expected;
    int tolerance;
    double dpi;
    ImageFormat format;
};

std::vector<FormatCase> formatCases() {
    auto rgb = [] { return reference(); };
    auto grey = [] { return reference(true); };
    return {
        {"png rgb 150 dpi", [](auto& p) { writePngFile(p, {.layout = {3, 8}, .dpi = 150}); }, rgb, 0, 150, ImageFormat::Png},
        {"png rgb 16-bit interlaced", [](auto& p) { writePngFile(p, {.layout = {3, 16}, .interlaced = true}); }, rgb, 0, 0, ImageFormat::Png},
        {"png grey", [](auto& p) { writePngFile(p, {.layout = {1, 8}}); }, grey, 0, 0, ImageFormat::Png},
        {"png grey + alpha 16-bit", [](auto& p) { writePngFile(p, {.layout = {2, 16}}); }, [] { return composited(reference(true)); }, 0, 0, ImageFormat::Png},
        {"png rgba", [](auto& p) { writePngFile(p, {.layout = {4, 8}}); }, [] { return composited(reference()); }, 0, 0, ImageFormat::Png},
        {"png palette",
         [](auto& p) {
             std::vector<std::uint16_t> idx;
             for (int y = 0; y < H; ++y)
                 for (int x = 0; x < W; ++x) idx.push_back(sample(x, y, 0));
             writePngFile(p, {.layout = {1, 8}, .palette = true}, &idx);
         },
         [] {
             Image img = reference();
             for (int y = 0; y < H; ++y)
                 for (int x = 0; x < W; ++x) {
                     const int i = sample(x, y, 0);
                     img.row(y)[3 * x + 1] = static_cast<std::uint8_t>(255 - i);
                     img.row(y)[3 * x + 2] = static_cast<std::uint8_t>(i / 2);
                 }
             return img;
         },
         0, 0, ImageFormat::Png},
        {"jpeg rgb 300 dpi", [](auto& p) { writeJpegFile(p, {.dpi = 300}, reference()); }, rgb, 6, 300, ImageFormat::Jpeg},
        {"jpeg grey", [](auto& p) { writeJpegFile(p, {.grey = true}, reference(true)); }, grey, 3, 0, ImageFormat::Jpeg},
        {"tiff rgb strips, 118.11 px/cm",
         [](auto& p) {
             TiffOptions o;
             o.resolution = 118.11;
             o.unit = RESUNIT_CENTIMETER;
             o.compression = COMPRESSION_LZW;
             writeTiffFile(p, o, samplesFor({3, 8}));
         },
         rgb, 0, 300, ImageFormat::Tiff},
        {"tiff rgb 16-bit tiled separate planes",
         [](auto& p) {
             TiffOptions o;
             o.bits = 16;
             o.tiled = o.separate = true;
             o.compression = COMPRESSION_ADOBE_DEFLATE;
             writeTiffFile(p, o, samplesFor({3, 16}));
         },
         rgb, 0, 0, ImageFormat::Tiff},
        {"tiff rgba tiled, 200 dpi",
         [](auto& p) {
             TiffOptions o;
             o.channels = 4;
             o.tiled = true;
             o.extra = EXTRASAMPLE_UNASSALPHA;
             o.resolution = 200;
             writeTiffFile(p, o, samplesFor({4, 8}));
         },
         [] { return composited(reference()); }, 0, 200, ImageFormat::Tiff},
        {"tiff grey min-is-white",
         [](auto& p) {
             TiffOptions o;
             o.channels = 1;
             o.photometric = PHOTOMETRIC_MINISWHITE;
             auto s = samplesFor({1, 8});
             for (auto& v : s) v = static_cast<std::uint16_t>(255 - v);
             writeTiffFile(p, o, s);
         },
         grey, 0, 0, ImageFormat::Tiff},
        {"ppm binary", [](auto& p) { writeText(p, pnm("P6", 3, 255, false)); }, rgb, 0, 0, ImageFormat::Pnm},
        {"ppm text", [](auto& p) { writeText(p, pnm("P3", 3, 255, true)); }, rgb, 0, 0, ImageFormat::Pnm},
        {"pgm binary 16-bit", [](auto& p) { writeText(p, pnm("P5", 1, 65535, false)); }, grey, 0, 0, ImageFormat::Pnm},
        {"pgm text, maximum 15", [](auto& p) { writeText(p, pnm("P2", 1, 15, true)); },
         [] {
             Image img = reference(true);
             for (auto& v : img.samples) v = static_cast<std::uint8_t>((v * 15 / 255 * 255 + 7) / 15);
             return img;
         },
         0, 0, ImageFormat::Pnm},
    };
}

TEST(ImageIo, ReadsEveryFormatAndLayout) {
    test::TempDir dir;
    for (const FormatCase& k : formatCases()) {
        SCOPED_TRACE(k.name);
        const fs::path p = dir / "picture";  // no extension: the contents decide
        k.write(p);
        const Image img = readImage(p);
        EXPECT_FALSE(img.lab);
        EXPECT_NEAR(img.dpiX, k.dpi, 0.02);
        EXPECT_NEAR(img.dpiY, k.dpi, 0.02);
        expectSamplesNear(img, k.expected(), k.tolerance);

        ImageReader reader(p);
        EXPECT_EQ(reader.info().format, k.format);
        EXPECT_FALSE(reader.info().colourManaged);
        std::vector<std::uint8_t> row(W * 3);
        for (int y = 0; y < H; ++y) reader.readRow(row);
        EXPECT_THROW(reader.readRow(row), std::logic_error);
    }
}

TEST(ImageIo, EmbeddedProfilesAreConvertedToSrgb) {
    test::TempDir dir;
    const std::vector<std::uint8_t> rgbProfile = linearProfile(false), greyProfile = linearProfile(true);
    // Red, then 50 % linear grey (sRGB 188), then white.
    Image img(3, 1);
    const std::uint8_t px[] = {255, 0, 0, 128, 128, 128, 255, 255, 255};
    std::copy(std::begin(px), std::end(px), img.samples.begin());
    std::vector<std::uint16_t> s(std::begin(px), std::end(px));

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        bool grey;
    };
    const Case cases[] = {
        {"png", [&](auto& p) {
             std::FILE* f = std::fopen(p.c_str(), "wb");
             png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
             png_infop info = png_create_info_struct(png);
             png_init_io(png, f);
             png_set_IHDR(png, info, 3, 1, 8, PNG_COLOR_TYPE_RGB, 0, 0, 0);
             png_set_iCCP(png, info, "swapped", 0, rgbProfile.data(), static_cast<png_uint_32>(rgbProfile.size()));
             png_write_info(png, info);
             png_write_row(png, img.samples.data());
             png_write_end(png, info);
             png_destroy_write_struct(&png, &info);
             std::fclose(f);
         }, false},
        {"png grey", [&](auto& p) {
             std::FILE* f = std::fopen(p.c_str(), "wb");
             png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
             png_infop info = png_create_info_struct(png);
             png_init_io(png, f);
             png_set_IHDR(png, info, 3, 1, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
             png_set_iCCP(png, info, "linear", 0, greyProfile.data(), static_cast<png_uint_32>(greyProfile.size()));
             png_write_info(png, info);
             const png_byte row[] = {0, 128, 255};
             png_write_row(png, row);
             png_write_end(png, info);
             png_destroy_write_struct(&png, &info);
             std::fclose(f);
         }, true},
        {"jpeg", [&](auto& p) { writeJpegFile(p, {.icc = rgbProfile}, img); }, false},
        {"tiff", [&](auto& p) {
             TiffOptions o;
             o.icc = rgbProfile;
             writeTiffFile(p, o, s, 3, 1);
         }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path p = dir / "tagged";
        k.write(p);
        EXPECT_TRUE(ImageReader(p).info().colourManaged);
        const Image got = readImage(p);
        const std::uint8_t* q = got.samples.data();
        if (k.grey) {
            EXPECT_EQ(q[0], 0);
        } else {
            EXPECT_LE(q[0], 3);  // the swapped profile's red is sRGB's green
            EXPECT_GE(q[1], 250);
            EXPECT_LE(q[2], 3);
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(q[3 + c], 188, 2) << c;
            EXPECT_GE(q[6 + c], 253) << c;
        }
    }
}

TEST(ImageIo, CieLabTiffGivesLabBytes) {
    test::TempDir dir;
    // White, L* 50 a* −20 b* 40, L* 0 a* 127 b* −128.
    struct Case {
        int bits;
        std::vector<std::uint16_t> samples;
    };
    auto s8 = [](int v) { return static_cast<std::uint16_t>(static_cast<std::uint8_t>(static_cast<std::int8_t>(v))); };
    auto s16 = [](int v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); };
    const Case cases[] = {
        {8, {255, 0, 0, 128, s8(-20), 40, 0, 127, s8(-128)}},
        {16, {65535, 0, 0, 32896, s16(-20 * 256), 40 * 256, 0, s16(32767), s16(-32768)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bits);
        TiffOptions o;
        o.photometric = PHOTOMETRIC_CIELAB;
        o.bits = k.bits;
        const fs::path p = dir / "lab.tif";
        writeTiffFile(p, o, k.samples, 3, 1);
        const Image img = readImage(p);
        EXPECT_TRUE(img.lab);
        EXPECT_EQ(img.samples, (Bytes{255, 128, 128, 128, 108, 168, 0, 255, 0}));
    }
}

TEST(ImageIo, DamagedFilesGiveAnErrorNamingTheFile) {
    test::TempDir dir;
    // A picture large enough that its data spans many blocks, strips and rows.
    Image big(64, 64);
    for (std::size_t i = 0; i < big.samples.size(); ++i) big.samples[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    std::vector<std::uint16_t> bigSamples(big.samples.begin(), big.samples.end());
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"png", [&](auto& p) { writePng(big, p); }},
        {"jpeg", [&](auto& p) { writeJpegFile(p, {}, big, 95); }},
        {"tiff", [&](auto& p) { writeTiffFile(p, {}, bigSamples, 64, 64); }},
        {"ppm", [&](auto& p) {
             std::string s = "P6 64 64 255\n";
             s.append(big.samples.begin(), big.samples.end());
             writeText(p, s);
         }},
    };
    for (const Case& k : cases) {
        const fs::path whole = dir / "whole", cut = dir / "cut-picture";
        k.write(whole);
        std::string bytes = test::readFileText(whole);
        ASSERT_NO_THROW(readImage(whole)) << k.name;
        for (std::size_t length : {std::size_t{12}, bytes.size() / 3, bytes.size() * 2 / 3}) {
            SCOPED_TRACE(std::string(k.name) + " cut to " + std::to_string(length));
            writeText(cut, bytes.substr(0, length));
            try {
                readImage(cut);
                ADD_FAILURE() << "no error";
            } catch (const ImageError& e) {
                EXPECT_NE(std::string(e.what()).find("cut-picture"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(ImageIo, PicturesAboveTheLimitAreRefusedBeforeDecoding) {
    test::TempDir dir;
    ImageLimits small;
    small.maxPixels = W * H - 1;
    for (const FormatCase& k : formatCases()) {
        SCOPED_TRACE(k.name);
        k.write(dir / "p");
        try {
            readImage(dir / "p", small);
            ADD_FAILURE() << "no error";
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
        }
    }
    // A header that claims 70000 × 70000 pixels is refused without reading further.
    writeText(dir / "huge.ppm", "P6 70000 70000 255\n");
    EXPECT_THROW(readImage(dir / "huge.ppm"), ImageError);
}

TEST(ImageIo, UnreadableAndUnsupportedFilesAreRefusedClearly) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [](auto&) {}, "cannot open"},
        {"empty", [](auto& p) { writeText(p, ""); }, "empty"},
        {"text", [](auto& p) { writeText(p, "hello, world\n"); }, "not a PNG, JPEG, TIFF or PPM/PGM"},
        {"pbm", [](auto& p) { writeText(p, "P4 8 1\n\x55"); }, "not supported"},
        {"pgm zero width", [](auto& p) { writeText(p, "P5 0 4 255\n"); }, "no pixels"},
        {"ppm sample above maximum", [](auto& p) { writeText(p, "P3 1 1 15\n1 2 16\n"); }, "above its maximum"},
        {"cmyk tiff", [](auto& p) {
             TiffOptions o;
             o.channels = 4;
             o.photometric = PHOTOMETRIC_SEPARATED;
             writeTiffFile(p, o, std::vector<std::uint16_t>(W * H * 4, 7));
         }, "CMYK"},
        {"float tiff", [](auto& p) {
             TiffOptions o;
             o.bits = 16;  // written as half floats
             o.sampleFormat = SAMPLEFORMAT_IEEEFP;
             writeTiffFile(p, o, samplesFor({3, 16}));
         }, "floating-point"},
        {"signed rgb tiff", [](auto& p) {
             TiffOptions o;
             o.sampleFormat = SAMPLEFORMAT_INT;
             writeTiffFile(p, o, samplesFor({3, 8}));
         }, "signed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path p = dir / (std::string("bad-") + k.name);
        k.write(p);
        try {
            readImage(p);
            ADD_FAILURE() << "no error";
        } catch (const ImageError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(p.string()), std::string::npos) << what;
            EXPECT_NE(what.find(k.reason), std::string::npos) << what;
        }
    }
}

TEST(ImageIo, BitmapsComeInDibByteOrder) {
    test::TempDir dir;
    writePngFile(dir / "a.png", {.layout = {3, 8}});
    writeJpegFile(dir / "a.jpg", {}, reference());
    for (int bits : {24, 32}) {
        const Bitmap bmp = loadPng(dir / "a.png", bits);
        ASSERT_EQ(bmp.bitsPerPixel(), bits);
        const std::uint8_t* p = bmp.scanLine(5) + 7 * bmp.bytesPerPixel();
        EXPECT_EQ(p[0], sample(7, 5, 2));
        EXPECT_EQ(p[1], sample(7, 5, 1));
        EXPECT_EQ(p[2], sample(7, 5, 0));
        EXPECT_EQ(toImage(bmp).samples, reference().samples);
    }
    EXPECT_THROW(loadPng(dir / "a.jpg"), ImageError);
    EXPECT_EQ(loadBitmap(dir / "a.jpg").width(), W);
}

TEST(ImageIo, WritePngKeepsResolutionAndReplacesAtomically) {
    test::TempDir dir;
    Image img = reference();
    img.dpiX = img.dpiY = 150;
    writePng(img, dir / "out.png");
    const Image back = readImage(dir / "out.png");
    EXPECT_EQ(back.samples, img.samples);
    EXPECT_NEAR(back.dpiX, 150, 0.02);  // pHYs holds whole pixels per metre
    EXPECT_THROW(writePng(Image{}, dir / "out.png"), ImageError);
    EXPECT_EQ(readImage(dir / "out.png").samples, img.samples);  // the failed write left the file alone
    EXPECT_THROW(writePng(img, dir / "no-such-folder" / "x.png"), ImageError);
}

}  // namespace
}  // namespace quendra::platform

namespace quendra::platform {
namespace {

// data/demo.png, made by tools/demo_image, is the sample picture of the documentation and the job tests.
TEST(ImageIo, ShippedDemoPictureIsAsDescribed) {
    const Image demo = readImage(test::sourceDir() / "data" / "demo.png");
    EXPECT_EQ(demo.width, 1200);
    EXPECT_EQ(demo.height, 800);
    EXPECT_NEAR(demo.dpiX, 150, 0.02);
    EXPECT_NEAR(demo.dpiY, 150, 0.02);
    std::vector<bool> seen(1 << 24);
    int colours = 0;
    for (std::size_t i = 0; i < demo.samples.size(); i += 3) {
        const std::size_t key = demo.samples[i] << 16 | demo.samples[i + 1] << 8 | demo.samples[i + 2];
        colours += !seen[key];
        seen[key] = true;
    }
    EXPECT_GT(colours, 20000);  // ramps, wheel and gradients, not a handful of flat patches
}

}  // namespace
}  // namespace quendra::platform
