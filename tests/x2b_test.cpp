#include <kestrane/x2b.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kestrane.h"
#include "engines/numbers.h"
#include "models/x2b-energy.h"
#include "worked.h"

namespace {

using worked::bits;

// The worked energies through the C exports, bit for bit: with the
// derivative fixture they hold the range factors, the reference distances and
// the coefficient tables of both fits; the distorted pair holds the order of
// the total's sum. calcSurface never reads its second argument.
TEST(TwoBodyEnergy, WorkedPairsBitExact)
{
    double x[18];
    for (const worked::Pair& w : worked::pairs) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(p2b_4(w.xyz), w.p2b_4);
        EXPECT_EQ(p2b_5(w.xyz), w.p2b_5);
        std::memcpy(x, w.xyz, sizeof x);
        EXPECT_EQ(calcSurface(x, nullptr), w.total);
    }
    std::memcpy(x, worked::distorted, sizeof x);
    EXPECT_EQ(calcSurface(x, nullptr), worked::distorted_total);
}

// Molecule A on the x axis; B on the z axis with O2_B at (0, 0, r), so that
// the shortest intermolecular distance is C_A-O2_B = r exactly.
void pair_at(double r, double (&x)[18])
{
    const double pair[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                             0, 0, r + 1.16, 0, 0, r + 2.32, 0, 0, r};
    std::memcpy(x, pair, sizeof pair);
}

TEST(TwoBodyVariables, ExactAtTheReferenceDistances)
{
    // C_A-O1_A is d0_intra_CO, C_A-C_B is 4.0.
    const double x[18] = {0, 0, 0, 1.1802, 0, 0, -1.1802, 0, 0,
                          0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
    double v4[15], v5[15], s4, s5;
    x2b::cart_to_vars_fourth(x, v4, s4);
    x2b::cart_to_vars_fifth(x, v5, s5);
    EXPECT_EQ(v4[0], 1.0);
    EXPECT_EQ(v5[0], 1.0);
    EXPECT_EQ(v4[6], 0.25);
    EXPECT_EQ(v5[6], 0.25);
    EXPECT_EQ(s4, s5);
    // Elsewhere the fits differ in every range factor.
    for (int i : {2, 3, 7, 11}) {
        EXPECT_NE(v4[i], v5[i]) << i;
    }
}

TEST(TwoBodyVariables, LikeAtomPermutationsPermuteTheVariablesExactly)
{
    const double* x = worked::pair_near;
    // Atom order after each generator, and the variable each variable becomes.
    const struct {
        int atoms[6];
        int vars[15];
    } generators[] = {
        {{0, 2, 1, 3, 4, 5}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 10, 9, 13, 14, 11, 12}},
        {{0, 1, 2, 3, 5, 4}, {0, 1, 2, 4, 3, 5, 6, 8, 7, 9, 10, 12, 11, 14, 13}},
        {{3, 4, 5, 0, 1, 2}, {3, 4, 5, 0, 1, 2, 6, 9, 10, 7, 8, 11, 13, 12, 14}},
    };
    double v[15], s;
    x2b::cart_to_vars_fifth(x, v, s);
    for (const auto& g : generators) {
        double y[18], w[15], t;
        for (int atom = 0; atom < 6; ++atom) {
            for (int k = 0; k < 3; ++k) {
                y[3 * atom + k] = x[3 * g.atoms[atom] + k];
            }
        }
        x2b::cart_to_vars_fifth(y, w, t);
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(w[g.vars[i]], v[i]) << i;
        }
        EXPECT_EQ(t, s);
    }
}

