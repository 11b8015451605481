// Physical two-body baseline: reference values are exact doubles, so every
// comparison of a value is bit for bit.
#include <kestrane/sapt-s.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "engines/numbers.h"
#include "worked.h"

namespace {

using Dimer = std::array<double, 18>;

// Molecule A on the x axis at the origin; molecule B given.
Dimer with_b(double cx, double cy, double cz, double o1x, double o1y,
             double o1z, double o2x, double o2y, double o2z)
{
    return {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
            cx, cy, cz, o1x, o1y, o1z, o2x, o2y, o2z};
}

TEST(Sapt, WorkedGeometriesBitExact)
{
    for (const worked::Pair& w : worked::pairs) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(x2b::sapt_sr(w.xyz), w.sapt_sr);
        EXPECT_EQ(x2b::sapt_lr(w.xyz), w.sapt_lr);
        EXPECT_EQ(x2b::sapt_s(w.xyz), w.sapt);
    }
}

// Swapping the oxygens of a molecule or exchanging the molecules sums the
// same terms in another order: equal to rounding, and a pair, site or
// charge given to the wrong atom shows far above it.
TEST(Sapt, LikeAtomPermutationsChangeOnlyTheRounding)
{
    // Atom order after each permutation of C_A, O1_A, O2_A, C_B, O1_B, O2_B.
    const int permutations[3][6] = {
        {0, 2, 1, 3, 4, 5}, {0, 1, 2, 3, 5, 4}, {3, 4, 5, 0, 1, 2}};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-0.15, 0.15);
    std::vector<Dimer> geometries;
    for (const worked::Pair& w : worked::pairs) {
        Dimer x;
        std::copy(w.xyz, w.xyz + 18, x.begin());
        geometries.push_back(x);
    }
    for (int n = 0; n < 20; ++n) {
        Dimer x = geometries[n % 3];
        for (double& c : x) {
            c += u(rng);
        }
        geometries.push_back(x);
    }
    for (const Dimer& x : geometries) {
        for (const auto& p : permutations) {
            Dimer y;
            for (int atom = 0; atom < 6; ++atom) {
                for (int k = 0; k < 3; ++k) {
                    y[3 * atom + k] = x[3 * p[atom] + k];
                }
            }
            // A few units in the last place of the group sums: terms below
            // ten in the short-range part, up to several hundred long-range.
            EXPECT_NEAR(x2b::sapt_sr(y.data()), x2b::sapt_sr(x.data()), 1e-14);
            EXPECT_NEAR(x2b::sapt_lr(y.data()), x2b::sapt_lr(x.data()), 1e-12);
        }
    }
}

TEST(Sapt, CoincidentMoleculesShortRangeFiniteLongRangeNaN)
{
    const Dimer x = with_b(0, 0, 0, 1.16, 0, 0, -1.16, 0, 0);
    EXPECT_EQ(x2b::sapt_sr(x.data()), 238908.95176820972);
    EXPECT_TRUE(std::isnan(x2b::sapt_lr(x.data())));
    EXPECT_TRUE(std::isnan(x2b::sapt_s(x.data())));
}

TEST(Sapt, NaNWhereSitesCoincide)
{
    // C_B on C_A, B turned out of A's axis: one coincident pair suffices.
    const Dimer cc = with_b(0, 0, 0, 0, 0, 1.16, 0, 0, -1.16);
    EXPECT_TRUE(std::isfinite(x2b::sapt_sr(cc.data())));
    EXPECT_TRUE(std::isnan(x2b::sapt_lr(cc.data())));
    EXPECT_TRUE(std::isnan(x2b::sapt_s(cc.data())));

    // O1_A on C_A: the bond site on that bond is 0/0.
    Dimer bond;
    std::copy(worked::t_shape, worked::t_shape + 18, bond.begin());
    bond[3] = 0;
    EXPECT_TRUE(std::isfinite(x2b::sapt_sr(bond.data())));
    EXPECT_TRUE(std::isnan(x2b::sapt_lr(bond.data())));
    EXPECT_TRUE(std::isnan(x2b::sapt_s(bond.data())));
}

TEST(Sapt, ShortRangeUnderflowsToZeroFarApart)
{
    const Dimer x = with_b(200, 0, 0, 201.16, 0, 0, 198.84, 0, 0);
    EXPECT_EQ(x2b::sapt_sr(x.data()), 0.0);
}

