// The forward rules: for every operation, the parts of its result from the
// parts of its operands. Every forward number type and lane loop is made from
// these, so that a rule changed here changes in all of them.
//
// Two families, each pinned to the last bit by what is built on it:
// - dual_rule: one first-order rule per operation, generic over the value
//   and derivative part types. Dual<T,G> applies it to its own parts;
//   nested, with Dual<double,double> parts, the same rule gives the mixed
//   second-order part. The multi-direction dual applies it with double parts
//   in its first-order lanes and with Dual<double,double> parts in its pair
//   lanes.
// - real_rule: the value, first and second derivative along one direction,
//   for Real<1,T>, Real<2,T> and every lane of the multi-direction
//   first-order number.
// A rule is handed the values of the libm functions it needs, taken once at
// the innermost value: a lane loop calls none.
#pragma once

#include <array>
#include <cmath>
#include <type_traits>

// The arithmetic operators and the rules that make them, by the same names in
// both families: the operator, its rule on two numbers, on a number and a
// constant s (a OP s), and on a constant and a number (s OP a).
#define AUTODIFF_ARITHMETIC_OPERATORS(X) \
    X(+, Add, AddConstant, ConstantAdd)  \
    X(-, Sub, SubConstant, ConstantSub)  \
    X(*, Mul, MulConstant, ConstantMul)  \
    X(/, Div, DivConstant, ConstantDiv)

// The elementary functions of one argument: the function, and its rule in
// the dual family (made at a value by RULE::at); the real family names its
// rule by the function.
#define AUTODIFF_ELEMENTARY_FUNCTIONS(X) X(exp, Exp) X(log, Log) X(sqrt, Sqrt) X(sin, Sin) X(cos, Cos)

