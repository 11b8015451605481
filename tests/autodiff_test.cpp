// Tests of the differentiation layer: the number types' operations against
// hand-derived derivatives, the square root at zero, comparisons, the three
// drivers, graph lifetime and concurrent reverse Hessians.
#include <kestrane/autodiff/autodiff.h>

#include "operations.h"
#include "worked.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using autodiff::detail::Dual;
using autodiff::detail::Real;
using autodiff::reverse::detail::Variable;
using R1 = Real<1, double>;
using R2 = Real<2, double>;
using D1 = Dual<double, double>;
using D2 = Dual<D1, D1>;
using V = Variable<double>;

using operations::apply;
using operations::Op;
using worked::bits;

// Derivative parts agree with closed forms up to a few ulps: each type has
// its own association of the chain and product rules.
void expect_close(double expected, double actual, const std::string& what)
{
    // NaN never compares equal, so EXPECT_NEAR would always fail on a NaN expectation. A NaN
    // closed form, as from log of a negative base, instead requires the type to produce NaN as
    // well.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what;
        return;
    }
    // The tolerance is relative above 1 and absolute below it. An expected 2000 allows 2e-10,
    // while an expected 0.001 allows 1e-13. This keeps large second derivatives such as the "sqrt
    // small" case within reach of a few ulps.
    EXPECT_NEAR(expected, actual, 1e-13 * std::max(1.0, std::fabs(expected))) << what;
}

// ---- one table of operations, run through every number type ---------------

// Value, gradient and Hessian with respect to (a, b).
struct Derivs {
    // Every entry defaults to zero, so a driver that fills only some parts leaves the rest at zero
    // rather than garbage.
    double v = 0;
    double g[2] = {0, 0};
    double h[2][2] = {{0, 0}, {0, 0}};
};

// Hand-derived: f and its partials fa, fb, faa, fab, fbb.
Derivs closed_form(Op op, double a, double b)
{
    Derivs d;
    // The mixed partial is written to both off-diagonal entries, so every closed form is symmetric
    // by construction.
    auto set = [&d](double v, double fa, double fb, double faa, double fab, double fbb) {
        d.v = v;
        d.g[0] = fa;
        d.g[1] = fb;
        d.h[0][0] = faa;
        d.h[0][1] = d.h[1][0] = fab;
        d.h[1][1] = fbb;
    };
    // The constants below (2.5, -2.5, -0.3, 3, 0.3 and the exponents 2.5, 6, 1, 0, -8) are the
    // ones the test expects apply to use for each Op. Changing one side alone makes every number
    // type fail on that case.
    switch (op) {
    case Op::Add: set(a + b, 1, 1, 0, 0, 0); break;
    case Op::Sub: set(a - b, 1, -1, 0, 0, 0); break;
    case Op::Mul: set(a * b, b, a, 0, 1, 0); break;
    // For a/b: d/db = -a/b², d²/db² = 2a/b³ and d²/dadb = -1/b². The second derivative in a alone
    // is 0.
    case Op::Div: set(a / b, 1 / b, -a / (b * b), 0, -1 / (b * b), 2 * a / (b * b * b)); break;
    case Op::Pow: {
        // With p = a^b: fa = b·p/a, fb = p·ln a, and fab = p/a·(1 + b·ln a). The log requires a >
        // 0, which every Pow case in op_cases keeps.
        const double p = std::pow(a, b), l = std::log(a);
        set(p, b * p / a, p * l, b * (b - 1) * p / (a * a), p / a * (1 + b * l), p * l * l);
        break;
    }
    case Op::Neg: set(-a, -1, 0, 0, 0, 0); break;
    case Op::Plus: set(a, 1, 0, 0, 0, 0); break;
    case Op::Exp: set(std::exp(a), std::exp(a), 0, std::exp(a), 0, 0); break;
    case Op::Log: set(std::log(a), 1 / a, 0, -1 / (a * a), 0, 0); break;
    case Op::Sqrt:
        set(std::sqrt(a), 0.5 / std::sqrt(a), 0, -0.25 / (a * std::sqrt(a)), 0, 0);
        break;
    case Op::Sin: set(std::sin(a), std::cos(a), 0, -std::sin(a), 0, 0); break;
    case Op::Cos: set(std::cos(a), -std::sin(a), 0, -std::cos(a), 0, 0); break;
    case Op::AddC: set(a + 2.5, 1, 0, 0, 0, 0); break;
    case Op::CAdd: set(-2.5 + a, 1, 0, 0, 0, 0); break;
    case Op::SubC: set(a - 2.5, 1, 0, 0, 0, 0); break;
    case Op::CSub: set(2.5 - a, -1, 0, 0, 0, 0); break;
    case Op::MulC: set(a * -0.3, -0.3, 0, 0, 0, 0); break;
    case Op::CMul: set(3 * a, 3, 0, 0, 0, 0); break;
    case Op::DivC: set(a / -0.3, 1 / -0.3, 0, 0, 0, 0); break;
    case Op::CDiv: set(0.3 / a, -0.3 / (a * a), 0, 0.6 / (a * a * a), 0, 0); break;
    case Op::PowC:
        set(std::pow(a, 2.5), 2.5 * std::pow(a, 1.5), 0, 3.75 * std::pow(a, 0.5), 0, 0);
        break;
    // The base -1.3 is negative, which is only valid because the exponent is an integer. The first
    // derivative 6a⁵ is then negative, while the second 30a⁴ stays positive.
    case Op::PowInt: set(std::pow(a, 6), 6 * std::pow(a, 5), 0, 30 * std::pow(a, 4), 0, 0); break;
    case Op::PowOne: set(a, 1, 0, 0, 0, 0); break;
    case Op::PowZero: set(1, 0, 0, 0, 0, 0); break;
    case Op::PowNeg: set(std::pow(a, -8.0), -8 * std::pow(a, -9.0), 0, 72 * std::pow(a, -10.0), 0, 0); break;
    case Op::AddAssign: set(a + b, 1, 1, 0, 0, 0); break;
    case Op::MulAssign: set(a * b, b, a, 0, 1, 0); break;
    }
    // Ops without a second argument leave fb, fab and fbb at the zeros set here.
    return d;
}

