// A first-order forward number carrying all N directions at once: the value
// and N tangents. Tangent k performs exactly the operations that
// Real<1,double> performs when direction k alone is seeded, in the same
// order, so each one keeps its bits; the value and every branch depend on the
// value only (shared exactly). Internal to the gradient drivers.
#pragma once

#include <cmath>

#include <kestrane/autodiff/common.h>
#include <kestrane/autodiff/rules.h>

namespace kestrane::internal {

template <int N>
struct MultiReal : autodiff::detail::NumberOperators<MultiReal<N>> {
    // An even number of lanes, so that every loop over them vectorises in
    // pairs without a remainder (-O2 vectorises no other kind); for odd N
    // the last lane is padding, computed along and never read.
    static constexpr int lanes = N + N % 2;

    alignas(32) double d[lanes];
    double v;

    MultiReal() noexcept : d{}, v(0.0) {}

    // For results whose every part is written next: no zero fill first.
    struct Unset {};
    explicit MultiReal(Unset) noexcept {}

    // A constant: the value, with zero tangents.
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiReal(U value) noexcept : d{}, v(static_cast<double>(value))
    {
    }
};

template <int N>
inline double val(const MultiReal<N>& x) noexcept
{
    return x.v;
}

namespace real_rule = autodiff::detail::real_rule;

// The first-order part of a real_rule (rules.h), lane by lane.
template <int N, typename Rule>
inline MultiReal<N> apply_rule(const Rule& rule, const MultiReal<N>& a) noexcept
{
    MultiReal<N> c{typename MultiReal<N>::Unset{}};
    const double av = a.v;
    const double cv = rule.value(av);
    c.v = cv;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) c.d[k] = rule.first(av, a.d[k], cv);
    return c;
}

template <int N, typename Rule>
inline MultiReal<N> apply_rule(const Rule& rule, const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> c{typename MultiReal<N>::Unset{}};
    const double av = a.v;
    const double bv = b.v;
    const double cv = rule.value(av, bv);
    c.v = cv;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) c.d[k] = rule.first(av, a.d[k], bv, b.d[k], cv);
    return c;
}

// ---- arithmetic ------------------------------------------------------------

template <int N>
inline MultiReal<N> operator+(const MultiReal<N>& a) noexcept
{
    return a;
}

template <int N>
inline MultiReal<N> operator-(const MultiReal<N>& a) noexcept
{
    return apply_rule(real_rule::Neg{}, a);
}

#define KIT_MULTI_REAL_OPERATORS(OP, RULE, RULE_WITH_CONSTANT, CONSTANT_WITH_RULE)           \
    template <int N>                                                                         \
    inline MultiReal<N> operator OP(const MultiReal<N>& a, const MultiReal<N>& b) noexcept   \
    {                                                                                        \
        return apply_rule(real_rule::RULE{}, a, b);                                          \
    }                                                                                        \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>                \
    inline MultiReal<N> operator OP(const MultiReal<N>& a, U b) noexcept                     \
    {                                                                                        \
        return apply_rule(real_rule::RULE_WITH_CONSTANT<double>{static_cast<double>(b)}, a); \
    }                                                                                        \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>                \
    inline MultiReal<N> operator OP(U a, const MultiReal<N>& b) noexcept                     \
    {                                                                                        \
        return apply_rule(real_rule::CONSTANT_WITH_RULE<double>{static_cast<double>(a)}, b); \
    }

AUTODIFF_ARITHMETIC_OPERATORS(KIT_MULTI_REAL_OPERATORS)

#undef KIT_MULTI_REAL_OPERATORS

// ---- elementary functions --------------------------------------------------

#define KIT_MULTI_REAL_FUNCTION(NAME, RULE)                                                  \
    template <int N>                                                                         \
    inline MultiReal<N> NAME(const MultiReal<N>& a) noexcept                                 \
    {                                                                                        \
        return real_rule::NAME(a.v, [&a](const auto& rule) { return apply_rule(rule, a); }); \
    }

AUTODIFF_ELEMENTARY_FUNCTIONS(KIT_MULTI_REAL_FUNCTION)

#undef KIT_MULTI_REAL_FUNCTION

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> pow(const MultiReal<N>& a, U exponent) noexcept
{
    return real_rule::pow(a.v, static_cast<double>(exponent), [&a](const auto& rule) { return apply_rule(rule, a); });
}

// Each lane chooses its rule by its own exponent tangent, as Real does for
// the one direction it carries: a zero tangent takes the constant-exponent
// rule, so log a (infinite at a = 0) never enters that lane.
template <int N>
inline MultiReal<N> pow(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    return real_rule::pow(a.v, b.v, [&a, &b](const auto& constant) {
        const auto varying = real_rule::Power<double>::at(a.v, b.v);
        MultiReal<N> c{typename MultiReal<N>::Unset{}};
        c.v = constant.value(a.v);
        for (int k = 0; k < MultiReal<N>::lanes; ++k) {
            c.d[k] = b.d[k] == 0.0 ? constant.first(a.v, a.d[k], c.v)
                                   : varying.first(a.v, a.d[k], b.v, b.d[k], c.v);
        }
        return c;
    });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> pow(U a, const MultiReal<N>& b) noexcept
{
    return pow(MultiReal<N>(a), b);
}

} // namespace kestrane::internal
