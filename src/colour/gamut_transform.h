#pragma once
// The polynomial printer model: a cubic in three variables per output channel
// (L, a, b), value(x, y, z) = sum of c[16i + 4j + k] * x^k * y^j * z^i over
// i, j, k = 0 ... 3, with 0^0 = 1. There are 256 slots; a slot holds either no
// coefficients or one set of 64 per channel. Nothing fills the slots yet; tools
// that use the model skip empty slots.

#include <array>
#include <memory>

#include "colour/color_conversions.h"

namespace quendra::colour {

using Polynomial = std::array<double, 64>;

struct PrinterModelCoefficients {
    Polynomial L{}, a{}, b{};
};

inline constexpr int kPrinterModelSlots = 256;

class PolynomialPrinterModel {
public:
    // Empty slot or index outside 0 ... 255: nullptr.
    const PrinterModelCoefficients* slot(int index) const;
    bool hasSlot(int index) const { return slot(index) != nullptr; }
    // Index outside 0 ... 255 throws std::out_of_range.
    void setSlot(int index, const PrinterModelCoefficients& coefficients);
    void clearSlot(int index);
    // Frees every coefficient set (the engine does this when it stops).
    void release();

private:
    std::array<std::unique_ptr<PrinterModelCoefficients>, kPrinterModelSlots> slots_;
};

double evaluatePolynomial(const Polynomial& c, double x, double y, double z);
Lab evaluatePrinterModel(const PrinterModelCoefficients& coefficients, double x, double y, double z);

}  // namespace quendra::colour
