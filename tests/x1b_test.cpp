#include <kestrane/x1b.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Molecule {
    double xyz[9];
    double v[3];
    double energy;
};

// Reference values of the double version (glibc exp and sqrt).
const Molecule worked[] = {
    {{0, 0, 0, 1.16, 0, 0, -1.16, 0, 0},
     {1.0218481604629253, 1.0218481604629253, 1.0231061328461912},
     0.012553561248182632},
    {{0, 0, 0, 1.1802, 0, 0, -1.1802, 0, 0}, {1, 1, 1.000056404623424}, 0.7679379072592383},
    {{0.1, 0.05, 0, 1.2, 0.1, 0, -1.1, -0.2, 0.05},
     {1.0882756281743986, 0.9513789605628864, 1.0230936962793913},
     9.911368222032763},
    {{0, 0, 0, 1.3, 0.2, 0, -1.05, 0.3, 0.1},
     {0.8654168526522533, 1.0935867435441247, 1.0035305763588156},
     32.72998651461364},
    // All atoms at one point: the largest variables, a finite energy.
    {{0, 0, 0, 0, 0, 0, 0, 0, 0},
     {3.535130808186016, 3.535130808186016, 3.786316277137035},
     76020.81831385975},
    // Far apart every variable underflows to 0.
    {{0, 0, 0, 1000, 0, 0, -1000, 0, 0}, {0, 0, 0}, 0.0},
};

TEST(OneBody, WorkedVariablesAndEnergies)
{
    for (const Molecule& m : worked) {
        double v[4] = {0, 0, 0, -7.0};
        x1b::cart_to_vars(m.xyz, v);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[i], m.v[i]);
        }
        EXPECT_EQ(v[3], -7.0) << "cart_to_vars writes exactly three values";
        EXPECT_EQ(x1b::value(m.xyz), m.energy);
    }
}

TEST(OneBody, OxygenExchangeIsSymmetricOnlyUpToTheLastBits)
{
    const double swapped[9] = {0.1, 0.05, 0, -1.1, -0.2, 0.05, 1.2, 0.1, 0};
    EXPECT_EQ(x1b::value(swapped), 9.911368222032849);
    const double swapped_too[9] = {0, 0, 0, -1.05, 0.3, 0.1, 1.3, 0.2, 0};
    EXPECT_EQ(x1b::value(swapped_too), 32.72998651461364);
}

// Number of terms of each monomial (one or two).
const int terms[49] = {1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 2, 1, 2, 2, 2, 2,
                       2, 2, 2, 2, 1, 2, 1, 1, 2, 1, 2, 2, 2, 2, 1, 2, 2, 1, 2, 1, 2, 2, 2, 2};

TEST(OneBodyMonomials, UnitVariablesCountTerms)
{
    const double v[3] = {1, 1, 1};
    double mono[50];
    mono[49] = -1.0;
    x1b::eval(v, mono);
    for (int k = 0; k < 49; ++k) {
        EXPECT_EQ(mono[k], terms[k]) << k;
    }
    EXPECT_EQ(mono[49], -1.0) << "nothing past the 49 monomials is written";
}

TEST(OneBodyMonomials, PowersOfASingleVariable)
{
    const double t = 1.3;
    // v = (0, 0, t): the pure powers of v2; v = (t, 0, 0) or (0, t, 0): of the C-O variables.
    const int v2_powers[6] = {0, 5, 11, 15, 29, 44};
    const int co_powers[6] = {1, 2, 7, 17, 25, 38};
    const double inputs[3][3] = {{0, 0, t}, {t, 0, 0}, {0, t, 0}};
    for (int which = 0; which < 3; ++which) {
        double mono[49];
        x1b::eval(inputs[which], mono);
        const int* powers = which == 0 ? v2_powers : co_powers;
        double expected[49] = {};
        double p = 1.0;
        for (int d = 0; d < 6; ++d) {
            p = p * t;
            expected[powers[d]] = p;
        }
        for (int k = 0; k < 49; ++k) {
            EXPECT_EQ(mono[k], expected[k]) << "input " << which << " entry " << k;
        }
    }
}

TEST(OneBodyMonomials, ExchangeOfTheCarbonOxygenVariables)
{
    // Outputs with both variables in one term are equal only in exact
    // arithmetic; the others are equal bit for bit.
    const int order_dependent[] = {8, 12, 13, 18, 24, 26, 27, 30, 32, 36, 37, 39, 40, 41, 42, 43, 48};
    const double v[3] = {1.0882756281743986, 0.9513789605628864, 1.0230936962793913};
    const double w[3] = {v[1], v[0], v[2]};
    double a[49], b[49];
    x1b::eval(v, a);
    x1b::eval(w, b);
    for (int k = 0; k < 49; ++k) {
        bool dependent = false;
        for (int d : order_dependent) {
            dependent = dependent || d == k;
        }
        if (dependent) {
            EXPECT_NEAR(a[k], b[k], 1e-15 * std::fabs(a[k])) << k;
        } else {
            EXPECT_EQ(a[k], b[k]) << k;
        }
    }
}

} // namespace
