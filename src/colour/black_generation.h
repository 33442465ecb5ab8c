#pragma once
// Black generation with under-colour removal and the total ink limit, on ink
// amounts 0 ... 255 (255 = full ink). Black in light tones is replaced by the
// equivalent neutral mix of cyan, magenta and yellow, folded through the
// lightness tables of the profile; the ink limit then caps the coloured inks.

#include <array>

#include "colour/ink_curves.h"
#include "model/records.h"

namespace quendra::colour {

struct ColourEngine;

// Two blocks describe the same black generation when X1, Y1, X2, Y2 and Mode agree
// (MaxInk is not compared).
bool sameBlackGeneration(const plugin::UcrSettings& a, const plugin::UcrSettings& b);

// The share of black replaced at x = (255 - K)/255: 0 up to X1, Y2 from X2 on, and
// Y2 * ((x - X1)/(X2 - X1))^gamma between, where Y1 is the curve's value (relative
// to Y2) half-way.
double blackGenerationCurve(const plugin::UcrSettings& ucr, double x);

// Moves the black k into c, m, y through the lightness tables (darkness combined
// multiplicatively); k becomes what the tables return for no remaining black.
// Nothing happens while the tables are released; an amount outside 0 ... 255 zeroes all four.
void foldBlack(const InkCurves& curves, int& c, int& m, int& y, int& k);

// Splits k into the part black generation replaces (folded into c, m, y) and the
// part kept as black.
void ucrStep(const plugin::UcrSettings& ucr, const InkCurves& curves, int& c, int& m, int& y, int& k);
// The same with the engine's working UCR block and tables.
void ucrStep(const ColourEngine& engine, int& c, int& m, int& y, int& k);

// The black that black generation replaces for every amount 0 ... 255 under one block,
// worked out once (a curve of logarithms and a power otherwise, for every cell of a table build).
class ReplacedBlack {
public:
    explicit ReplacedBlack(const plugin::UcrSettings& ucr);
    const plugin::UcrSettings& ucr() const { return ucr_; }
    int operator()(int k) const;

private:
    plugin::UcrSettings ucr_;
    std::array<int, 256> replaced_{};
};
// ucrStep with the replaced black looked up; the same amounts as ucrStep(table.ucr(), ...).
void ucrStep(const ReplacedBlack& table, const InkCurves& curves, int& c, int& m, int& y, int& k);

// Scales c, m, y, ink5 and ink6 proportionally to the budget MaxInk - k when their
// sum exceeds it; black is never reduced.
void inkLimit(const plugin::UcrSettings& ucr, int& c, int& m, int& y, int k, int& ink5, int& ink6);

}  // namespace quendra::colour
