// The profile manager's pictures: the gamut diagram (or NotFound.PrvBMP), the framed
// preview, the curves graph and the information picture; and the Windows bitmap reader
// that NotFound.PrvBMP goes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "colour/colour_engine.h"
#include "platform/bitmap.h"
#include "profiles/profile_info.h"
#include "profiles/profile_previews.h"
#include "separation/separation_tables.h"
#include "support/test_support.h"

namespace quendra::profiles {
namespace {

namespace fs = std::filesystem;

fs::path sampleDir() { return fs::path(QUENDRA_CLI_PATH).parent_path() / "Profiles"; }

platform::Rgb at(const platform::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + static_cast<std::size_t>(x) * b.bytesPerPixel();
    return {p[2], p[1], p[0]};
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A bottom-up Windows bitmap file of w x h pixels, 24 bits or 8 bits with a palette.
std::string windowsBitmap(int w, int h, int bits, platform::Rgb (*colour)(int x, int y)) {
    const std::size_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    const std::size_t stride = (static_cast<std::size_t>(w) * bits + 31) / 32 * 4;
    std::string b(54 + paletteBytes + stride * h, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(54 + paletteBytes));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(w));
    put32(b, 22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const platform::Rgb c = colour(x, y);
            char* row = b.data() + 54 + paletteBytes + (h - 1 - y) * stride;
            if (bits == 24) {
                row[x * 3] = static_cast<char>(c.b);
                row[x * 3 + 1] = static_cast<char>(c.g);
                row[x * 3 + 2] = static_cast<char>(c.r);
            } else {
                // Palette entry i is grey i.
                row[x] = static_cast<char>(c.r);
            }
        }
    for (std::size_t i = 0; i < paletteBytes / 4; ++i)
        for (int k = 0; k < 3; ++k) b[54 + i * 4 + k] = static_cast<char>(i);
    return b;
}

platform::Rgb redLeftWhiteRight(int x, int) { return x < 10 ? platform::Rgb{200, 0, 0} : platform::Rgb{255, 255, 255}; }
platform::Rgb grey40(int, int) { return {40, 40, 40}; }

class Previews : public ::testing::Test {
protected:
    test::TempDir dir;
    colour::ColourEngine engine;
    separation::SeparationState state;

