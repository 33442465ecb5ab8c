/*
 * Keeps optional coefficient sets by slot number and evaluates one as three independent cubics of
 * the same x, y, z; lookups lend pointers that last until the slot is replaced, cleared or
 * released.
 */
#include "colour/gamut_transform.h"

#include <stdexcept>
#include <string>

namespace quendra::colour {

const PrinterModelCoefficients* PolynomialPrinterModel::slot(int index) const {
    if (index < 0 || index >= kPrinterModelSlots) return nullptr;
    return slots_[static_cast<std::size_t>(index)].get();
}

void PolynomialPrinterModel::setSlot(int index, const PrinterModelCoefficients& coefficients) {
    if (index < 0 || index >= kPrinterModelSlots)
        throw std::out_of_range("printer model slot " + std::to_string(index) + " out of range");
    // The copy is complete before the old set is freed, so a failed allocation leaves the slot
    // unchanged.
    slots_[static_cast<std::size_t>(index)] = std::make_unique<PrinterModelCoefficients>(coefficients);
}

void PolynomialPrinterModel::clearSlot(int index) {
    // Unlike setSlot, an index out of range is ignored.
    if (index >= 0 && index < kPrinterModelSlots) slots_[static_cast<std::size_t>(index)].reset();
}

void PolynomialPrinterModel::release() {
    for (auto& s : slots_) s.reset();
}

// Horner's scheme in each variable: the sum of c[16i + 4j + k] x^k y^j z^i.
double evaluatePolynomial(const Polynomial& c, double x, double y, double z) {
    double inZ = 0.0;
    for (int i = 3; i >= 0; --i) {
        double inY = 0.0;
        for (int j = 3; j >= 0; --j) {
            // Constant term first: i = 2, j = 1 starts at c[36], so row[3] is c[39], the factor of
            // x^3 y z^2.
            const double* row = &c[static_cast<std::size_t>(16 * i + 4 * j)];
            const double inX = ((row[3] * x + row[2]) * x + row[1]) * x + row[0];
            // At y = 0 just the j = 0 row survives, which yields 0^0 = 1 without pow.
            inY = inY * y + inX;
        }
        inZ = inZ * z + inY;
    }
    return inZ;
}

Lab evaluatePrinterModel(const PrinterModelCoefficients& k, double x, double y, double z) {
    return {evaluatePolynomial(k.L, x, y, z), evaluatePolynomial(k.a, x, y, z), evaluatePolynomial(k.b, x, y, z)};
}

}  // namespace quendra::colour
