#include "separation/separation.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "colour/black_generation.h"
#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"
#include "colour/usegment.h"
#include "model/ink_tables.h"
#include "separation/separation_tables.h"

namespace quendra::separation {

namespace {

constexpr std::string_view kSource = "Drivers/upluginform";
constexpr int kSpotColourEntryLine = 1645;
constexpr int kNoInkMaskEntry = 63;

int byteOf(int v) { return std::clamp(v, 0, 255); }

// Ink amounts of the eight channels, 255 = full ink.
struct InkAmounts {
    int k = 0, c = 0, m = 0, y = 0, o = 0, g = 0, r = 0, b = 0;
};

// Black generation, then the ink limit over C, M, Y and the two extra inks.
void blackGenerationAndLimit(const colour::ColourEngine& engine, InkAmounts& a) {
    colour::ucrStep(engine, a.c, a.m, a.y, a.k);
    colour::inkLimit(engine.workingUcr, a.c, a.m, a.y, a.k, a.o, a.g);
}
void blackGenerationAndLimit(const colour::ColourEngine& engine, const colour::ReplacedBlack& black, InkAmounts& a) {
    colour::ucrStep(black, engine.inkCurves, a.c, a.m, a.y, a.k);
    colour::inkLimit(engine.workingUcr, a.c, a.m, a.y, a.k, a.o, a.g);
}

// Amounts become plane values (255 - amount), then each ink goes through its curve once.
PlaneValues planeValues(const colour::ColourEngine& engine, InkAmounts a) {
    for (int* v : {&a.k, &a.c, &a.m, &a.y, &a.o, &a.g, &a.r, &a.b}) *v = 255 - *v;
    colour::applyInkCurves(engine.inkCurves, a.c, a.m, a.y, a.k, a.o, a.g, a.r, a.b);
    return {std::uint8_t(byteOf(a.k)), std::uint8_t(byteOf(a.c)), std::uint8_t(byteOf(a.m)),
            std::uint8_t(byteOf(a.y)), std::uint8_t(byteOf(a.o)), std::uint8_t(byteOf(a.g)),
            std::uint8_t(byteOf(a.r)), std::uint8_t(byteOf(a.b))};
}

// Separations through a profile (or none) have no red or blue ink: those tables print paper.
PlaneValues withoutRedAndBlue(PlaneValues v) {
    v[plugin::kRed] = v[plugin::kBlue] = 255;
    return v;
}

// The ink mask of a direct pixel: a three-ink combination entry or the tag's own bits.
unsigned inkMask(int tag) {
    if (tag & 64) {
        const int entry = tag & 63;
        if (entry == kNoInkMaskEntry) throw colour::AssertionError("z=63, Spot Color?", kSource, kSpotColourEntryLine);
        return plugin::threeInkCombinations()[static_cast<std::size_t>(entry)];
    }
    return static_cast<unsigned>(tag & 63);
}

// The first set bit of the mask takes c0, the second c1 and the highest after those c2;
// set bits between the second and the highest take nothing.
InkAmounts maskedAmounts(unsigned mask, int c0, int c1, int c2) {
    int first = -1, second = -1, last = -1;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(mask >> bit & 1u)) continue;
        if (first < 0) first = bit;
        else if (second < 0) second = bit;
        else last = bit;
    }
    int amounts[8] = {};
    if (first >= 0) amounts[first] = c0;
    if (second >= 0) amounts[second] = c1;
    if (last >= 0) amounts[last] = c2;
    InkAmounts a;
    a.k = amounts[plugin::kBlack];
    a.c = amounts[plugin::kCyan];
    a.m = amounts[plugin::kMagenta];
    a.y = amounts[plugin::kYellow];
    a.o = amounts[plugin::kOrange];
    a.g = amounts[plugin::kGreen];
    a.r = amounts[plugin::kRed];
    a.b = amounts[plugin::kBlue];
    return a;
}

}  // namespace

PlaneValues separateColour(const colour::ColourEngine& engine, int c1, int c2, int c3, bool lab) {
    const colour::InkValues ink = colour::lookupInkValues(engine, c1, c2, c3, lab);
    InkAmounts a{ink[0], ink[1], ink[2], ink[3], ink[4], ink[5], 0, 0};
    blackGenerationAndLimit(engine, a);
    return withoutRedAndBlue(planeValues(engine, a));
}

PlaneValues separateColour(const colour::ColourEngine& engine, const colour::ReplacedBlack& black, int c1, int c2,
                           int c3, bool lab) {
    const colour::InkValues ink = colour::lookupInkValues(engine, c1, c2, c3, lab);
    InkAmounts a{ink[0], ink[1], ink[2], ink[3], ink[4], ink[5], 0, 0};
    blackGenerationAndLimit(engine, black, a);
    return withoutRedAndBlue(planeValues(engine, a));
}