TEST(SaptTerms, Exponential)
{
    const double p[3] = {0.1, 0.05, 0};
    const double q[3] = {1.2, 0.1, 3.05};
    EXPECT_EQ(x2b::exponential_t<double>(p, q, 10.0, 4.0),
              0.05126554993220726);
    EXPECT_EQ(x2b::exponential_t<double>(q, p, 10.0, 4.0),
              0.05126554993220726);
    EXPECT_EQ(x2b::exponential_t<double>(p, p, 10.0, 4.0), std::exp(10.0));
}

TEST(SaptTerms, BondSite)
{
    struct Case {
        std::array<double, 3> c, o, site;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1.16, 0, 0}, {0.8456, 0, 0}},
        {{0, 0, 0}, {2, 0, 0}, {0.8456, 0, 0}},
        // Scaling the unit vector, not 0.8456*d before dividing by r.
        {{0.1, 0.05, 0},
         {1.2, 0.1, 0.05},
         {0.9438582885730373, 0.08835719493513808, 0.03835719493513807}},
    };
    for (const auto& tc : cases) {
        double out[3];
        x2b::site_t<double>(tc.c.data(), tc.o.data(), out);
        EXPECT_EQ(out[0], tc.site[0]);
        EXPECT_EQ(out[1], tc.site[1]);
        EXPECT_EQ(out[2], tc.site[2]);
    }

    const double c[3] = {0.3, -0.2, 0.1};
    double out[3];
    x2b::site_t<double>(c, c, out);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
}

TEST(SaptTerms, DampedPairTerms)
{
    const double o[3] = {0, 0, 0};
    const double z4[3] = {0, 0, 4};
    EXPECT_EQ(x2b::qq_t<double>(o, z4, 1.0, 1.0, 1.0), 0.22710545138908228);
    EXPECT_EQ(x2b::xC6_t<double>(o, z4, 1.0, 1.0), 2.7020014258440886e-05);
    EXPECT_EQ(x2b::xC8_t<double>(o, z4, 1.0, 1.0), 3.259801405026898e-07);

    // Values that a different association would miss in the last bit.
    const double p[3] = {0.1, 0.05, 0};
    const double q[3] = {1.2, 0.1, 3.05};
    EXPECT_EQ(x2b::qq_t<double>(p, q, 1.5, 3.0, -7.0), -6.182965908069133);
    EXPECT_EQ(x2b::xC6_t<double>(p, q, 2.0, 1000.0), 0.405275695406589);
    EXPECT_EQ(x2b::xC8_t<double>(p, q, 2.0, 1000.0), 0.016907731679558252);

    // Far apart the damping is exactly 1.
    const double z100[3] = {0, 0, 100};
    EXPECT_EQ(x2b::qq_t<double>(o, z100, 1.0, 2.0, 3.0), 0.06);

    // Coincident sites: 0/0.
    EXPECT_TRUE(std::isnan(x2b::qq_t<double>(p, p, 1.5, 3.0, -7.0)));
    EXPECT_TRUE(std::isnan(x2b::xC6_t<double>(p, p, 2.0, 1000.0)));
    EXPECT_TRUE(std::isnan(x2b::xC8_t<double>(p, p, 2.0, 1000.0)));
}


// ---- differentiation number types -----------------------------------------

enum class Part { sr, lr, s };

template <typename T>
T part_t(Part part, const T* x)
{
    switch (part) {
    case Part::sr:
        return x2b::sapt_sr_t<T>(x);
    case Part::lr:
        return x2b::sapt_lr_t<T>(x);
    default:
        return x2b::sapt_s_t<T>(x);
    }
}

const Part parts[] = {Part::sr, Part::lr, Part::s};

const char* part_name(Part part)
{
    return part == Part::sr ? "sapt_sr" : part == Part::lr ? "sapt_lr" : "sapt_s";
}

template <typename T>
std::array<T, 18> to_numbers(const double* x)
{
    std::array<T, 18> y;
    for (int k = 0; k < 18; ++k) {
        y[k] = T(x[k]);
    }
    return y;
}

// Gradient from each differentiation type, one evaluation per coordinate
// for the forward types, one graph for the reverse type.
template <typename T>
std::array<double, 18> gradient_forward(Part part, const double* x)
{
    std::array<double, 18> g;
    for (int i = 0; i < 18; ++i) {
        auto y = to_numbers<T>(x);
        y[i][1] = 1.0;
        g[i] = part_t(part, y.data())[1];
    }
    return g;
}

std::array<double, 18> gradient_dual2(Part part, const double* x)
{
    std::array<double, 18> g;
    for (int i = 0; i < 18; ++i) {
        auto y = to_numbers<kestrane::internal::dual2>(x);
        y[i].val.grad = 1.0;
        g[i] = part_t(part, y.data()).val.grad;
    }
    return g;
}

