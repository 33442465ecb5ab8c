/*
 * Compares the cubic polynomial evaluation with a plain sum over its 64 terms, then checks how the
 * printer model stores its coefficient sets. A set gives L, a and b through three separate
 * polynomials, and a slot must be set before it can be evaluated.
 */
#include "colour/gamut_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace quendra::colour {
namespace {

double power(double x, int k) { return k == 0 ? 1.0 : std::pow(x, k); }   // 0^0 = 1

double directSum(const Polynomial& c, double x, double y, double z) {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) sum += c[16 * i + 4 * j + k] * power(x, k) * power(y, j) * power(z, i);
    return sum;
}

Polynomial sampleCoefficients(double seed) {
    Polynomial c;
    // The sizes grow with n and the signs vary, so mixing up two indices would change the sum.
    for (int n = 0; n < 64; ++n) c[static_cast<std::size_t>(n)] = std::sin(seed + 1.7 * n) * (n + 1);
    return c;
}

TEST(PolynomialPrinterModel, EvaluatesTheCubicTermByTerm) {
    const Polynomial c = sampleCoefficients(0.3);
    for (double x : {0.0, 0.25, 1.0, -0.6})
        for (double y : {0.0, 0.5, 0.9})
            for (double z : {0.0, 0.75, -1.2})
                EXPECT_NEAR(evaluatePolynomial(c, x, y, z), directSum(c, x, y, z), 1e-12) << x << " " << y << " " << z;
    // Each coefficient multiplies x^k y^j z^i with k the fastest index.
    Polynomial one{};
    // Index 16 + 8 + 3 = 27 is the term x^3 y^2 z, which gives 8 * 9 * 5 = 360.
    one[16 * 1 + 4 * 2 + 3] = 1.0;
    EXPECT_DOUBLE_EQ(evaluatePolynomial(one, 2.0, 3.0, 5.0), 8.0 * 9.0 * 5.0);
}

TEST(PolynomialPrinterModel, SlotsAreEmptyUntilSetAndReleased) {
    PolynomialPrinterModel model;
    EXPECT_FALSE(model.hasSlot(0));
    EXPECT_EQ(model.slot(-1), nullptr);
    EXPECT_EQ(model.slot(256), nullptr);
    PrinterModelCoefficients k;
    k.L = sampleCoefficients(1.0);
    k.a = sampleCoefficients(2.0);
    k.b = sampleCoefficients(3.0);
    model.setSlot(255, k);
    ASSERT_TRUE(model.hasSlot(255));
    const Lab lab = evaluatePrinterModel(*model.slot(255), 0.2, 0.4, 0.6);
    EXPECT_NEAR(lab.a, directSum(k.a, 0.2, 0.4, 0.6), 1e-12);
    // Slots run from 0 to 255. Reading outside that range yields null, while writing there throws.
    EXPECT_THROW(model.setSlot(256, k), std::out_of_range);
    model.release();
    EXPECT_FALSE(model.hasSlot(255));
}

}  // namespace
}  // namespace quendra::colour