PlaneValues separateColourPlain(const colour::ColourEngine& engine, int r, int g, int b) {
    r = byteOf(r), g = byteOf(g), b = byteOf(b);
    const int brightest = std::max({r, g, b});
    InkAmounts a;
    if (brightest > 0) {
        a.k = 255 - brightest;
        a.c = (brightest - r) * 255 / brightest;
        a.m = (brightest - g) * 255 / brightest;
        a.y = (brightest - b) * 255 / brightest;
        blackGenerationAndLimit(engine, a);
    } else {
        a.k = 255;
    }
    return withoutRedAndBlue(planeValues(engine, a));
}

void storeCell(SeparationTables& tables, std::size_t e, const PlaneValues& v) {
    for (int n = 0; n < tables.channels(); ++n) tables.table(n)[e] = v[static_cast<std::size_t>(n)];
}

void separateCell(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c1, int c2,
                  int c3, bool lab) {
    storeCell(tables, cellIndex(i, j, k), separateColour(engine, c1, c2, c3, lab));
}

void separateCellPlain(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int r,
                       int g, int b) {
    storeCell(tables, cellIndex(i, j, k), separateColourPlain(engine, r, g, b));
}

PlaneValues separatePixelDirect(const colour::ColourEngine& engine, int c0, int c1, int c2, int tag) {
    c0 = byteOf(c0), c1 = byteOf(c1), c2 = byteOf(c2);
    InkAmounts a;
    switch (tag & 127) {
    case 0:   // cyan, magenta and yellow amounts; the other inks print nothing
        a.c = c0, a.m = c1, a.y = c2;
        blackGenerationAndLimit(engine, a);
        break;
    case 1:   // black only, as given
        a.k = c0;
        break;
    default:
        a = maskedAmounts(inkMask(tag), c0, c1, c2);
        blackGenerationAndLimit(engine, a);
        break;
    }
    return planeValues(engine, a);
}

void setCellDirect(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c0, int c1,
                   int c2, int tag) {
    storeCell(tables, cellIndex(i, j, k), separatePixelDirect(engine, c0, c1, c2, tag));
}

PlaneValues separateInkAmounts(const colour::ColourEngine& engine, int k, int c, int m, int y, int o, int g) {
    InkAmounts a{byteOf(k), byteOf(c), byteOf(m), byteOf(y), byteOf(o), byteOf(g), 0, 0};
    blackGenerationAndLimit(engine, a);
    return planeValues(engine, a);
}

void insertSpotColor(colour::ColourEngine& engine, SeparationState& state, colour::GmaRecord& gma,
                     const std::filesystem::path& profile, const SpotColour& spot) {
    if (!state.tables.exist()) return;
    const std::uint8_t wasDisabled = gma.disabled;
    const auto [c1, c2, c3, spread, l, a, b] = spot;

    // The colour is printed colorimetrically: no gamut mapping while it is separated.
    auto restore = [&] {
        gma.disabled = wasDisabled;
        colour::setActiveGmaRecord(engine, gma);
        activateProfile(engine, state, profile, false, 0.0);
    };
    try {
        activateProfile(engine, state, profile, true, 0.0);
        gma.disabled = 1;
        colour::setActiveGmaRecord(engine, gma);

        // Every cell reached gets the same colour; cells are (component + 2) div 4 on each
        // axis, for the components of the cube that lie in 0 ... 255.
        if (spread >= 0) {
            const long long reach = spread;   // a structured binding cannot be captured by every compiler
            const auto lo = [reach](int c) { return std::max<long long>(0, (long long)c - reach); };
            const auto hi = [reach](int c) { return std::min<long long>(255, (long long)c + reach); };
            const long long p0 = lo(c1), p1 = hi(c1), q0 = lo(c2), q1 = hi(c2), r0 = lo(c3), r1 = hi(c3);
            if (p0 <= p1 && q0 <= q1 && r0 <= r1) {
                const PlaneValues v = separateColour(engine, l, a, b, true);
                const auto node = [](long long c) { return int(c + 2) / 4; };
                for (int i = node(p0); i <= node(p1); ++i)
                    for (int j = node(q0); j <= node(q1); ++j)
                        for (int k = node(r0); k <= node(r1); ++k) storeCell(state.tables, cellIndex(i, j, k), v);
            }
        }
    } catch (...) {
        try {
            restore();
        } catch (...) {
        }
        throw;
    }
    restore();
}

}  // namespace quendra::separation