namespace autodiff {
namespace detail {

template <typename T, typename G>
struct Dual;

namespace dual_rule {

// A rule has value(a[, b]), the operation on innermost values, and its
// derivative part: the derivative part of c = op(a[, b]) from the operands'
// value and derivative parts (.val, .grad) and c's value part. Its form says
// how it is given:
// - linear: grad(a, [b,] c), which reads no value part and is linear in the
//   derivative parts, so that it holds part by part at any nesting;
// - factored, for one operand: combine(a.grad, factor(a.val, c)), a factor
//   that depends on the value parts only, applied to the derivative part;
// - general: grad(a, [b,] c).
enum class Form { linear, factored, general };

template <typename Rule, typename A, typename C>
inline auto grad(const Rule& rule, const A& a, const C& c) noexcept
{
    if constexpr (Rule::form == Form::factored) {
        return rule.combine(a.grad, rule.factor(a.val, c));
    } else {
        return rule.grad(a, c);
    }
}

// The rule at a number of any nesting: the value part first, by the rule at
// the next level in, then the derivative part.
template <typename Rule>
inline double apply(const Rule& rule, double a) noexcept
{
    return rule.value(a);
}

template <typename Rule, typename T, typename G>
inline Dual<T, G> apply(const Rule& rule, const Dual<T, G>& a) noexcept
{
    const T c = apply(rule, a.val);
    return {c, grad(rule, a, c)};
}

template <typename Rule>
inline double apply(const Rule& rule, double a, double b) noexcept
{
    return rule.value(a, b);
}

template <typename Rule, typename T, typename G>
inline Dual<T, G> apply(const Rule& rule, const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    const T c = apply(rule, a.val, b.val);
    return {c, rule.grad(a, b, c)};
}

// ---- arithmetic ------------------------------------------------------------

struct Add {
    static constexpr Form form = Form::linear;
    static double value(double a, double b) noexcept { return a + b; }
    template <typename A, typename C>
    static auto grad(const A& a, const A& b, const C&) noexcept { return a.grad + b.grad; }
};

struct Sub {
    static constexpr Form form = Form::linear;
    static double value(double a, double b) noexcept { return a - b; }
    template <typename A, typename C>
    static auto grad(const A& a, const A& b, const C&) noexcept { return a.grad - b.grad; }
};

struct Mul {
    static constexpr Form form = Form::general;
    static double value(double a, double b) noexcept { return a * b; }
    template <typename A, typename C>
    static auto grad(const A& a, const A& b, const C&) noexcept
    {
        return a.grad * b.val + a.val * b.grad;
    }
};

// c = a/b, c' = (a' - c b')/b.
struct Div {
    static constexpr Form form = Form::general;
    static double value(double a, double b) noexcept { return a / b; }
    template <typename A, typename C>
    static auto grad(const A& a, const A& b, const C& c) noexcept
    {
        return (a.grad - c * b.grad) / b.val;
    }
};

struct Neg {
    static constexpr Form form = Form::linear;
    static double value(double a) noexcept { return -a; }
    template <typename A, typename C>
    static auto grad(const A& a, const C&) noexcept { return -a.grad; }
};

// The operations with a constant s, all linear. A row: the rule's name, its
// value from a and s, its derivative part from d, the operand's.
#define AUTODIFF_DUAL_CONSTANT_RULES(X) \
    X(AddConstant, a + s, d)            \
    X(ConstantAdd, s + a, d)            \
    X(SubConstant, a - s, d)            \
    X(ConstantSub, s - a, -d)           \
    X(MulConstant, a * s, d * s)        \
    X(ConstantMul, s * a, s * d)        \
    X(DivConstant, a / s, d / s)

#define AUTODIFF_DUAL_CONSTANT_RULE(NAME, VALUE, GRAD)          \
    struct NAME {                                               \
        static constexpr Form form = Form::linear;              \
        double s;                                               \
        double value(double a) const noexcept { return VALUE; } \
        template <typename A, typename C>                       \
        auto grad(const A& x, const C&) const noexcept          \
        {                                                       \
            const auto& d = x.grad;                             \
            return GRAD;                                        \
        }                                                       \
    };
AUTODIFF_DUAL_CONSTANT_RULES(AUTODIFF_DUAL_CONSTANT_RULE)
#undef AUTODIFF_DUAL_CONSTANT_RULE
#undef AUTODIFF_DUAL_CONSTANT_RULES

// c = s/a, c' = -(c a')/a.
struct ConstantDiv {
    static constexpr Form form = Form::general;
    double s;
    double value(double a) const noexcept { return s / a; }
    template <typename A, typename C>
    auto grad(const A& a, const C& c) const noexcept { return -(c * a.grad) / a.val; }
};

// ---- elementary functions --------------------------------------------------

struct Exp {
    static constexpr Form form = Form::factored;
    double exp; // at the innermost value
    static Exp at(double a) noexcept { return {std::exp(a)}; }
    double value(double) const noexcept { return exp; }
    template <typename V>
    static V factor(const V&, const V& c) noexcept { return c; }
    template <typename G, typename V>
    static G combine(const G& g, const V& f) noexcept { return g * f; }
};

struct Log {
    static constexpr Form form = Form::factored;
    double log;
    static Log at(double a) noexcept { return {std::log(a)}; }
    double value(double) const noexcept { return log; }
    template <typename V>
    static V factor(const V& a, const V&) noexcept { return a; }
    template <typename G, typename V>
    static G combine(const G& g, const V& f) noexcept { return g / f; }
};

// Divides by the root: at zero the derivative parts are not finite.
struct Sqrt {
    static constexpr Form form = Form::factored;
    double sqrt;
    static Sqrt at(double a) noexcept { return {std::sqrt(a)}; }
    double value(double) const noexcept { return sqrt; }
    template <typename V>
    static V factor(const V&, const V& c) noexcept { return 2.0 * c; }
    template <typename G, typename V>
    static G combine(const G& g, const V& f) noexcept { return g / f; }
};

// Each takes the other at the operand's value part: the derivative of a
// nested number's sine is the cosine of a number one level in.
struct Sin {
    static constexpr Form form = Form::factored;
    double sin, cos;
    static Sin at(double a) noexcept { return {std::sin(a), std::cos(a)}; }
    double value(double) const noexcept { return sin; }
    template <typename V>
    V factor(const V& a, const V&) const noexcept;
    template <typename G, typename V>
    static G combine(const G& g, const V& f) noexcept { return g * f; }
};

struct Cos {
    static constexpr Form form = Form::factored;
    double sin, cos;
    static Cos at(double a) noexcept { return {std::sin(a), std::cos(a)}; }
    double value(double) const noexcept { return cos; }
    template <typename V>
    V factor(const V& a, const V&) const noexcept { return apply(Sin{sin, cos}, a); }
    template <typename G, typename V>
    static G combine(const G& g, const V& f) noexcept { return -(g * f); }
};

template <typename V>
V Sin::factor(const V& a, const V&) const noexcept
{
    return apply(Cos{sin, cos}, a);
}

// a^e for a constant e: (a^e)' = a' (e a^(e-1)); a^0 is the constant 1, so
// that no 0 * a^-1 enters at a = 0. power[k] = a^(e-k) at the innermost
// value, one for each level of nesting and one for the derivative of the
// innermost.
template <int Levels>
struct PowConstant {
    static constexpr Form form = Form::factored;
    double e;
    std::array<double, Levels> power;

    static PowConstant at(double a, double e) noexcept
    {
        PowConstant r{e, {}};
        double k = e;
        for (double& p : r.power) {
            p = std::pow(a, k);
            k = k - 1.0;
        }
        return r;
    }