TEST(SwitchingFactor, Ranges)
{
    const double pi = 3.141592653589793;
    const struct {
        double r;
        double expected;
    } cases[] = {
        {9.0, 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
        {8.0, 0.0}, // from the taper: cos of the stored pi rounds to -1
        {std::nextafter(8.0, 0.0), 0.0},
        {7.5, (1 + std::cos(pi * 0.75)) / 2},
        {7.0, 0.5},
        {6.5, (1 + std::cos(pi * 0.25)) / 2},
        {std::nextafter(6.0, 7.0), 1.0},
        {6.0, 1.0},
        {3.0, 1.0},
        {2.0, 1.0},
        {1.75, 0.5}, // the middle of the smoothstep
        {1.5, 0.0},
        {1.0, 0.0},
    };
    for (const auto& c : cases) {
        double x[18];
        pair_at(c.r, x);
        EXPECT_EQ(x2b::f_switch(x), c.expected) << "r=" << c.r;
    }
    double x[18];
    pair_at(4.0, x);
    x[0] = std::numeric_limits<double>::quiet_NaN(); // C_A: the first pair is NaN
    EXPECT_EQ(x2b::f_switch(x), 0.0);
}

TEST(SwitchingFactor, InnerRangeRisesSmoothlyFromZeroToOne)
{
    // Close to the ends the smoothstep is flat to third order: no step.
    const double eps = 1e-4;
    double x[18];
    pair_at(1.5 + eps, x);
    EXPECT_GT(x2b::f_switch(x), 0.0);
    EXPECT_LT(x2b::f_switch(x), 1e-9);
    pair_at(2.0 - eps, x);
    EXPECT_LT(x2b::f_switch(x), 1.0);
    EXPECT_GT(x2b::f_switch(x), 1.0 - 1e-9);
    double previous = 0.0;
    for (int i = 1; i <= 50; ++i) {
        pair_at(1.5 + 0.01 * i, x);
        const double s = x2b::f_switch(x);
        EXPECT_GT(s, previous);
        previous = s;
    }
}

// Value, first and second derivative of the switching factor along r: the
// shortest pair's distance is the z coordinate of O2_B, so dr/dz = 1.
kestrane::internal::real2 switch_along_r(double r)
{
    double x[18];
    pair_at(r, x);
    kestrane::internal::real2 y[18];
    for (int i = 0; i < 18; ++i) {
        y[i] = x[i];
    }
    y[17][1] = 1.0;
    return x2b::f_switch_t<kestrane::internal::real2>(y);
}

TEST(SwitchingFactor, DerivativesAtTheRangeEnds)
{
    const double pi = 3.141592653589793;
    // r = 8 belongs to the taper: a tiny negative slope, curvature +pi^2/8.
    kestrane::internal::real2 s = switch_along_r(8.0);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_LT(s[1], 0.0);
    EXPECT_GT(s[1], -1e-15);
    EXPECT_NEAR(s[2], pi * pi / 8, 1e-14);
    s = switch_along_r(7.0);
    EXPECT_EQ(s[0], 0.5);
    EXPECT_NEAR(s[1], -pi / 4, 1e-15);
    EXPECT_NEAR(s[2], 0.0, 1e-15);
    // Constant ranges carry no derivatives at all.
    for (double r : {9.0, 6.0, 4.0, 2.0, 1.5, 1.0}) {
        s = switch_along_r(r);
        EXPECT_EQ(s[1], 0.0) << r;
        EXPECT_EQ(s[2], 0.0) << r;
    }
    // The value parts of every number type are the double results.
    for (double r : {8.0, 7.5, 7.0, 6.5, 1.75, 1.6}) {
        double x[18];
        pair_at(r, x);
        EXPECT_EQ(switch_along_r(r)[0], x2b::f_switch(x)) << r;
    }
}

TEST(SwitchingFactor, InnerRangeJoinsWithContinuousDerivatives)
{
    // Just inside each end, value, slope and curvature approach those of the
    // constant beyond it (0 below 1.5, 1 above 2).
    const double eps = 1e-6;
    const kestrane::internal::real2 low = switch_along_r(1.5 + eps);
    EXPECT_NEAR(low[0], 0.0, 1e-15);
    EXPECT_NEAR(low[1], 0.0, 1e-9);
    EXPECT_NEAR(low[2], 0.0, 1e-3);
    const kestrane::internal::real2 high = switch_along_r(2.0 - eps);
    EXPECT_NEAR(high[0], 1.0, 1e-15);
    EXPECT_NEAR(high[1], 0.0, 1e-9);
    EXPECT_NEAR(high[2], 0.0, 1e-3);
    // In the middle the slope is the smoothstep's largest, 15/8 per x, x = 2 (r - 1.5).
    const kestrane::internal::real2 mid = switch_along_r(1.75);
    EXPECT_EQ(mid[0], 0.5);
    EXPECT_NEAR(mid[1], 2 * 1.875, 1e-12);
}

// The coefficient sum runs strictly left to right from zero, each product
// rounded before it is added: fixtures where any other order, or a fused
// multiply-add, gives another result.
TEST(TwoBodyEnergy, TermsAddedLeftToRightEachProductRounded)
{
    // ((0 + 1e16) + 1) + 1 stays 1e16 (ulp 2, ties to even); adding the ones
    // first would give 1e16 + 2.
    const double ones[3] = {1.0, 1.0, 1.0};
    const double big_first[3] = {1e16, 1.0, 1.0};
    double sum = 0.0;
    kestrane::internal::add_terms(sum, ones, big_first, 3);
    EXPECT_EQ(sum, 1e16);

    // c * c = 1 + 2^-29 + 2^-60 rounds to 1 + 2^-29 and cancels the first term
    // exactly; a fused multiply-add would leave 2^-60.
    const double c = 1.0 + 0x1.0p-30;
    const double poly[2] = {1.0, c};
    const double mono[2] = {-(1.0 + 0x1.0p-29), c};
    sum = 0.0;
    kestrane::internal::add_terms(sum, poly, mono, 2);
    EXPECT_EQ(bits(sum), bits(0.0));
}

TEST(TwoBodyEnergy, BaselineAloneWhereTheSwitchIsOff)
{
    for (double r : {1.2, 1.5, 8.5, 12.0}) {
        double x[18];
        pair_at(r, x);
        EXPECT_EQ(x2b::value_fourth(x), x2b::sapt_s(x)) << r;
        EXPECT_EQ(x2b::value_fifth(x), x2b::sapt_s(x)) << r;
    }
}

TEST(TwoBodyEnergy, CoincidentAtomsOfTheTwoMoleculesGiveNaN)
{
    // s is 0 there, but an intermolecular variable is infinite: the
    // polynomial is never skipped, so the energy is NaN, not the baseline.
    double x[18];
    pair_at(3.0, x);
    x[15] = 1.16; // O2_B onto O1_A
    x[17] = 0.0;
    EXPECT_TRUE(std::isnan(x2b::value_fourth(x)));
    EXPECT_TRUE(std::isnan(x2b::value_fifth(x)));
}

} // namespace