// One pass per input with a unit seed on that input gives one gradient entry per pass. The value
// part is the same in both passes, so the last one stands.
Derivs via_real1(Op op, double a, double b)
{
    Derivs d;
    for (int k = 0; k < 2; ++k) {
        // The seed 1.0 on the k-th argument makes r[1] the partial with respect to that argument.
        // The other argument carries a zero first part.
        const R1 ra(a, k == 0 ? 1.0 : 0.0);
        const R1 rb(b, k == 1 ? 1.0 : 0.0);
        const R1 r = apply(op, ra, rb);
        d.v = r[0];
        d.g[k] = r[1];
    }
    // A first-order type has no second derivatives. NaN marks them as not computed, and compare is
    // called with second = false for this type.
    d.h[0][0] = d.h[0][1] = d.h[1][0] = d.h[1][1] = std::nan("");
    return d;
}

// Along the directions (1,0), (0,1) and (1,1); the mixed part follows from
// the three second directional derivatives.
Derivs via_real2(Op op, double a, double b)
{
    // Along (1,1) the second directional derivative is faa + 2fab + fbb, hence the mixed-part
    // formula below. For a*b: faa = fbb = 0 and the (1,1) direction gives 2, so fab = 1.
    Derivs d;
    const double dirs[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    double second[3];
    for (int k = 0; k < 3; ++k) {
        // Each R2 carries the value, the direction component as first part, and a zero second
        // part.
        const R2 r = apply(op, R2(a, dirs[k][0], 0.0), R2(b, dirs[k][1], 0.0));
        d.v = r[0];
        if (k < 2) d.g[k] = r[1];
        second[k] = r[2];
    }
    d.h[0][0] = second[0];
    d.h[1][1] = second[1];
    d.h[0][1] = d.h[1][0] = (second[2] - second[0] - second[1]) / 2;
    return d;
}

Derivs via_dual2(Op op, double a, double b)
{
    // The forward Hessian driver returns the matrix and passes back the value in u. The gradient
    // comes back as D1 numbers whose val parts are the first partials.
    Eigen::Matrix<D2, -1, 1> x(2);
    x << a, b;
    D2 u;
    Eigen::Matrix<D1, -1, 1> g;
    const auto f = [op](const Eigen::Matrix<D2, -1, 1>& y) { return apply(op, y[0], y[1]); };
    const Eigen::MatrixXd h = autodiff::detail::hessian(f, autodiff::detail::wrt(x),
                                                        autodiff::detail::at(x), u, g);
    Derivs d;
    d.v = autodiff::val(u);
    for (int i = 0; i < 2; ++i) {
        d.g[i] = g[i].val;
        for (int k = 0; k < 2; ++k) d.h[i][k] = h(i, k);
    }
    return d;
}

Derivs via_variable(Op op, double a, double b)
{
    // The two leaves are the only independent inputs. apply builds the graph for y on top of them,
    // and hessian differentiates y with respect to exactly these leaves.
    Eigen::Matrix<V, -1, 1> x(2);
    x << a, b;
    const V y = apply(op, x[0], x[1]);
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
    Derivs d;
    d.v = autodiff::val(y);
    for (int i = 0; i < 2; ++i) {
        d.g[i] = g[i];
        for (int k = 0; k < 2; ++k) d.h[i][k] = h(i, k);
    }
    return d;
}

struct OpCase {
    Op op;
    const char* name;
    double a, b;
};

// Each (a, b) stays inside its op's domain: positive a for log, sqrt and a variable exponent, and
// nonzero b for division. Unary cases pass b = 0, which the result does not depend on. "sqrt
// small" at 1e-3 has f'' ≈ -7906, which tests the relative tolerance.
const OpCase op_cases[] = {
    {Op::Add, "a+b", 1.3, -0.7},     {Op::Sub, "a-b", 1.3, -0.7},
    {Op::Mul, "a*b", 1.3, -0.7},     {Op::Div, "a/b", 1.3, -0.7},
    {Op::Div, "a/b small", 0.1, 3.0}, {Op::Pow, "pow(a,b)", 1.3, -0.7},
    {Op::Pow, "pow(a,b) b>1", 0.6, 2.4}, {Op::Neg, "-a", 1.3, 0},
    {Op::Exp, "exp", -0.35, 0},      {Op::Log, "log", 0.35, 0},
    {Op::Sqrt, "sqrt", 2.0, 0},      {Op::Sqrt, "sqrt small", 1e-3, 0},
    {Op::Sin, "sin", 0.9, 0},        {Op::Cos, "cos", 0.9, 0},
    {Op::Cos, "cos taper", 3.141592653589793 * 0.25, 0},
    {Op::Plus, "+a", 1.3, 0},        {Op::AddC, "a+2.5", 1.3, 0},
    {Op::CAdd, "-2.5+a", 1.3, 0},    {Op::SubC, "a-2.5", 1.3, 0},
    {Op::CSub, "2.5-a", 1.3, 0},     {Op::MulC, "a*-0.3", 1.3, 0},
    {Op::CMul, "3*a", 1.3, 0},       {Op::DivC, "a/-0.3", 1.3, 0},
    {Op::CDiv, "0.3/a", 1.3, 0},     {Op::PowC, "pow(a,2.5)", 1.3, 0},
    {Op::PowInt, "pow(a,6)", -1.3, 0}, {Op::PowOne, "pow(a,1.0)", 1.3, 0},
    {Op::PowZero, "pow(a,0)", 1.3, 0}, {Op::PowNeg, "pow(a,-8.0)", 1.3, 0},
    {Op::AddAssign, "a+=b", 1.3, -0.7}, {Op::MulAssign, "a*=b", 1.3, -0.7},
};

// The gradient is always checked. The Hessian is checked only when second is set, which excludes
// the first-order Real type.
void compare(const Derivs& expected, const Derivs& actual, const std::string& what, bool second)
{
    // Value parts are the plain double operation, bit for bit.
    EXPECT_EQ(bits(expected.v), bits(actual.v)) << what << " value";
    for (int i = 0; i < 2; ++i) {
        expect_close(expected.g[i], actual.g[i], what + " d" + std::to_string(i));
        if (!second) continue;
        for (int k = 0; k < 2; ++k)
            expect_close(expected.h[i][k], actual.h[i][k],
                         what + " d" + std::to_string(i) + std::to_string(k));
    }
}

TEST(AutodiffOps, EveryTypeMatchesHandDerivedDerivatives)
{
    // Every case goes through all four number types against the same hand-derived expectation, so
    // a disagreement names both the type and the op.
    for (const OpCase& c : op_cases) {
        const Derivs expected = closed_form(c.op, c.a, c.b);
        compare(expected, via_real1(c.op, c.a, c.b), std::string("Real1 ") + c.name, false);
        compare(expected, via_real2(c.op, c.a, c.b), std::string("Real2 ") + c.name, true);
        compare(expected, via_dual2(c.op, c.a, c.b), std::string("Dual2 ") + c.name, true);
        compare(expected, via_variable(c.op, c.a, c.b), std::string("Variable ") + c.name, true);
    }
}

// ---- Real: the product rule as written --------------------------------------

TEST(AutodiffReal, ProductRuleAndNegativeZero)
{
    // (a0 b0, a1 b0 + a0 b1, (a2 b0 + 2 a1 b1) + a0 b2)
    const R2 p = R2(2.0, 3.0, 5.0) * R2(4.0, -1.0, 2.0);
    // (2,3,5)·(4,-1,2): value 2·4 = 8, first part 3·4 + 2·(-1) = 10, second part (5·4 + 2·3·(-1))
    // + 2·2 = 18.
    EXPECT_EQ(p[0], 8.0);
    EXPECT_EQ(p[1], 10.0);
    EXPECT_EQ(p[2], 18.0);

    // The parts are derivatives, not Taylor coefficients: x^3 at 2 along 1.
    const R2 x(2.0, 1.0, 0.0);
    // The results are 8, then 3x² = 12, then 6x = 12. A Taylor coefficient would have given 6 for
    // the last part.
    const R2 cube = x * x * x;
    EXPECT_EQ(cube[0], 8.0);
    EXPECT_EQ(cube[1], 12.0);
    EXPECT_EQ(cube[2], 12.0);

    // A negative-zero product has a +0 value part; sums keep the sign.
    EXPECT_FALSE(std::signbit((R1(-0.0) * R1(1.0))[0]));
    EXPECT_FALSE(std::signbit((R2(-2.0) * R2(0.0))[0]));
    EXPECT_FALSE(std::signbit((R1(-2.0) * 0.0)[0]));
    // In IEEE arithmetic, -0 + -0 is -0. So addition passes the sign of a zero value through,
    // unlike multiplication above.
    EXPECT_TRUE(std::signbit((R1(-0.0) + R1(-0.0))[0]));
}

TEST(AutodiffDual, SecondOrderPartsOfPowers)
{
    // x = (2, 1, 1, 0): value, both first-order parts 1, mixed part 0.
    const D2 x(D1(2.0, 1.0), D1(1.0, 0.0));
    const D2 sq = x * x;
    const D2 cube = sq * x;
    // Seeding both first-order parts with 1 makes grad.grad the second derivative: 2 for x², and
    // 6x = 12 for x³. The two cross-first parts each equal the first derivative, 2x = 4 and 3x² =
    // 12.
    EXPECT_EQ(sq.val.val, 4.0);
    EXPECT_EQ(sq.val.grad, 4.0);
    EXPECT_EQ(sq.grad.val, 4.0);
    EXPECT_EQ(sq.grad.grad, 2.0);
    EXPECT_EQ(cube.val.val, 8.0);
    EXPECT_EQ(cube.val.grad, 12.0);
    EXPECT_EQ(cube.grad.val, 12.0);
    EXPECT_EQ(cube.grad.grad, 12.0);
}

// ---- square root at zero ----------------------------------------------------

// |(a, b)| at the origin, as a distance between coincident points.
template <typename T>
T norm(const T& a, const T& b)
{
    using std::sqrt;
    // At a = b = 0 the argument of sqrt is exactly 0, where the derivative 1/(2√0) is infinite.
    // The tests below pin down what each type returns there.
    return sqrt(a * a + b * b);
}

TEST(AutodiffSqrt, AtZeroPerType)
{
    // First- and second-order forward numbers: zero derivative parts.
    const R1 r1 = norm(R1(0.0, 1.0), R1(0.0, 0.0));
    EXPECT_EQ(r1[0], 0.0);
    EXPECT_EQ(r1[1], 0.0);
    // Both arguments are seeded along 1, so the radicand's first part is 2a + 2b = 0 and its
    // second part is 4. Even so, every part of the result is expected to be zero.
    const R2 r2 = norm(R2(0.0, 1.0, 0.0), R2(0.0, 1.0, 0.0));
    EXPECT_EQ(r2[0], 0.0);
    EXPECT_EQ(r2[1], 0.0);
    EXPECT_EQ(r2[2], 0.0);

    // Second-order duals divide by the zero root.
    const Derivs d2 = [] {
        // The lambda is invoked at once, keeping x, u and g local. Only v, g[0], h(0,1) and h(1,1)
        // are copied out. The other Derivs entries stay at their zero defaults and are not
        // checked.
        Eigen::Matrix<D2, -1, 1> x(2);
        x << 0.0, 0.0;
        D2 u;
        Eigen::Matrix<D1, -1, 1> g;
        const auto f = [](const Eigen::Matrix<D2, -1, 1>& y) { return norm(y[0], y[1]); };
        const Eigen::MatrixXd h = autodiff::detail::hessian(f, autodiff::detail::wrt(x),
                                                            autodiff::detail::at(x), u, g);
        Derivs d;
        d.v = autodiff::val(u);
        d.g[0] = g[0].val;
        d.h[0][1] = h(0, 1);
        d.h[1][1] = h(1, 1);
        return d;
    }();
    // The value part is an exact zero even though the derivative parts are NaN.
    EXPECT_EQ(d2.v, 0.0);
    EXPECT_TRUE(std::isnan(d2.g[0]));
    EXPECT_TRUE(std::isnan(d2.h[0][1]));
    EXPECT_TRUE(std::isnan(d2.h[1][1]));

    // Reverse mode: the root is an active node, its infinite partial
    // propagates as IEEE arithmetic gives it.
    Eigen::Matrix<V, -1, 1> x(2);
    x << 0.0, 0.0;
    const V y = norm(x[0], x[1]);
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
    // Forward and reverse disagree here: the reverse gradient and Hessian entries come out NaN,
    // while Real gives zeros.
    EXPECT_EQ(y.value(), 0.0);
    EXPECT_TRUE(std::isnan(g[0]));
    EXPECT_TRUE(std::isnan(h(0, 0)));
    EXPECT_TRUE(std::isnan(h(1, 0)));
}

// A constant exponent never brings log(0) into the derivatives: r^6 and r^0
// at r = 0 keep finite derivatives in every type.
TEST(AutodiffPow, ConstantExponentAtZeroBase)
{
    // The exponent R2(6.0) has zero derivative parts. At base 0 the expected first part 6·0⁵ and
    // second part 30·0⁴ are both 0, and no log(0) term appears.
    const R2 r2 = pow(R2(0.0, 1.0, 0.0), R2(6.0));
    EXPECT_EQ(r2[0], 0.0);
    EXPECT_EQ(r2[1], 0.0);
    EXPECT_EQ(r2[2], 0.0);
    // An integer exponent 0 gives the constant 1 with zero derivative parts, even at base 0.
    const R2 r0 = pow(R2(0.0, 1.0, 0.0), 0);
    EXPECT_EQ(r0[0], 1.0);
    EXPECT_EQ(r0[1], 0.0);
    EXPECT_EQ(r0[2], 0.0);

    const D2 d = pow(D2(D1(0.0, 1.0), D1(1.0, 0.0)), D2(6));
    EXPECT_EQ(d.val.val, 0.0);
    EXPECT_EQ(d.val.grad, 0.0);
    EXPECT_EQ(d.grad.val, 0.0);
    EXPECT_EQ(d.grad.grad, 0.0);

    // The exponent leaf is passive: its partial log(0) * 0 = NaN is never used.
    Eigen::Matrix<V, -1, 1> x(1);
    x << 0.0;
    // At x = 0: g = 6·0⁵ + 2·(0+1) = 2 and h = 30·0⁴ + 2 = 2. A NaN from the exponent leaf would
    // have spoiled both.
    const V y = pow(x[0], V(6)) + pow(x[0] + 1.0, V(2));
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
    EXPECT_EQ(g[0], 2.0);
    EXPECT_EQ(h(0, 0), 2.0);
}

// ---- comparisons --------------------------------------------------------------

// Two numbers of equal value and different derivative parts, one smaller.
template <typename T>
void expect_value_comparisons(const T& a, const T& a_other_parts, const T& smaller,
                              const std::string& type)
{
    // Equality ignores derivative parts: numbers that differ only in their derivatives must
    // compare as equal under every operator.
    EXPECT_TRUE(a == a_other_parts) << type;
    EXPECT_FALSE(a != a_other_parts) << type;
    EXPECT_TRUE(a <= a_other_parts && a >= a_other_parts) << type;
    EXPECT_FALSE(a < a_other_parts || a > a_other_parts) << type;
    EXPECT_TRUE(smaller < a && a > smaller && smaller <= a && a >= smaller) << type;
    // Mixed comparisons are checked with a double or an int on either side of a value of 1.5.
    EXPECT_TRUE(a < 2.0 && 2.0 > a && a == 1.5 && 1.5 == a && a != 1 && 1 < a) << type;
    // A NaN value follows IEEE rules: every ordered comparison and == are false, and only != is
    // true.
    const T nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan < a || nan > a || nan == a || nan <= a || nan >= a) << type;
    EXPECT_TRUE(nan != a) << type;
}

