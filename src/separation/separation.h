#pragma once
// One colour becomes the plane values of the inks K, C, M, Y, O, G, R, B (plane
// value 255 = no ink): through the current profile for the cells of the separation
// tables and for spot colours, without a profile when none applies, and directly
// from ink amounts for the pixels of colour mode 5 (test charts) and the paper-white
// cells. Black generation and the ink limit run on ink amounts (255 = full ink); the
// amounts are then inverted and every ink goes through its own curve once.
//
// None of these allocate; they read the engine's current profile, GMA record, ink
// curves and working UCR block, which the caller sets up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quendra::colour {
struct ColourEngine;
struct GmaRecord;
class ReplacedBlack;
}  // namespace quendra::colour

namespace quendra::separation {

class SeparationTables;
struct SeparationState;

// K, C, M, Y, O, G, R, B.
using PlaneValues = std::array<std::uint8_t, 8>;

// The plane values of a colour through the profile: R, G, B (0 ... 255), or with
// lab L*, a*, b* (integers). Red and blue are 255 (no ink), not through their curves.
PlaneValues separateColour(const colour::ColourEngine& engine, int c1, int c2, int c3, bool lab);
// The same with black generation's replaced black looked up in a table made from the engine's
// working UCR block.
PlaneValues separateColour(const colour::ColourEngine& engine, const colour::ReplacedBlack& black, int c1, int c2,
                           int c3, bool lab);
// The plane values of R, G, B without a profile: black from the brightest component,
// C, M, Y from the others' shortfall.
PlaneValues separateColourPlain(const colour::ColourEngine& engine, int r, int g, int b);

// Writes cell (i, j, k) of every allocated table: table n takes channel n, tables 6 and 7
// take 255 when there are 8 (the profile has no red or blue ink).
void separateCell(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c1, int c2,
                  int c3, bool lab);
void separateCellPlain(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int r,
                       int g, int b);

// One pixel of colour mode 5. mode = tag & 127: 0 takes c0, c1, c2 as cyan, magenta and
// yellow amounts; 1 takes c0 as the black amount (no black generation or ink limit);
// any other mode is an ink mask (tag & 64: the three-ink combination entry tag & 63,
// else the mask tag & 63) whose first, second and last set bits receive c0, c1 and c2.
// Throws colour::AssertionError "z=63, Spot Color?" for combination entry 63.
PlaneValues separatePixelDirect(const colour::ColourEngine& engine, int c0, int c1, int c2, int tag);
// Writes cell (i, j, k) from separatePixelDirect: K, C, M, Y into tables 0 ... 3, O and G
// into 4 and 5, R and B into 6 and 7, as far as the tables go.
void setCellDirect(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c0, int c1,
                   int c2, int tag);

// Six ink amounts (0 ... 255, 255 = full ink) printed as given apart from black
// generation, the ink limit and the curves: the pixels of the two-bitmap job (black,
// cyan, magenta from one bitmap; yellow, orange, green from the other). R and B get none.
PlaneValues separateInkAmounts(const colour::ColourEngine& engine, int k, int c, int m, int y, int o, int g);

// Stores plane values into cell e (= cellIndex(i, j, k)) of every allocated table.
void storeCell(SeparationTables& tables, std::size_t e, const PlaneValues& v);

// The export Insert_SpotColor: every host colour within Spread of (c1, c2, c3) on each
// axis prints as L*, a*, b*, colorimetrically (the GMA record is disabled meanwhile).
// Does nothing while the job has no tables. The profile is activated with its lookup
// table for the insertion and without it afterwards; the settings' disabled flag is
// restored, also when the insertion fails.
struct SpotColour {
    int c1, c2, c3;   // the host colour
    int spread;
    int l, a, b;      // what it prints as
};
void insertSpotColor(colour::ColourEngine& engine, SeparationState& state, colour::GmaRecord& gma,
                     const std::filesystem::path& profile, const SpotColour& spot);

}  // namespace quendra::separation
