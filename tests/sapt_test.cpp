// Physical two-body baseline: reference values are exact doubles, so every
// comparison of a value is bit for bit.
#include <kestrane/sapt-s.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include <Eigen/Core>

#include "numbers.h"

namespace {

using Dimer = std::array<double, 18>;

// Molecule A on the x axis at the origin; molecule B given.
Dimer with_b(double cx, double cy, double cz, double o1x, double o1y,
             double o1z, double o2x, double o2y, double o2z)
{
    return {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
            cx, cy, cz, o1x, o1y, o1z, o2x, o2y, o2z};
}

const Dimer t_shape = with_b(0, 0, 4, 0, 0, 5.16, 0, 0, 2.84);
const Dimer parallel = with_b(0, 0, 3.5, 1.16, 0, 3.5, -1.16, 0, 3.5);
const Dimer collinear = with_b(6, 0, 0, 7.16, 0, 0, 4.84, 0, 0);

struct Worked {
    const char* name;
    Dimer x;
    double sr, lr, s;
};

const Worked worked[] = {
    {"T shape", t_shape, 0.8826151419051385, -1.9897385683714137,
     -1.1071234264662753},
    {"parallel", parallel, 0.14322503469045034, -0.06963352384010768,
     0.07359151085034266},
    {"collinear", collinear, 0.027820212842627656, -0.10767135903133819,
     -0.07985114618871053},
};

TEST(Sapt, WorkedGeometriesBitExact)
{
    for (const auto& w : worked) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(x2b::sapt_sr(w.x.data()), w.sr);
        EXPECT_EQ(x2b::sapt_lr(w.x.data()), w.lr);
        EXPECT_EQ(x2b::sapt_s(w.x.data()), w.s);
        EXPECT_EQ(x2b::sapt_sr_t<double>(w.x.data()), w.sr);
        EXPECT_EQ(x2b::sapt_lr_t<double>(w.x.data()), w.lr);
        EXPECT_EQ(x2b::sapt_s_t<double>(w.x.data()), w.s);
    }
}

// The group sums of the T shape, rebuilt from the term functions: pins a
// wrong constant, pair or argument order to its group.
TEST(Sapt, ShortRangeGroupsOfTShape)
{
    const double* x = t_shape.data();
    const double *c_a = x, *o1_a = x + 3, *o2_a = x + 6;
    const double *c_b = x + 9, *o1_b = x + 12, *o2_b = x + 15;
    auto e = [](const double* p, const double* q, double a, double b) {
        return x2b::exponential_t<double>(p, q, a, b);
    };
    const double a_oo = 11.210441, b_oo = 4.0202795;
    const double a_co = 11.333682, b_co = 4.5074401;
    const double a_cc = 11.399839, b_cc = 5.0932632;

    const double oo = e(o1_a, o1_b, a_oo, b_oo) + e(o1_a, o2_b, a_oo, b_oo)
                      + e(o2_a, o1_b, a_oo, b_oo) + e(o2_a, o2_b, a_oo, b_oo);
    const double co = e(o1_a, c_b, a_co, b_co) + e(o2_a, c_b, a_co, b_co)
                      + e(o1_b, c_a, a_co, b_co) + e(o2_b, c_a, a_co, b_co);
    const double cc = e(c_a, c_b, a_cc, b_cc);

    EXPECT_EQ(oo, 0.6507928942067848);
    EXPECT_EQ(co, 0.23169548754330818);
    EXPECT_EQ(cc, 0.00012676015504551824);
    EXPECT_EQ(oo + co + cc, x2b::sapt_sr(x));
}