TEST(AutodiffCompare, ValuePartsOnly)
{
    expect_value_comparisons(R1(1.5, 0.0), R1(1.5, -7.0), R1(1.0, 9.0), "Real1");
    expect_value_comparisons(R2(1.5, 0.0, 0.0), R2(1.5, 3.0, -4.0), R2(1.0, 9.0, 9.0), "Real2");
    expect_value_comparisons(D2(1.5), D2(D1(1.5, 2.0), D1(-3.0, 4.0)), D2(D1(1.0, 9.0), D1(9.0, 9.0)),
                             "Dual2");
    // Variables: distinct nodes of equal value are equal, whatever their
    // handles; a node made later may be the smaller one.
    const V a(1.5);
    // big - 2.0 is a node created after a, with value 1.0. It must still compare as smaller, so
    // ordering depends on values, not on node identity.
    const V big(3.0);
    expect_value_comparisons(a, V(1.5), big - 2.0, "Variable");
}

// ---- Variable handles ----------------------------------------------------------

TEST(AutodiffVariable, CopiesShareNodesAndDoublesMakeLeaves)
{
    // Copying a Variable copies the handle: both point at the same node, as the expr comparison
    // checks.
    V a(2.0);
    V b = a;
    EXPECT_EQ(a.expr, b.expr);
    V c;
    EXPECT_EQ(c.value(), 0.0);
    c = a;
    EXPECT_EQ(c.expr, a.expr);
    // Assigning a double rebinds c to a fresh leaf of that value, no longer a's node.
    c = 2.0;
    EXPECT_NE(c.expr, a.expr);
    EXPECT_EQ(c.value(), 2.0);

    // Only the shared leaf is differentiated: c is an independent constant.
    Eigen::Matrix<V, -1, 1> x(1);
    x[0] = a;
    // b shares a's node and c is a separate leaf with value 2, so y = 2a². Only a is in x: dy/da =
    // 4a = 8 and d²y/da² = 4.
    const V y = a * b * c;
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
    EXPECT_EQ(g[0], 8.0);
    EXPECT_EQ(h(0, 0), 4.0);
}