    fs::path put(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    void expectReleased() {
        EXPECT_FALSE(state.profileActive);
        EXPECT_FALSE(engine.lookupTable.present());
    }
};

TEST_F(Previews, GamutDiagramOfTheSampleProfiles) {
    for (const char* name : {"Quendra_CMYK_Draft.icc", "Quendra_CMYK_Normal.icc", "Quendra_CMYK_HiRes.icc"}) {
        SCOPED_TRACE(name);
        const fs::path profile = sampleDir() / name;
        ASSERT_TRUE(hasLookupTable(profile));
        const auto diagram = gamutDiagram(engine, state, profile);
        ASSERT_TRUE(diagram.has_value());
        EXPECT_EQ(diagram->width(), 150);
        EXPECT_EQ(diagram->height(), 150);
        // The centre lies on the axes; the printer gamut is coloured around it.
        EXPECT_EQ(at(*diagram, 75, 75), (platform::Rgb{0, 0, 0}));
        const platform::Rgb nearCentre = at(*diagram, 80, 70);
        EXPECT_FALSE(nearCentre == (platform::Rgb{255, 255, 255}));
        EXPECT_FALSE(nearCentre == (platform::Rgb{0, 0, 255}));   // recoloured, not the raw fill
        expectReleased();
    }
}

TEST_F(Previews, GamutDiagramWithoutLookupTable) {
    EXPECT_FALSE(gamutDiagram(engine, state, dir / "missing.icc").has_value());

    // The table the profile names is missing, and there is no NotFound.PrvBMP: no picture,
    // which frames as a white square.
    const fs::path profile = put("p.icc", "[Lookup Tables]\nCIECAM97LUT=gone.LUT\n");
    EXPECT_FALSE(hasLookupTable(profile));
    auto diagram = gamutDiagram(engine, state, profile);
    EXPECT_FALSE(diagram.has_value());
    const platform::Rgb panel{240, 240, 240};
    const platform::Bitmap framed = framedPreview(nullptr, panel);
    EXPECT_EQ(at(framed, 0, 0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(at(framed, 149, 77), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(at(framed, 1, 1), panel);
    EXPECT_EQ(at(framed, 75, 75), panel);

    // With NotFound.PrvBMP in the profile's folder, that picture is the diagram.
    put("notfound.prvbmp", windowsBitmap(20, 12, 24, redLeftWhiteRight));
    diagram = gamutDiagram(engine, state, profile);
    ASSERT_TRUE(diagram.has_value());
    EXPECT_EQ(diagram->width(), 20);
    EXPECT_EQ(diagram->height(), 12);
    const platform::Bitmap shown = framedPreview(&*diagram, panel);
    EXPECT_EQ(at(shown, 5, 5), (platform::Rgb{200, 0, 0}));
    EXPECT_EQ(at(shown, 15, 5), panel);   // white is transparent
    EXPECT_EQ(at(shown, 5, 0), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(at(shown, 5, 30), panel);   // outside the smaller picture

    // A table beside the profile counts when the key is empty.
    const fs::path beside = put("q.icc", "[Lookup Tables]\nCIECAM97LUT=\n");
    EXPECT_FALSE(hasLookupTable(beside));
    put("q.LUT", "x");
    EXPECT_TRUE(hasLookupTable(beside));
}

TEST_F(Previews, CurvesGraphDrawsTheInkCurvesOverTheGrid) {
    std::string zeros, full;
    for (int i = 0; i < 256; ++i) {
        zeros += (i ? "," : "") + std::string("0");
        full += (i ? "," : "") + std::string("255");
    }
    const fs::path profile = put("c.icc", "[Curves]\nBlack=" + zeros + "\nGreen=" + full + "\n");
    const platform::Bitmap graph = curvesGraph(engine, state, profile);
    ASSERT_EQ(graph.width(), 150);
    ASSERT_EQ(graph.height(), 150);
    EXPECT_EQ(at(graph, 0, 60), (platform::Rgb{0, 0, 0}));           // frame
    EXPECT_EQ(at(graph, 7, 7), kButtonFaceColour);                   // background
    EXPECT_EQ(at(graph, 15, 7), (platform::Rgb{160, 160, 160}));     // grid at x = 150 / 10
    EXPECT_EQ(at(graph, 7, 135), (platform::Rgb{160, 160, 160}));    // grid at y = 9 * 150 / 10
    EXPECT_EQ(at(graph, 2, 63), (platform::Rgb{0, 0, 0}));           // Black: output 0 at the left
    EXPECT_EQ(at(graph, 148, 63), (platform::Rgb{0, 128, 0}));       // Green: output 255 at the right
    // The identity, drawn last: input 128 at y = 150 - 128 * 146 / 255 - 2, output at the same x.
    const int y = 150 - 128 * 146 / 255 - 2, x = 146 * 128 / 255 + 2;
    EXPECT_EQ(at(graph, x, y), (platform::Rgb{192, 192, 192}));
    expectReleased();

    // A missing profile draws the identity curves.
    const platform::Bitmap plain = curvesGraph(engine, state, dir / "none.icc");
    EXPECT_EQ(at(plain, x, y), (platform::Rgb{192, 192, 192}));
    EXPECT_EQ(at(plain, 2, 63), kButtonFaceColour);
}

TEST_F(Previews, InformationPictureFitsItsLongestLine) {
    const platform::Bitmap narrow = informationPicture({"Desc\tShort"}, kWindowColour);
    EXPECT_EQ(narrow.width(), 300);
    const platform::Bitmap wide =
        informationPicture({"Desc\t" + std::string(120, 'W'), "", "Name\tx.icc"}, kWindowColour);
    EXPECT_GT(wide.width(), 600);
    EXPECT_EQ(wide.height(), 4 * 2 + 14 * 3);
    // The last characters of the long line are drawn: some pixel near the right edge is dark.
    bool inked = false;
    for (int y = 0; y < wide.height(); ++y)
        for (int x = wide.width() - 30; x < wide.width(); ++x) inked |= at(wide, x, y).r < 128;
    EXPECT_TRUE(inked);
}

TEST(WindowsBitmap, ReadsPlainFilesAndRejectsDamagedOnes) {
    const std::string grey = windowsBitmap(3, 2, 8, grey40);
    auto bmp = readWindowsBitmap(grey);
    ASSERT_TRUE(bmp.has_value());
    EXPECT_EQ(bmp->width(), 3);
    EXPECT_EQ(at(*bmp, 2, 1), (platform::Rgb{40, 40, 40}));

    const std::string good = windowsBitmap(20, 12, 24, redLeftWhiteRight);
    std::string huge = good;
    put32(huge, 18, 0x7fffffff);
    std::string negativeWidth = good;
    put32(negativeWidth, 18, 0xfffffff0);
    std::string compressed = good;
    put32(compressed, 30, 1);
    std::string pixelsPastEnd = good;
    put32(pixelsPastEnd, 10, 0xffffff00);
    for (const std::string& bad : {good.substr(0, good.size() - 1), huge, negativeWidth, compressed, pixelsPastEnd,
                                   std::string("BM"), std::string()})
        EXPECT_FALSE(readWindowsBitmap(bad).has_value());
}

}  // namespace
}  // namespace quendra::profiles