TEST(Sapt, LongRangeGroupsOfTShape)
{
    const double* x = t_shape.data();
    const double *c_a = x, *o1_a = x + 3, *o2_a = x + 6;
    const double *c_b = x + 9, *o1_b = x + 12, *o2_b = x + 15;
    double m1_a[3], m2_a[3], m1_b[3], m2_b[3];
    x2b::site_t<double>(c_a, o1_a, m1_a);
    x2b::site_t<double>(c_a, o2_a, m2_a);
    x2b::site_t<double>(c_b, o1_b, m1_b);
    x2b::site_t<double>(c_b, o2_b, m2_b);

    const double q_o = 4.334530771454755;
    const double q_c = 29.7333485513013;
    const double q_m = -19.201205958236596;
    auto qq = [](const double* p, const double* q, double d, double qa,
                 double qb) { return x2b::qq_t<double>(p, q, d, qa, qb); };
    auto c6 = [](const double* p, const double* q, double d, double c) {
        return x2b::xC6_t<double>(p, q, d, c);
    };
    auto c8 = [](const double* p, const double* q, double d, double c) {
        return x2b::xC8_t<double>(p, q, d, c);
    };

    const double qq_oo = qq(o1_a, o1_b, 1.4968485, q_o, q_o)
                         + qq(o1_a, o2_b, 1.4968485, q_o, q_o)
                         + qq(o2_a, o1_b, 1.4968485, q_o, q_o)
                         + qq(o2_a, o2_b, 1.4968485, q_o, q_o);
    const double qq_oc = qq(o1_a, c_b, 1.8797629, q_o, q_c)
                         + qq(o2_a, c_b, 1.8797629, q_o, q_c)
                         + qq(o1_b, c_a, 1.8797629, q_o, q_c)
                         + qq(o2_b, c_a, 1.8797629, q_o, q_c);
    const double qq_cc = qq(c_a, c_b, 2.1958809, q_c, q_c);
    const double qq_om = qq(o1_a, m1_b, 1.9648279, q_o, q_m)
                         + qq(o1_a, m2_b, 1.9648279, q_o, q_m)
                         + qq(o2_a, m1_b, 1.9648279, q_o, q_m)
                         + qq(o2_a, m2_b, 1.9648279, q_o, q_m)
                         + qq(o1_b, m1_a, 1.9648279, q_o, q_m)
                         + qq(o1_b, m2_a, 1.9648279, q_o, q_m)
                         + qq(o2_b, m1_a, 1.9648279, q_o, q_m)
                         + qq(o2_b, m2_a, 1.9648279, q_o, q_m);
    const double qq_cm = qq(c_a, m1_b, 2.6032461, q_c, q_m)
                         + qq(c_a, m2_b, 2.6032461, q_c, q_m)
                         + qq(c_b, m1_a, 2.6032461, q_c, q_m)
                         + qq(c_b, m2_a, 2.6032461, q_c, q_m);
    const double qq_mm = qq(m1_a, m1_b, 5.2350982, q_m, q_m)
                         + qq(m1_a, m2_b, 5.2350982, q_m, q_m)
                         + qq(m2_a, m1_b, 5.2350982, q_m, q_m)
                         + qq(m2_a, m2_b, 5.2350982, q_m, q_m);
    const double c6_oo = c6(o1_a, o1_b, 2.5924278, 1042.6642)
                         + c6(o1_a, o2_b, 2.5924278, 1042.6642)
                         + c6(o2_a, o1_b, 2.5924278, 1042.6642)
                         + c6(o2_a, o2_b, 2.5924278, 1042.6642);
    const double c6_oc = c6(o1_a, c_b, 1.8139783, -1383.4479)
                         + c6(o2_a, c_b, 1.8139783, -1383.4479)
                         + c6(o1_b, c_a, 1.8139783, -1383.4479)
                         + c6(o2_b, c_a, 1.8139783, -1383.4479);
    const double c6_cc = c6(c_a, c_b, 1.7584847, 3480.8543);
    const double c8_oo = c8(o1_a, o1_b, 1.0769328, -13516.797)
                         + c8(o1_a, o2_b, 1.0769328, -13516.797)
                         + c8(o2_a, o1_b, 1.0769328, -13516.797)
                         + c8(o2_a, o2_b, 1.0769328, -13516.797);
    const double c8_oc = c8(o1_a, c_b, 0.67472291, 20217.414)
                         + c8(o2_a, c_b, 0.67472291, 20217.414)
                         + c8(o1_b, c_a, 0.67472291, 20217.414)
                         + c8(o2_b, c_a, 0.67472291, 20217.414);
    const double c8_cc = c8(c_a, c_b, 3.0176726, -26899.552);

    EXPECT_EQ(qq_oo, 18.63651577075152);
    EXPECT_EQ(qq_oc, 130.63175241232432);
    EXPECT_EQ(qq_cc, 220.686653908864);
    EXPECT_EQ(qq_om, -169.2659072519725);
    EXPECT_EQ(qq_cm, -577.5620936215748);
    EXPECT_EQ(qq_mm, 375.6960336997536);
    EXPECT_EQ(c6_oo, 1.7969650848283165);
    EXPECT_EQ(c6_oc, -1.0804129727656153);
    EXPECT_EQ(c6_cc, 0.47193242625321213);
    EXPECT_EQ(c8_oo, -0.02941781488456728);
    EXPECT_EQ(c8_oc, 0.002328349151003838);
    EXPECT_EQ(c8_cc, -0.3487015860648552);

    const double lr = qq_oo + qq_oc + qq_cc + qq_om + qq_cm + qq_mm - c6_oo
                      - c6_oc - c6_cc - c8_oo - c8_oc - c8_cc;
    EXPECT_EQ(lr, x2b::sapt_lr(x));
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
    Dimer bond = t_shape;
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

TEST(Sapt, BaselineIsSumOfPartsBitForBit)
{
    std::mt19937_64 rng(20260412);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 0; n < 400; ++n) {
        Dimer x;
        for (int k = 0; k < 18; ++k) {
            x[k] = (k < 9 ? 1.3 : 4.0) * u(rng);
        }
        x[9] += 3.0; // keep B mostly clear of A
        SCOPED_TRACE(n);
        const double sr = x2b::sapt_sr(x.data());
        const double lr = x2b::sapt_lr(x.data());
        EXPECT_EQ(x2b::sapt_s(x.data()), sr + lr);
    }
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
std::array<T, 18> to_numbers(const Dimer& x)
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
std::array<double, 18> gradient_forward(Part part, const Dimer& x)
{
    std::array<double, 18> g;
    for (int i = 0; i < 18; ++i) {
        auto y = to_numbers<T>(x);
        y[i][1] = 1.0;
        g[i] = part_t(part, y.data())[1];
    }
    return g;
}

std::array<double, 18> gradient_dual2(Part part, const Dimer& x)
{
    std::array<double, 18> g;
    for (int i = 0; i < 18; ++i) {
        auto y = to_numbers<kit::dual2>(x);
        y[i].val.grad = 1.0;
        g[i] = part_t(part, y.data()).val.grad;
    }
    return g;
}

// Reverse mode: gradient and Hessian from one graph.
std::array<double, 18> gradient_var(Part part, const Dimer& x,
                                    Eigen::MatrixXd* hessian = nullptr)
{
    Eigen::Matrix<kit::var, Eigen::Dynamic, 1> y(18);
    for (int k = 0; k < 18; ++k) {
        y[k] = kit::var(x[k]);
    }
    const kit::var e = part_t(part, y.data());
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

const Dimer tilted = {0.05, -0.02, 0.01, 1.15, 0.12, -0.03, -1.13, -0.1, 0.06,
                      0.4, 3.3, 1.2, 0.5, 4.2, 1.9, 0.2, 2.5, 0.45};

const Dimer derivative_geometries[] = {t_shape, parallel, collinear, tilted};

TEST(SaptNumbers, ValuePartsEqualDouble)
{
    for (const auto& w : worked) {
        for (const Part part : parts) {
            SCOPED_TRACE(std::string(w.name) + " " + part_name(part));
            const double ref = part_t(part, w.x.data());
            const auto r1 = to_numbers<kit::real1>(w.x);
            const auto r2 = to_numbers<kit::real2>(w.x);
            const auto d2 = to_numbers<kit::dual2>(w.x);
            const auto v = to_numbers<kit::var>(w.x);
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
            const auto g1 = gradient_forward<kit::real1>(part, x);
            const auto g2 = gradient_forward<kit::real2>(part, x);
            const auto gd = gradient_dual2(part, x);
            const auto gv = gradient_var(part, x);
            for (int i = 0; i < 18; ++i) {
                SCOPED_TRACE(i);
                Dimer plus = x, minus = x;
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

// The derivative of a sum is the sum of the derivatives, exactly.
TEST(SaptNumbers, BaselineGradientIsSumOfParts)
{
    for (const auto& x : derivative_geometries) {
        const auto sr = gradient_forward<kit::real1>(Part::sr, x);
        const auto lr = gradient_forward<kit::real1>(Part::lr, x);
        const auto s = gradient_forward<kit::real1>(Part::s, x);
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(s[i], sr[i] + lr[i]) << i;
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
            auto r = to_numbers<kit::real2>(tilted);
            r[i][1] = 1.0;
            const double diag = part_t(part, r.data())[2];
            // Different but equally valid operation orders: a few ulps of
            // terms of size ~1e3.
            const double tol = 1e-9 * (1.0 + std::abs(hv(i, i)));
            EXPECT_NEAR(diag, hv(i, i), tol) << i;
            for (int j = i; j < 18; ++j) {
                auto d = to_numbers<kit::dual2>(tilted);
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