TEST(AutodiffVariable, GraphReleasesEveryReference)
{
    // refs counts the handles and graph nodes holding x's node. Each loop step adds a node x/(y+1)
    // that references x, which pushes the count past 100.
    V x(1.25);
    {
        V y = x * x;
        for (int i = 0; i < 100; ++i) y = exp(y * 1e-3) + x / (y + 1.0);
        EXPECT_GT(x.expr->refs.load(), 100u);
    }
    // Once the inner y goes out of scope, the whole graph is released and only x's own handle
    // remains.
    EXPECT_EQ(x.expr->refs.load(), 1u);
}

TEST(AutodiffVariable, HessianCornerCases)
{
    Eigen::Matrix<V, -1, 1> x(3);
    x << 1.0, 2.0, 3.0;
    Eigen::VectorXd g;

    // y does not depend on x[2]; its row and column are zero.
    Eigen::MatrixXd h = autodiff::reverse::detail::hessian(V(x[0] * x[1]), x, g);
    EXPECT_EQ(g, Eigen::Vector3d(2.0, 1.0, 0.0));
    Eigen::Matrix3d expected;
    expected << 0, 1, 0, 1, 0, 0, 0, 0, 0;
    EXPECT_EQ(h, expected);

    // y is a chosen leaf itself.
    h = autodiff::reverse::detail::hessian(x[1], x, g);
    EXPECT_EQ(g, Eigen::Vector3d(0.0, 1.0, 0.0));
    EXPECT_TRUE(h.isZero(0.0));

    // y depends on no chosen leaf.
    h = autodiff::reverse::detail::hessian(V(7.0) * V(2.0), x, g);
    EXPECT_TRUE(g.isZero(0.0));
    EXPECT_TRUE(h.isZero(0.0));
}

