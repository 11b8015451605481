// Dual numbers: a value part and a derivative part. Nested, as
// Dual<Dual<double,double>,Dual<double,double>>, they carry a value, two
// first derivatives (along two seeded directions) and the mixed second
// derivative. Every operation is evaluated at once (no expression
// templates): value parts equal the plain double operations and the
// generated polynomial code stays cheap to compile.
#pragma once

#include <cmath>

#include "common.h"
#include "rules.h"

namespace autodiff {
namespace detail {

template <typename T, typename G>
struct AUTODIFF_VISIBLE Dual : NumberOperators<Dual<T, G>> {
    T val{};
    G grad{};

    Dual() = default;

    // A constant: the value, with zero derivative parts.
    template <typename U, EnableIfArithmetic<U> = 0>
    Dual(U value) noexcept : val(static_cast<double>(value)), grad(0.0)
    {
    }

    Dual(const T& v, const G& g) noexcept : val(v), grad(g) {}
};

// The innermost value.
template <typename T, typename G>
inline double val(const Dual<T, G>& x) noexcept
{
    return val(x.val);
}

// all_zero: every part is exactly zero; is_constant: every derivative part.
inline bool is_constant(double) noexcept { return true; }
inline bool all_zero(double x) noexcept { return x == 0.0; }

template <typename T, typename G>
inline bool all_zero(const Dual<T, G>& x) noexcept
{
    return all_zero(x.val) && all_zero(x.grad);
}

template <typename T, typename G>
inline bool is_constant(const Dual<T, G>& x) noexcept
{
    return is_constant(x.val) && all_zero(x.grad);
}

// ---- arithmetic: the rules of rules.h at every level of nesting -----------

template <typename T, typename G>
inline Dual<T, G> operator+(const Dual<T, G>& a) noexcept
{
    return a;
}

template <typename T, typename G>
inline Dual<T, G> operator-(const Dual<T, G>& a) noexcept
{
    return dual_rule::apply(dual_rule::Neg{}, a);
}

#define AUTODIFF_DUAL_OPERATORS(OP, RULE, RULE_WITH_CONSTANT, CONSTANT_WITH_RULE)          \
    template <typename T, typename G>                                                      \
    inline Dual<T, G> operator OP(const Dual<T, G>& a, const Dual<T, G>& b) noexcept       \
    {                                                                                      \
        return dual_rule::apply(dual_rule::RULE{}, a, b);                                  \
    }                                                                                      \
    template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>               \
    inline Dual<T, G> operator OP(const Dual<T, G>& a, U b) noexcept                       \
    {                                                                                      \
        return dual_rule::apply(dual_rule::RULE_WITH_CONSTANT{static_cast<double>(b)}, a); \
    }                                                                                      \
    template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>               \
    inline Dual<T, G> operator OP(U a, const Dual<T, G>& b) noexcept                       \
    {                                                                                      \
        return dual_rule::apply(dual_rule::CONSTANT_WITH_RULE{static_cast<double>(a)}, b); \
    }

AUTODIFF_ARITHMETIC_OPERATORS(AUTODIFF_DUAL_OPERATORS)

#undef AUTODIFF_DUAL_OPERATORS

// ---- elementary functions: libm once, at the innermost value ---------------

#define AUTODIFF_DUAL_FUNCTION(NAME, RULE)                       \
    template <typename T, typename G>                            \
    inline Dual<T, G> NAME(const Dual<T, G>& a) noexcept         \
    {                                                            \
        return dual_rule::apply(dual_rule::RULE::at(val(a)), a); \
    }

AUTODIFF_ELEMENTARY_FUNCTIONS(AUTODIFF_DUAL_FUNCTION)

#undef AUTODIFF_DUAL_FUNCTION

// Levels of nesting: the powers a constant-exponent power needs.
template <typename T>
constexpr int nesting = 0;
template <typename T, typename G>
constexpr int nesting<Dual<T, G>> = 1 + nesting<T>;

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> pow(const Dual<T, G>& a, U exponent) noexcept
{
    using Rule = dual_rule::PowConstant<nesting<Dual<T, G>> + 1>;
    return dual_rule::apply(Rule::at(val(a), static_cast<double>(exponent)), a);
}

// a^b. An exponent without derivative parts takes the constant-exponent
// rule, so log a (infinite at a = 0) never enters.
template <typename T, typename G>
inline Dual<T, G> pow(const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    using std::log;
    using std::pow;
    if (is_constant(b)) {
        return pow(a, val(b));
    }
    const T p = pow(a.val, b.val);
    return {p, dual_rule::power(a, b, p, pow(a.val, b.val - 1.0), log(a.val))};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> pow(U a, const Dual<T, G>& b) noexcept
{
    return pow(Dual<T, G>(a), b);
}

} // namespace detail
} // namespace autodiff