// Reverse mode: gradient and Hessian from one graph.
std::array<double, 18> gradient_var(Part part, const double* x,
                                    Eigen::MatrixXd* hessian = nullptr)
{
    Eigen::Matrix<kestrane::internal::var, Eigen::Dynamic, 1> y(18);
    for (int k = 0; k < 18; ++k) {
        y[k] = kestrane::internal::var(x[k]);
    }
    const kestrane::internal::var e = part_t(part, y.data());
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(e, y, g);
    if (hessian) {
        *hessian = h;
    }
    std::array<double, 18> out;
    for (int k = 0; k < 18; ++k) {
        out[k] = g[k];
    }
    return out;
}

const double tilted[18] = {0.05, -0.02, 0.01, 1.15, 0.12, -0.03, -1.13, -0.1, 0.06,
                           0.4,  3.3,   1.2,  0.5,  4.2,  1.9,   0.2,   2.5,  0.45};

const double* const derivative_geometries[] = {worked::t_shape, worked::parallel,
                                               worked::collinear, tilted};

TEST(SaptNumbers, ValuePartsEqualDouble)
{
    for (const worked::Pair& w : worked::pairs) {
        for (const Part part : parts) {
            SCOPED_TRACE(std::string(w.name) + " " + part_name(part));
            const double ref = part_t(part, w.xyz);
            const auto r1 = to_numbers<kestrane::internal::real1>(w.xyz);
            const auto r2 = to_numbers<kestrane::internal::real2>(w.xyz);
            const auto d2 = to_numbers<kestrane::internal::dual2>(w.xyz);
            const auto v = to_numbers<kestrane::internal::var>(w.xyz);
            EXPECT_EQ(autodiff::val(part_t(part, r1.data())), ref);
            EXPECT_EQ(autodiff::val(part_t(part, r2.data())), ref);
            EXPECT_EQ(autodiff::val(part_t(part, d2.data())), ref);
            EXPECT_EQ(autodiff::val(part_t(part, v.data())), ref);
        }
    }
}

TEST(SaptNumbers, GradientsMatchCentralDifferences)
{
    const double h = 1e-5;
    for (const auto& x : derivative_geometries) {
        for (const Part part : parts) {
            SCOPED_TRACE(part_name(part));
            const auto g1 = gradient_forward<kestrane::internal::real1>(part, x);
            const auto g2 = gradient_forward<kestrane::internal::real2>(part, x);
            const auto gd = gradient_dual2(part, x);
            const auto gv = gradient_var(part, x);
            for (int i = 0; i < 18; ++i) {
                SCOPED_TRACE(i);
                Dimer plus;
                std::copy(x, x + 18, plus.begin());
                Dimer minus = plus;
                plus[i] += h;
                minus[i] -= h;
                const double fd =
                    (part_t(part, plus.data()) - part_t(part, minus.data()))
                    / (2 * h);
                // O(h^2) truncation plus rounding of sums of several hundred
                // divided by h.
                const double tol = 1e-6 * (1.0 + std::abs(fd));
                EXPECT_NEAR(g1[i], fd, tol);
                EXPECT_NEAR(g2[i], fd, tol);
                EXPECT_NEAR(gd[i], fd, tol);
                EXPECT_NEAR(gv[i], fd, tol);
            }
        }
    }
}

// Second derivatives of the three second-order types against each other:
// reverse Hessian, dual mixed derivatives and forward directional ones.
TEST(SaptNumbers, SecondDerivativesAgreeAcrossTypes)
{
    for (const Part part : parts) {
        SCOPED_TRACE(part_name(part));
        Eigen::MatrixXd hv;
        gradient_var(part, tilted, &hv);
        for (int i = 0; i < 18; ++i) {
            auto r = to_numbers<kestrane::internal::real2>(tilted);
            r[i][1] = 1.0;
            const double diag = part_t(part, r.data())[2];
            // Different but equally valid operation orders: a few ulps of
            // terms of size ~1e3.
            const double tol = 1e-9 * (1.0 + std::abs(hv(i, i)));
            EXPECT_NEAR(diag, hv(i, i), tol) << i;
            for (int j = i; j < 18; ++j) {
                auto d = to_numbers<kestrane::internal::dual2>(tilted);
                d[i].grad.val = 1.0;
                d[j].val.grad = 1.0;
                const double mixed = part_t(part, d.data()).grad.grad;
                EXPECT_NEAR(mixed, hv(i, j), tol) << i << "," << j;
                EXPECT_NEAR(hv(j, i), hv(i, j), tol) << i << "," << j;
            }
        }
    }
}

} // namespace
