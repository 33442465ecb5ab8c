/*
 * Turns one hue page of CAM Jab into a grid of colour patches, and carries the patch colours
 * through a text list and back. buildColourChart takes its spacing from chartGeometry and its
 * chroma scale from chartMaxChroma, then writes the patches into the bitmap and, on request, their
 * L*a*b* values into the list. saveSpotList stores those lines, readSpotList parses such a file
 * into entries, and spotColoursOf turns the entries into spot colours. No state is kept between
 * calls.
 */
#include "profiles/gma_windows/colour_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "colour/colour_engine.h"
#include "platform/atomic_file.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace quendra::profiles {

const std::array<NamedHue, 12> kNamedHues{{{"Maroon", 6.97},
                                           {"Red", 27.1},
                                           {"Orange", 47.78},
                                           {"Yellow", 102.64},
                                           {"Lime", 136.7},
                                           {"Green", 147.19},
                                           {"Jade", 160.76},
                                           {"Cyan", 197.87},
                                           {"Aqua", 244.56},
                                           {"Blue", 263.37},
                                           {"Purple", 295.47},
                                           {"Magenta", 336.81}}};

// Expects an angle within 0 ... 360, so that one fold at 180 gives the shorter way round. For 350,
// Maroon is 343.03 away and folds to 16.97, while Magenta is 13.19 away and wins.
int nearestNamedHue(double degrees) {
    int best = 0;
    double bestDistance = 1e300;
    for (int i = 0; i < static_cast<int>(kNamedHues.size()); ++i) {
        double d = std::abs(kNamedHues[static_cast<std::size_t>(i)].degrees - degrees);
        if (d > 180) d = 360 - d;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Seventeen pitches hold the letter margin and the 16 columns. Integer division rounds down: width
// 810 gives pitch 47, patch 41 (a gap of 6) and font height 27. A width below 17 gives pitch 0 and
// so no patches.
ChartGeometry chartGeometry(int width) {
    ChartGeometry g;
    g.pitch = width / 17;
    g.patch = g.pitch * 7 / 8;
    g.fontHeight = g.patch * 2 / 3;
    return g;
}

double chartMaxChroma(const colour::ColourEngine& engine, double hueDegrees) {
    const double c = colour::maxChromaAtHue(engine.gamut.printer, hueDegrees * std::numbers::pi / 180.0);
    // The result scales the columns of the chart, so zero, negative, infinite and NaN values are
    // all replaced by 100.
    return c > 0 && std::isfinite(c) ? c : 100.0;
}

std::string patchName(int row, int column) { return std::string(1, static_cast<char>('A' + row)) + std::to_string(column + 1); }

namespace {

// The clamp comes before the cast because converting an out-of-range double to a byte is undefined
// in C++.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

std::string formatted(const char* format, double a, double b, double c) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

}  // namespace

platform::Bitmap buildColourChart(colour::ColourEngine& engine, int width, int height, std::string_view name,
                                  bool labForm, SpotList* list, double hueDegrees) {
    if (list) {
        // Earlier lines of the list stay in front of these; pass an empty list to get a file of
        // one chart.
        list->push_back("[ColorChart Info]");
        list->push_back("ChartName=" + std::string(name));
        list->push_back("[Colors]");
    }
    const double cmax = chartMaxChroma(engine, hueDegrees);
    const ChartGeometry g = chartGeometry(width);
    const int p = g.pitch, s = g.patch;
    platform::Bitmap chart(width, height, 24);
    if (labForm)
        chart.fill(255, 128, 128);   // bytes 255, 128, 128: L 100, a 0, b 0
    else
        chart.fill(255, 255, 255);
    {
        // The canvas lives only in this block and is flushed at its end, so the text is finished
        // before the loops below write the patches straight into the scan lines.
        platform::Canvas canvas(chart);
        canvas.setFont(platform::Font{"Arial", static_cast<double>(std::max(1, g.fontHeight))});
        const platform::Rgb black{0, 0, 0};
        canvas.text(p, p / 2, "Corvane ColorChart: " + std::string(name), black);
        const double letterHeight = canvas.textExtents("A").height;
        const double letterWidth = canvas.textExtents("AB").width;
        for (int n = 1; n <= kChartColumns; ++n)
            canvas.text(p * n, 2 * p - static_cast<int>(letterHeight) * 8 / 6, std::to_string(n), black);
        for (int r = 0; r < kChartRows; ++r)
            canvas.text(p - static_cast<int>(letterWidth), 2 * p + p * r, std::string(1, static_cast<char>('A' + r)),
                        black);
        canvas.flush();
    }
    const double theta = hueDegrees * std::numbers::pi / 180.0;
    for (int r = 0; r < kChartRows; ++r)
        for (int c = 0; c < kChartColumns; ++c) {
            // Rows take the middle of 20 lightness steps, J 2.5 in row A up to 97.5 in row T.
            // Chroma is divided by 15 although there are 16 columns: with cmax 90 column 1 has
            // chroma 3, column 15 has 87 and column 16 has 93, just beyond the boundary's maximum.
            const double J = (r + 0.5) * 100.0 / 20.0;
            const double C = (c + 0.5) * cmax / 15.0;
            const colour::Jab jab{J, C * std::cos(theta), C * std::sin(theta)};
            const colour::Lab lab = colour::jabToLab(engine.conversions, jab);
            if (list)
                list->push_back(patchName(r, c) + formatted("=%.2f,%.2f,%.2f", lab.L, lab.a, lab.b));
            std::uint8_t b0, b1, b2;
            if (labForm) {
                b0 = clampByte(lab.L * 255.0 / 100.0);
                // a and b are stored with an offset of 128, so a = -5.4 becomes -5 and then byte
                // 123.
                b1 = clampByte(std::nearbyint(lab.a) + 128);
                b2 = clampByte(std::nearbyint(lab.b) + 128);
            } else {
                const colour::Rgb8 rgb = colour::jabToRgb(engine.conversions, jab);
                // Screen pixels are stored in the order blue, green, red.
                b0 = rgb.B;
                b1 = rgb.G;
                b2 = rgb.R;
            }
            const int x0 = p + p * c, y0 = 2 * p + p * r;
            // Patches are clipped to the bitmap, so a height too small for 20 rows cuts rows off
            // instead of writing outside the memory.
            for (int y = std::max(0, y0); y < std::min(height, y0 + s); ++y) {
                std::uint8_t* row = chart.scanLine(y);
                for (int x = std::max(0, x0); x < std::min(width, x0 + s); ++x) {
                    row[x * 3] = b0;
                    row[x * 3 + 1] = b1;
                    row[x * 3 + 2] = b2;
                }
            }
        }
    return chart;
}

void saveSpotList(const std::filesystem::path& file, const SpotList& list) {
    std::string text;
    for (const std::string& line : list) text += line + "\r\n";
    platform::writeFileAtomically(file, std::string_view(text));
}

// Blank lines count towards the reported line number. A line before the first section header is
// listed as skipped, repeated patch names are all kept, and the last ChartName wins.
SpotListFile readSpotList(const std::filesystem::path& file) {
    std::string text;
    if (!platform::readFile(file, text)) throw platform::FileError("Unable to read " + file.string());
    SpotListFile out;
    std::string section;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed is still read; start then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = platform::trim(line);
        if (trimmed.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (trimmed.front() == '[') {
            section = trimmed;
            continue;
        }
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos) {
            out.skipped.push_back(where + "no name=value");
            continue;
        }
        const std::string key = platform::trim(trimmed.substr(0, eq)), value = trimmed.substr(eq + 1);
        if (platform::equalsIgnoreCase(section, "[ColorChart Info]")) {
            if (platform::equalsIgnoreCase(key, "ChartName")) out.chartName = value;
            continue;
        }
        if (!platform::equalsIgnoreCase(section, "[Colors]")) {
            out.skipped.push_back(where + "outside the [Colors] section");
            continue;
        }
        SpotEntry e{key};
        // The fourth conversion catches trailing characters: "50,10,-5" converts three items and
        // is accepted, "50,10,-5x" converts four and is rejected. The isfinite tests are needed
        // because %lf also reads "inf" and "nan".
        char tail = 0;
        if (key.empty() || std::sscanf(value.c_str(), "%lf,%lf,%lf%c", &e.L, &e.a, &e.b, &tail) != 3 ||
            !std::isfinite(e.L) || !std::isfinite(e.a) || !std::isfinite(e.b)) {
            out.skipped.push_back(where + key + ": not three numbers L,a,b");
            continue;
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

std::vector<separation::SpotColour> spotColoursOf(const std::vector<SpotEntry>& entries) {
    std::vector<separation::SpotColour> spots;
    spots.reserve(entries.size());
    for (const SpotEntry& e : entries) {
        // The host bytes and the printed colour come from the same entry: L 54.29, a 80.8 gives l
        // 54 with byte 138, and a 81 with byte 209. The clamp keeps a + 128 and b + 128 within 0
        // ... 255.
        const int l = static_cast<int>(std::nearbyint(std::clamp(e.L, 0.0, 100.0)));
        const int a = static_cast<int>(std::nearbyint(std::clamp(e.a, -128.0, 127.0)));
        const int b = static_cast<int>(std::nearbyint(std::clamp(e.b, -128.0, 127.0)));
        spots.push_back({clampByte(e.L * 255.0 / 100.0), a + 128, b + 128, 0, l, a, b});
    }
    return spots;
}

}  // namespace quendra::profiles
