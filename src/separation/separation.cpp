#include "separation/separation.h"

#include "colour/colour_engine.h"
#include "plugin/driver.h"
#include "separation/separation_tables.h"

namespace quendra::separation {

PlaneValues separateColour(const colour::ColourEngine&, int, int, int, bool) { return {255, 255, 255, 255, 255, 255, 255, 255}; }
PlaneValues separateColourPlain(const colour::ColourEngine&, int, int, int) { return {255, 255, 255, 255, 255, 255, 255, 255}; }
void separateCell(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c1, int c2,
                  int c3, bool lab) {
    storeCell(tables, cellIndex(i, j, k), separateColour(engine, c1, c2, c3, lab));
}
void separateCellPlain(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int r,
                       int g, int b) {
    storeCell(tables, cellIndex(i, j, k), separateColourPlain(engine, r, g, b));
}
PlaneValues separatePixelDirect(const colour::ColourEngine&, int, int, int, int) { return {255, 255, 255, 255, 255, 255, 255, 255}; }
void setCellDirect(const colour::ColourEngine& engine, SeparationTables& tables, int i, int j, int k, int c0, int c1,
                   int c2, int tag) {
    storeCell(tables, cellIndex(i, j, k), separatePixelDirect(engine, c0, c1, c2, tag));
}
PlaneValues separateInkAmounts(const colour::ColourEngine&, int, int, int, int, int, int) { return {255, 255, 255, 255, 255, 255, 255, 255}; }
void storeCell(SeparationTables& tables, std::size_t e, const PlaneValues& v) {
    for (int n = 0; n < tables.channels(); ++n) tables.table(n)[e] = v[static_cast<std::size_t>(n)];
}
void insertSpotColor(plugin::Driver&, int, int, int, int, int, int, int) {}

}  // namespace quendra::separation