    double value(double) const noexcept { return power[0]; }

    template <typename V>
    V factor(const V& a, const V&) const noexcept { return e * apply(derivative(), a); }

    template <typename G, typename V>
    G combine(const G& g, const V& f) const noexcept
    {
        if (e == 0.0) {
            return G(0.0);
        }
        return g * f;
    }

    // a^(e-1).
    PowConstant<Levels - 1> derivative() const noexcept
    {
        PowConstant<Levels - 1> r{e - 1.0, {}};
        for (int k = 0; k + 1 < Levels; ++k) r.power[k] = power[k + 1];
        return r;
    }
};

// a^b with a varying exponent, from c = a^b, a^(b-1) and log a:
// c' = a' (b a^(b-1)) + b' (log a c).
template <typename A, typename V>
inline auto power(const A& a, const A& b, const V& c, const V& power_less_one, const V& log_a) noexcept
{
    return a.grad * (b.val * power_less_one) + b.grad * (log_a * c);
}

} // namespace dual_rule

namespace real_rule {

// A rule has value(a0[, b0]), the operation on values; first(a0, a1, [b0,
// b1,] c0), the first derivative of c = op(a[, b]) from the operands' values
// and first derivatives and c's value; second(a0, a1, a2, [b0, b1, b2,] c0,
// c1), the second derivative.

struct Add {
    template <typename T>
    static T value(T a0, T b0) noexcept { return a0 + b0; }
    template <typename T>
    static T first(T, T a1, T, T b1, T) noexcept { return a1 + b1; }
    template <typename T>
    static T second(T, T, T a2, T, T, T b2, T, T) noexcept { return a2 + b2; }
};

struct Sub {
    template <typename T>
    static T value(T a0, T b0) noexcept { return a0 - b0; }
    template <typename T>
    static T first(T, T a1, T, T b1, T) noexcept { return a1 - b1; }
    template <typename T>
    static T second(T, T, T a2, T, T, T b2, T, T) noexcept { return a2 - b2; }
};

// Leibniz rule, each inner sum left to right. The value gets + 0 so that a
// negative-zero product comes out +0.
struct Mul {
    template <typename T>
    static T value(T a0, T b0) noexcept { return a0 * b0 + T(0); }
    template <typename T>
    static T first(T a0, T a1, T b0, T b1, T) noexcept { return a1 * b0 + a0 * b1; }
    template <typename T>
    static T second(T a0, T a1, T a2, T b0, T b1, T b2, T, T) noexcept
    {
        return (a2 * b0 + T(2) * a1 * b1) + a0 * b2;
    }
};

// c = a/b from a = c*b: c' = (a' - c b')/b, c'' = (a'' - 2 c' b' - c b'')/b.
struct Div {
    template <typename T>
    static T value(T a0, T b0) noexcept { return a0 / b0; }
    template <typename T>
    static T first(T, T a1, T b0, T b1, T c0) noexcept { return (a1 - c0 * b1) / b0; }
    template <typename T>
    static T second(T, T, T a2, T b0, T b1, T b2, T c0, T c1) noexcept
    {
        return ((a2 - T(2) * c1 * b1) - c0 * b2) / b0;
    }
};

struct Neg {
    template <typename T>
    static T value(T a0) noexcept { return -a0; }
    template <typename T>
    static T first(T, T a1, T) noexcept { return -a1; }
    template <typename T>
    static T second(T, T, T a2, T, T) noexcept { return -a2; }
};

// The operations with a constant s. A row: the rule's name, its value from a
// and s, its derivative from d, the operand's first or second. The products'
// values get + 0, as in Mul.
#define AUTODIFF_REAL_CONSTANT_RULES(X) \
    X(AddConstant, a + s, d)            \
    X(ConstantAdd, s + a, d)            \
    X(SubConstant, a - s, d)            \
    X(ConstantSub, s - a, -d)           \
    X(MulConstant, a * s + T(0), d * s) \
    X(ConstantMul, s * a + T(0), s * d) \
    X(DivConstant, a / s, d / s)

#define AUTODIFF_REAL_CONSTANT_RULE(NAME, VALUE, DERIVATIVE)            \
    template <typename T>                                               \
    struct NAME {                                                       \
        T s;                                                            \
        T value(T a) const noexcept { return VALUE; }                   \
        T first(T, T d, T) const noexcept { return DERIVATIVE; }        \
        T second(T, T, T d, T, T) const noexcept { return DERIVATIVE; } \
    };
AUTODIFF_REAL_CONSTANT_RULES(AUTODIFF_REAL_CONSTANT_RULE)
#undef AUTODIFF_REAL_CONSTANT_RULE
#undef AUTODIFF_REAL_CONSTANT_RULES

// s/a, the quotient of the constant number s.
template <typename T>
struct ConstantDiv {
    T s;
    T value(T a0) const noexcept { return Div::value(s, a0); }
    T first(T a0, T a1, T c0) const noexcept { return Div::first(s, T(0), a0, a1, c0); }
    T second(T a0, T a1, T a2, T c0, T c1) const noexcept
    {
        return Div::second(s, T(0), T(0), a0, a1, a2, c0, c1);
    }
};

// ---- elementary functions --------------------------------------------------

// A function f through f0 = f(a0), f1 = f'(a0) and f2 = f''(a0).
template <typename T>
struct Chain {
    T f0, f1, f2;
    T value(T) const noexcept { return f0; }
    T first(T, T a1, T) const noexcept { return f1 * a1; }
    T second(T, T a1, T a2, T, T) const noexcept { return f1 * a2 + f2 * (a1 * a1); }
};

// Derivative parts 0.
template <typename T>
struct Constant {
    T f0;
    T value(T) const noexcept { return f0; }
    T first(T, T, T) const noexcept { return T(0); }
    T second(T, T, T, T, T) const noexcept { return T(0); }
};

// a^e = p through the logarithmic derivative, (a^e)' = a^e * (e * (a'/a)),
// for a nonzero a: this form reproduces the reference gradients to the last
// bit, e a^(e-1) a' does not.
template <typename T>
struct LogarithmicPower {
    T e, p;
    T value(T) const noexcept { return p; }
    T first(T a0, T a1, T) const noexcept { return p * (e * (a1 / a0)); }
    T second(T a0, T a1, T a2, T, T) const noexcept
    {
        const T l1 = a1 / a0;
        const T m1 = e * l1;
        const T m2 = e * (a2 / a0 - l1 * l1);
        return p * (m1 * m1 + m2);
    }
};

// The elementary functions and the rules below call with(rule) with the
// rule that holds at a0 and return what it returns: that of the square root
// and of the power depends on the value.

template <typename T, typename With>
inline auto exp(T a0, With&& with)
{
    const T e = std::exp(a0);
    return with(Chain<T>{e, e, e});
}

template <typename T, typename With>
inline auto log(T a0, With&& with)
{
    const T inv = T(1) / a0;
    return with(Chain<T>{std::log(a0), inv, -(inv * inv)});
}

template <typename T, typename With>
inline auto sin(T a0, With&& with)
{
    const T s = std::sin(a0);
    return with(Chain<T>{s, std::cos(a0), -s});
}

template <typename T, typename With>
inline auto cos(T a0, With&& with)
{
    const T c = std::cos(a0);
    return with(Chain<T>{c, -std::sin(a0), -c});
}

// a^(1/2). At 0 the derivative parts stay 0, so a distance between
// coincident points keeps finite (zero) derivatives.
template <typename T, typename With>
inline auto sqrt(T a0, With&& with)
{
    const T s = std::sqrt(a0);
    if (a0 == T(0)) {
        return with(Constant<T>{s});
    }
    return with(LogarithmicPower<T>{T(0.5), s});
}

// a^e for a constant e. a^0 is the constant 1 (no 0 * a^-1 at a = 0); at a
// zero base, where a'/a is undefined, the plain power rule keeps 0^e finite.
template <typename T, typename With>
inline auto pow(T a0, T e, With&& with)
{
    const T p = std::pow(a0, e);
    if (e == T(0)) {
        return with(Constant<T>{p});
    }
    if (a0 == T(0)) {
        return with(Chain<T>{p, e * std::pow(a0, e - T(1)), (e * (e - T(1))) * std::pow(a0, e - T(2))});
    }
    return with(LogarithmicPower<T>{e, p});
}

// a^b with a varying exponent, through the derivative of log(a^b),
// l = b' log a + b a'/a: (a^b)' = a^b l, (a^b)'' = a^b (l^2 + l').
template <typename T>
struct Power {
    T p, log_a;
    T value(T, T) const noexcept { return p; }
    T first(T a0, T a1, T b0, T b1, T) const noexcept { return p * (b1 * log_a + b0 * (a1 / a0)); }
    T second(T a0, T a1, T a2, T b0, T b1, T b2, T, T) const noexcept
    {
        const T l1 = b1 * log_a + b0 * (a1 / a0);
        const T a1a = a1 / a0;
        const T l2 = (b2 * log_a + T(2) * b1 * a1a) + b0 * (a2 / a0 - a1a * a1a);
        return p * (l1 * l1 + l2);
    }
    static Power at(T a0, T b0) noexcept { return {std::pow(a0, b0), std::log(a0)}; }
};

} // namespace real_rule

} // namespace detail
} // namespace autodiff