TEST(AutodiffVariable, DeepChainIsReleasedAndDifferentiated)
{
    Eigen::Matrix<V, -1, 1> x(2);
    x << 0.5, 3.0;
    {
        // y = (10⁶+1)·x0·x1 built as a million-link chain. So g0 = 1000001·3 = 3000003, g1 =
        // 1000001·0.5 = 500000.5 and h01 = 1000001, all exact in double. Both the Hessian pass and
        // the release of y at scope end run over the full million-node depth.
        V y = x[0] * x[1];
        const V step = x[0] * x[1];
        for (int i = 0; i < 1000000; ++i) y = y + step;
        Eigen::VectorXd g;
        const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
        EXPECT_EQ(g[0], 3000003.0);
        EXPECT_EQ(g[1], 500000.5);
        EXPECT_EQ(h(0, 1), 1000001.0);
        EXPECT_EQ(h(1, 0), 1000001.0);
        EXPECT_EQ(h(0, 0), 0.0);
    }
    // A chain whose every link is only held by the next one.
    V z = x[0];
    // Each link holds only its predecessor, so the value is 0.5 + 10⁶ = 1000000.5, exactly.
    for (int i = 0; i < 1000000; ++i) z = z + 1.0;
    EXPECT_EQ(z.value(), 1000000.5);
    z = 0.0; // releases the chain without recursion
    // After y, step and z are released, only x[0]'s own handle remains, so every intermediate node
    // was freed.
    EXPECT_EQ(x[0].expr->refs.load(), 1u);
}

