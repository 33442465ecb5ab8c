/*
 * Simulates a print on the monitor from the separate ink planes of a print file report. Planes of
 * the four known inks become coverage values, which are averaged over a neighbourhood so that dots
 * merge into tones. Row by row, the printer model turns the coverages into Lab and LittleCMS turns
 * that into monitor pixels.
 */
#include "profiles/print_proof.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace quendra::profiles {

namespace {

// The first four values index the inks array in renderPrintProof, so they must stay 0 to 3; kOther
// lies past its end and has to be filtered out first.
enum Ink { kInkC, kInkM, kInkY, kInkK, kOther };

Ink inkOf(const std::string& name) {
    if (name == "C") return kInkC;
    if (name == "M") return kInkM;
    if (name == "Y") return kInkY;
    if (name == "K") return kInkK;
    return kOther;
}

// Coverage 0 ... 1 of one plane picture (no ink is white, 255).
std::vector<float> coverage(const platform::Bitmap& plane) {
    const int w = plane.width(), h = plane.height();
    std::vector<float> a(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = plane.scanLine(y);
        // Reads the first byte of each 3-byte pixel, so a plane must be 24-bit: 255 gives 0, 51
        // gives 0.8 and 0 gives 1.
        for (int x = 0; x < w; ++x) a[static_cast<std::size_t>(y) * w + x] = 1.0f - p[3 * x] / 255.0f;
    }
    return a;
}

// The mean over a (2r + 1) square, clipped at the edges: rows, then columns.
std::vector<float> boxMean(const std::vector<float>& in, int w, int h, int r) {
    if (r <= 0) return in;
    // Averaging rows and then columns equals the mean of the whole rectangle with far fewer reads.
    std::vector<float> rows(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
            double s = 0.0;
            for (int i = x0; i <= x1; ++i) s += in[static_cast<std::size_t>(y) * w + i];
            // Divides by the pixels really covered: at x = 0 with r = 2 that is 3, not 5, so edges
            // do not fade.
            rows[static_cast<std::size_t>(y) * w + x] = static_cast<float>(s / (x1 - x0 + 1));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
            double s = 0.0;
            for (int j = y0; j <= y1; ++j) s += rows[static_cast<std::size_t>(j) * w + x];
            out[static_cast<std::size_t>(y) * w + x] = static_cast<float>(s / (y1 - y0 + 1));
        }
    return out;
}

struct TransformFree {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};

}  // namespace

// Scale 1 gives radius 4, a 9 by 9 square; 2 gives 2, 3 and 4 give 1, and from 5 on integer
// division gives 0. The maximum prevents a division by zero.
int proofNeighbourhood(int scale) { return scale >= 8 ? 0 : (8 / std::max(1, scale)) / 2; }

platform::Bitmap renderPrintProof(const output::PrintFileReport& report, const PrinterModel& model) {
    if (report.planes.empty() || report.composite.empty()) return {};
    const int w = report.composite.width(), h = report.composite.height();
    const int r = proofNeighbourhood(report.scale);
    std::vector<float> inks[4];
    for (std::size_t p = 0; p < report.planes.size() && p < report.inks.size(); ++p) {
        const Ink ink = inkOf(report.inks[p].name);
        if (ink == kOther) continue;
        // Planes must have the composite's size, as w and h index them here. If two planes share
        // an ink name, the later one replaces the earlier.
        inks[ink] = boxMean(coverage(report.planes[p]), w, h, r);
    }

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    std::unique_ptr<void, TransformFree> toMonitor(
        lab && srgb ? cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0) : nullptr);
    // The profiles can be closed now, as a LittleCMS transform does not need them once made.
    if (lab) cmsCloseProfile(lab);
    if (srgb) cmsCloseProfile(srgb);
    if (!toMonitor) throw std::runtime_error("LittleCMS cannot make the Lab -> sRGB transform");

    platform::Bitmap out(w, h, 24);
    std::vector<Cmyk> row(static_cast<std::size_t>(w));
    std::vector<colour::Lab> labs(row.size());
    std::vector<cmsCIELab> pcs(row.size());
    // An ink without a plane counts as no coverage.
    const auto at = [&](int ink, std::size_t i) { return inks[ink].empty() ? 0.0 : double(inks[ink][i]); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            row[static_cast<std::size_t>(x)] = {at(kInkC, i), at(kInkM, i), at(kInkY, i), at(kInkK, i)};
        }
        model.toLab(row, labs);
        for (std::size_t x = 0; x < labs.size(); ++x) pcs[x] = {labs[x].L, labs[x].a, labs[x].b};
        cmsDoTransform(toMonitor.get(), pcs.data(), out.scanLine(y), static_cast<cmsUInt32Number>(w));
    }
    return out;
}

}  // namespace quendra::profiles
