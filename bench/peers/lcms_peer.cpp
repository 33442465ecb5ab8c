// The LittleCMS side of bench/compare.sh: what a colour-managed program does for the
// steps quendra's table build and proof do, timed inside the process (start-up and
// reading the input left out), so that the script can set them beside ours.
//
//   lcms_peer table CMYK.icc            an sRGB -> CMYK transform made and applied to 65^3 colours
//   lcms_peer proof CMYK.icc IN.ppm OUT.png
//                                       an sRGB -> sRGB proofing transform through the CMYK
//                                       profile applied to a picture, written as a PNG
// Prints the milliseconds of the timed part.
#include <lcms2.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Converts to a double count of milliseconds, so fractions survive: 1,500 microseconds gives 1.5.
// The steady clock is not moved by changes to the system time.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Turns LittleCMS's null result into an exception that main reports. The caller owns the handle
// and closes it with cmsCloseProfile.
cmsHPROFILE openProfile(const char* path) {
    cmsHPROFILE p = cmsOpenProfileFromFile(path, "r");
    if (!p) throw std::runtime_error(std::string("cannot open the profile ") + path);
    return p;
}

int table(const char* cmykPath) {
    // The clock starts before the profiles are opened, so loading the CMYK profile and building
    // the transform count towards the result.
    const auto start = Clock::now();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = openProfile(cmykPath);
    cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0);
    if (!t) throw std::runtime_error("cannot make the transform");
    constexpr int kGrid = 65;
    std::vector<std::uint8_t> in(kGrid * kGrid * kGrid * 3), out(kGrid * kGrid * kGrid * 4);
    std::size_t i = 0;
    for (int r = 0; r < kGrid; ++r)
        for (int g = 0; g < kGrid; ++g)
            for (int b = 0; b < kGrid; ++b) {
                // Spreads 65 grid steps over 0 to 255 with integer division: step 0 gives 0, step
                // 32 gives 127 and step 64 gives exactly 255. Blue varies fastest.
                in[i++] = static_cast<std::uint8_t>(r * 255 / 64);
                in[i++] = static_cast<std::uint8_t>(g * 255 / 64);
                in[i++] = static_cast<std::uint8_t>(b * 255 / 64);
            }
    // The last argument counts pixels, not bytes: 274,625 colours, read as 3 bytes and written as
    // 4 bytes each.
    cmsDoTransform(t, in.data(), out.data(), kGrid * kGrid * kGrid);
    cmsDeleteTransform(t);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
    std::printf("%.1f\n", millisecondsSince(start));
    return 0;
}

// A binary PPM (P6, maxval 255) as rows of RGB bytes.
std::vector<std::uint8_t> readPpm(const char* path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Takes exactly one byte, the whitespace that ends the header. Skipping all whitespace here
    // would also swallow first pixels whose values happen to be 10 or 32.
    in.get();
    // A header with a comment line also ends up here, because the number extraction fails on the
    // #.
    if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
        throw std::runtime_error(std::string("not an 8-bit binary PPM: ") + path);
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // A short read sets the fail state. Bytes after the last pixel are ignored.
    if (!in) throw std::runtime_error(std::string("the picture is cut short: ") + path);
    return pixels;
}

int proof(const char* cmykPath, const char* inPath, const char* outPath) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> pixels = readPpm(inPath, width, height);
    // Started after readPpm, so reading the picture is not timed, while opening the profile, the
    // transform and the PNG output are.
    const auto start = Clock::now();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = openProfile(cmykPath);
    // The first intent is the one for the sRGB output, the second the one for the simulated CMYK
    // print. Without the soft-proofing flag LittleCMS would leave the CMYK profile out and make a
    // plain sRGB to sRGB transform.
    cmsHTRANSFORM t = cmsCreateProofingTransform(srgb, TYPE_RGB_8, srgb, TYPE_RGB_8, cmyk, INTENT_PERCEPTUAL,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING);
    if (!t) throw std::runtime_error("cannot make the proofing transform");

    FILE* file = std::fopen(outPath, "wb");
    if (!file) throw std::runtime_error(std::string("cannot write ") + outPath);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so it is set before the calls that
    // write.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("the PNG could not be written");
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; y < height; ++y) {
        // One row buffer serves the whole picture: each row is converted into it and handed to
        // libpng before the next overwrites it. Rows have no padding, so 100 pixels take 300
        // bytes.
        cmsDoTransform(t, pixels.data() + static_cast<std::size_t>(y) * stride, row.data(),
                       static_cast<cmsUInt32Number>(width));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered output, which therefore falls within the timed part.
    std::fclose(file);
    cmsDeleteTransform(t);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
    std::printf("%.1f\n", millisecondsSince(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Only the timing goes to standard output; usage and errors go to standard error. The exit
        // status is 0 for success, 1 for an exception and 2 for wrong arguments.
        if (argc == 3 && std::strcmp(argv[1], "table") == 0) return table(argv[2]);
        if (argc == 5 && std::strcmp(argv[1], "proof") == 0) return proof(argv[2], argv[3], argv[4]);
        std::fprintf(stderr, "usage: lcms_peer table CMYK.icc | proof CMYK.icc IN.ppm OUT.png\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lcms_peer: %s\n", e.what());
        return 1;
    }
}