// ---- drivers on a closed-form function ----------------------------------------

// f = x0^2 x1 + exp(x0 x2) + sqrt(x1^2 + x2^2) + x2^6
template <typename T>
T model(const T* x)
{
    using std::exp;
    using std::pow;
    using std::sqrt;
    // The parenthesisation fixes the order of the sums. The same order evaluated in double gives
    // the reference value that the drivers' value parts must match bit for bit.
    return ((x[0] * x[0] * x[1] + exp(x[0] * x[2])) + sqrt(x[1] * x[1] + x[2] * x[2])) +
           pow(x[2], T(6.0));
}

const double point[3] = {0.5, 1.5, -0.7};

// These are the hand-derived partials. The sqrt term contributes x1/s and x2/s, and x2⁶
// contributes 6x2⁵.
Eigen::Vector3d model_gradient()
{
    const double x0 = point[0], x1 = point[1], x2 = point[2];
    const double e = std::exp(x0 * x2), s = std::sqrt(x1 * x1 + x2 * x2);
    return {2 * x0 * x1 + x2 * e, x0 * x0 + x1 / s, x0 * e + x2 / s + 6 * std::pow(x2, 5)};
}

// The sqrt term gives x2²/s³, -x1·x2/s³ and x1²/s³. The lower triangle is copied from the upper
// one.
Eigen::Matrix3d model_hessian()
{
    const double x0 = point[0], x1 = point[1], x2 = point[2];
    const double e = std::exp(x0 * x2), s = std::sqrt(x1 * x1 + x2 * x2), s3 = s * s * s;
    Eigen::Matrix3d h;
    h(0, 0) = 2 * x1 + x2 * x2 * e;
    h(0, 1) = 2 * x0;
    h(0, 2) = e + x0 * x2 * e;
    h(1, 1) = x2 * x2 / s3;
    h(1, 2) = -x1 * x2 / s3;
    h(2, 2) = x0 * x0 * e + x1 * x1 / s3 + 30 * std::pow(x2, 4);
    h(1, 0) = h(0, 1);
    h(2, 0) = h(0, 2);
    h(2, 1) = h(1, 2);
    return h;
}

// Shapes are asserted first, so a size mismatch stops the test before any out-of-range element
// access.
void expect_close(const Eigen::MatrixXd& expected, const Eigen::MatrixXd& actual, const char* what)
{
    ASSERT_EQ(expected.rows(), actual.rows());
    ASSERT_EQ(expected.cols(), actual.cols());
    for (Eigen::Index i = 0; i < expected.rows(); ++i)
        for (Eigen::Index k = 0; k < expected.cols(); ++k)
            expect_close(expected(i, k), actual(i, k),
                         std::string(what) + " " + std::to_string(i) + "," + std::to_string(k));
}

TEST(AutodiffDrivers, ForwardGradient)
{
    Eigen::Array<R1, -1, 1> x(3);
    for (int i = 0; i < 3; ++i) x[i] = point[i];
    int calls = 0;
    // The forward gradient driver evaluates f once per seeded input, so 3 calls are expected for 3
    // inputs.
    const auto f = [&calls](const Eigen::Array<R1, -1, 1>& v) {
        ++calls;
        R1 y[3] = {v[0], v[1], v[2]};
        return model(y);
    };
    const Eigen::VectorXd g =
        autodiff::detail::gradient(f, autodiff::detail::wrt(x), autodiff::detail::at(x));
    EXPECT_EQ(calls, 3);
    expect_close(model_gradient(), g, "gradient");
    // After the driver returns, every input's first part must be back at 0.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i][1], 0.0) << "seed left on " << i;
}

TEST(AutodiffDrivers, ForwardHessian)
{
    Eigen::Matrix<D2, -1, 1> x(3);
    for (int i = 0; i < 3; ++i) x[i] = point[i];
    int calls = 0;
    const auto f = [&calls](const Eigen::Matrix<D2, -1, 1>& v) {
        ++calls;
        D2 y[3] = {v[0], v[1], v[2]};
        return model(y);
    };
    D2 u;
    Eigen::Matrix<D1, -1, 1> g;
    const Eigen::MatrixXd h =
        autodiff::detail::hessian(f, autodiff::detail::wrt(x), autodiff::detail::at(x), u, g);
    // 6 = 3·4/2 evaluations, one per upper-triangle pair (i, j).
    EXPECT_EQ(calls, 6); // n(n+1)/2
    expect_close(model_hessian(), h, "hessian");
    // Exact equality with the transpose shows that the lower triangle is a copy of the upper one.
    EXPECT_EQ(h, h.transpose()); // mirrored, not recomputed
    ASSERT_EQ(g.size(), 3);
    // g[i] is d/dx_i: it would be d/dx_j for the last j if the seeds were swapped.
    expect_close(model_gradient(), Eigen::Vector3d(g[0].val, g[1].val, g[2].val), "g");
    // The driver must leave every input with no derivative parts set.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(autodiff::detail::is_constant(x[i])) << i;
    // Value part is the double model, bit for bit.
    EXPECT_EQ(bits(autodiff::val(u)), bits(model(point)));
}

TEST(AutodiffDrivers, SeedsAreResetWhenTheFunctionThrows)
{
    Eigen::Array<R1, -1, 1> xr(2);
    xr << 1.0, 2.0;
    int calls = 0;
    const auto fr = [&calls](const Eigen::Array<R1, -1, 1>& v) {
        // The first evaluation succeeds and the second throws. The driver therefore exits mid-loop
        // with a seed set, and the checks below require that seed to have been cleared anyway.
        if (++calls == 2) throw std::runtime_error("stop");
        return v[0] * v[1];
    };
    EXPECT_THROW(autodiff::detail::gradient(fr, autodiff::detail::wrt(xr), autodiff::detail::at(xr)),
                 std::runtime_error);
    EXPECT_EQ(xr[0][1], 0.0);
    EXPECT_EQ(xr[1][1], 0.0);

    Eigen::Matrix<D2, -1, 1> xd(2);
    xd << 1.0, 2.0;
    calls = 0;
    const auto fd = [&calls](const Eigen::Matrix<D2, -1, 1>& v) {
        if (++calls == 2) throw std::runtime_error("stop");
        return v[0] * v[1];
    };
    D2 u;
    Eigen::Matrix<D1, -1, 1> g;
    EXPECT_THROW(autodiff::detail::hessian(fd, autodiff::detail::wrt(xd), autodiff::detail::at(xd), u, g),
                 std::runtime_error);
    // The Hessian driver must also clear its seeds when f throws.
    EXPECT_TRUE(autodiff::detail::is_constant(xd[0]) && autodiff::detail::is_constant(xd[1]));
}

TEST(AutodiffDrivers, ReverseHessianMatchesForward)
{
    Eigen::Matrix<V, -1, 1> x(3);
    for (int i = 0; i < 3; ++i) x[i] = point[i];
    V y;
    {
        // The locals copy the leaf handles and die at scope end. y alone keeps the graph alive,
        // still linked to x's nodes.
        V local[3] = {x[0], x[1], x[2]};
        y = model(local);
    }
    EXPECT_EQ(bits(y.value()), bits(model(point)));
    Eigen::VectorXd g;
    const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(y, x, g);
    expect_close(model_gradient(), g, "gradient");
    expect_close(model_hessian(), h, "hessian");
}

// A function of a few hundred operations over 18 inputs, like a two-body
// energy in miniature: forward and reverse Hessians agree to rounding.
template <typename T>
T coupled(const T* x)
{
    using std::cos;
    using std::exp;
    using std::pow;
    using std::sqrt;
    // 6 points of 3 coordinates give 15 distinct pairs. Each pair adds exponential, inverse
    // sixth-power and cosine terms of its distance.
    T sum = T(0.0);
    for (int i = 0; i < 6; ++i) {
        for (int j = i + 1; j < 6; ++j) {
            const T dx = x[3 * i] - x[3 * j];
            const T dy = x[3 * i + 1] - x[3 * j + 1];
            const T dz = x[3 * i + 2] - x[3 * j + 2];
            const T r = sqrt((dx * dx + dy * dy) + dz * dz);
            const T m = exp(T(1.1) * (T(1.2) - r)) / r;
            // The coefficient 0.3 + 0.01·i is computed in double and then wrapped, so it carries
            // no derivative.
            sum = sum + m * m * T(0.3 + 0.01 * i) - T(2.0) / pow(r, T(6)) + cos(r * T(0.5));
        }
    }
    return sum;
}

using worked::pair_near;

// The graph is rebuilt on every call on top of x's shared leaves. The locals go away before
// hessian runs, so only y holds the graph.
Eigen::MatrixXd reverse_hessian_of_coupled(const Eigen::Matrix<V, -1, 1>& x, Eigen::VectorXd& g)
{
    V y;
    {
        V local[18];
        for (int i = 0; i < 18; ++i) local[i] = x[i];
        y = coupled(local);
    }
    return autodiff::reverse::detail::hessian(y, x, g);
}

TEST(AutodiffDrivers, ReverseAgreesWithForwardOn18Coordinates)
{
    Eigen::Matrix<D2, -1, 1> xd(18);
    Eigen::Matrix<V, -1, 1> xv(18);
    for (int i = 0; i < 18; ++i) {
        xd[i] = pair_near[i];
        xv[i] = pair_near[i];
    }
    int calls = 0;
    const auto f = [&calls](const Eigen::Matrix<D2, -1, 1>& v) {
        ++calls;
        D2 y[18];
        for (int i = 0; i < 18; ++i) y[i] = v[i];
        return coupled(y);
    };
    D2 u;
    Eigen::Matrix<D1, -1, 1> gd;
    const Eigen::MatrixXd hf =
        autodiff::detail::hessian(f, autodiff::detail::wrt(xd), autodiff::detail::at(xd), u, gd);
    // 171 = 18·19/2 evaluations, one per upper-triangle pair.
    EXPECT_EQ(calls, 171);

    Eigen::VectorXd gv;
    const Eigen::MatrixXd hr = reverse_hessian_of_coupled(xv, gv);
    // Different arithmetic, same derivatives: agreement to rounding.
    const double scale = hf.cwiseAbs().maxCoeff();
    EXPECT_LE((hf - hr).cwiseAbs().maxCoeff(), 1e-12 * scale);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(gd[i].val, gv[i], 1e-12 * scale) << i;
    // Translation invariance: each row sums to ~0 per Cartesian direction.
    for (int i = 0; i < 18; ++i)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            // Moving every point along direction c leaves each dx, dy, dz unchanged. So the
            // gradient does not change, and the entries of row i over that direction's columns sum
            // to zero.
            for (int a = 0; a < 6; ++a) s += hr(i, 3 * a + c);
            EXPECT_NEAR(s, 0.0, 1e-12 * scale);
        }
}

TEST(AutodiffConcurrency, ReverseHessiansOnManyThreadsMatchSerial)
{
    Eigen::Matrix<V, -1, 1> x(18);
    for (int i = 0; i < 18; ++i) x[i] = pair_near[i];
    Eigen::VectorXd g_serial;
    // The serial result is computed before any thread starts, so it serves as the reference for
    // every thread.
    const Eigen::MatrixXd h_serial = reverse_hessian_of_coupled(x, g_serial);

    // Every thread builds its own graph on the shared leaves (their counts
    // change concurrently) and differentiates a shared graph as well.
    V shared;
    {
        V local[18];
        for (int i = 0; i < 18; ++i) local[i] = x[i];
        shared = coupled(local);
    }
    // Each thread writes only its own slot of the preallocated vectors, so no output is shared
    // between threads.
    constexpr int threads = 8;
    std::vector<Eigen::MatrixXd> h_own(threads), h_shared(threads);
    std::vector<Eigen::VectorXd> g_own(threads), g_shared(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int rep = 0; rep < 5; ++rep) {
                // Building a graph on the shared leaves changes their reference counts from all
                // threads at once.
                h_own[t] = reverse_hessian_of_coupled(x, g_own[t]);
                h_shared[t] = autodiff::reverse::detail::hessian(shared, x, g_shared[t]);
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) {
        for (Eigen::Index k = 0; k < h_serial.size(); ++k) {
            // Bit-for-bit equality: concurrent use must not change any result, not even by
            // rounding.
            ASSERT_EQ(bits(h_serial(k)), bits(h_own[t](k))) << t;
            ASSERT_EQ(bits(h_serial(k)), bits(h_shared[t](k))) << t;
        }
        for (int i = 0; i < 18; ++i) {
            ASSERT_EQ(bits(g_serial[i]), bits(g_own[t][i]));
            ASSERT_EQ(bits(g_serial[i]), bits(g_shared[t][i]));
        }
    }
    // Releasing the shared graph must bring every leaf back to its single handle, so no concurrent
    // count update was lost.
    shared = 0.0;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(x[i].expr->refs.load(), 1u) << i;
}

TEST(AutodiffVal, ValueOfEveryType)
{
    // val also accepts a plain double and returns it unchanged.
    EXPECT_EQ(autodiff::val(2.5), 2.5);
    EXPECT_EQ(autodiff::val(R1(2.5, 1.0)), 2.5);
    EXPECT_EQ(autodiff::val(R2(2.5, 1.0, 3.0)), 2.5);
    EXPECT_EQ(autodiff::val(D1(2.5, 1.0)), 2.5);
    EXPECT_EQ(autodiff::val(D2(D1(2.5, 1.0), D1(1.0, 4.0))), 2.5);
    // A Variable expression gives its value: 2.0 + 0.5 = 2.5.
    EXPECT_EQ(autodiff::val(V(2.0) + 0.5), 2.5);
}

} // namespace
