// Forward numbers carrying a value and its first N derivatives along one
// direction: Real<1,T> for gradients, Real<2,T> for second derivatives
// along a direction. The parts are derivatives, not Taylor coefficients.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "common.h"
#include "rules.h"

namespace autodiff {
namespace detail {

template <std::size_t N, typename T>
class AUTODIFF_VISIBLE Real : public NumberOperators<Real<N, T>> {
    // Only first and second order: apply_rule fills parts 1 and 2 and no higher.
    static_assert(N >= 1 && N <= 2, "Real supports first and second order");

public:
    // Every part is zero: value and derivatives alike.
    Real() noexcept : m_{} {}

    // A constant: the value, with zero derivative parts.
    template <typename U, EnableIfArithmetic<U> = 0>
    Real(U value) noexcept : m_{}
    {
        // Only the value is set; the derivative parts stay zero from m_{}, so the number is a
        // constant.
        m_[0] = static_cast<T>(value);
    }

    // All parts at once: value, first derivative[, second derivative].
    template <typename... U,
              std::enable_if_t<sizeof...(U) + 2 == N + 1, int> = 0>
    Real(T value, T first, U... rest) noexcept
        : m_{{value, first, static_cast<T>(rest)...}}
    {
    }

    // Part 0 is the value, part 1 the first derivative and part 2 the second. The index is
    // unchecked, so i must not exceed N. The gradient driver seeds through this, writing x[i][1].
    T& operator[](std::size_t i) noexcept { return m_[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_[i]; }

private:
    std::array<T, N + 1> m_;
};

template <std::size_t N, typename T>
inline T val(const Real<N, T>& x) noexcept
{
    return x[0];
}

// The parts of a real_rule (rules.h): value, first and, for second order,
// second derivative.
template <std::size_t N, typename T, typename Rule>
inline Real<N, T> apply_rule(const Rule& rule, const Real<N, T>& a) noexcept
{
    // The value comes first, so first() and second() can reuse the result's value and first
    // derivative instead of recomputing them.
    Real<N, T> c;
    c[0] = rule.value(a[0]);
    c[1] = rule.first(a[0], a[1], c[0]);
    // Because of if constexpr, Real<1> never touches a[2] or c[2], which do not exist when N is 1.
    if constexpr (N >= 2) {
        c[2] = rule.second(a[0], a[1], a[2], c[0], c[1]);
    }
    return c;
}

template <std::size_t N, typename T, typename Rule>
inline Real<N, T> apply_rule(const Rule& rule, const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    Real<N, T> c;
    c[0] = rule.value(a[0], b[0]);
    // Each derivative of the result is built from both operands' parts of that order and below,
    // plus the parts of c already computed.
    c[1] = rule.first(a[0], a[1], b[0], b[1], c[0]);
    if constexpr (N >= 2) {
        c[2] = rule.second(a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1]);
    }
    return c;
}

// ---- arithmetic ------------------------------------------------------------

template <std::size_t N, typename T>
inline Real<N, T> operator+(const Real<N, T>& a) noexcept
{
    return a;
}

template <std::size_t N, typename T>
inline Real<N, T> operator-(const Real<N, T>& a) noexcept
{
    return apply_rule(real_rule::Neg{}, a);
}

// Three overloads per operator. A plain operand becomes a rule that holds the constant (for a * 2,
// RULE_WITH_CONSTANT{2}), so no Real with zero derivative parts is built or carried through the
// rule.
#define AUTODIFF_REAL_OPERATORS(OP, RULE, RULE_WITH_CONSTANT, CONSTANT_WITH_RULE)    \
    template <std::size_t N, typename T>                                             \
    inline Real<N, T> operator OP(const Real<N, T>& a, const Real<N, T>& b) noexcept \
    {                                                                                \
        return apply_rule(real_rule::RULE{}, a, b);                                  \
    }                                                                                \
    template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>      \
    inline Real<N, T> operator OP(const Real<N, T>& a, U b) noexcept                 \
    {                                                                                \
        return apply_rule(real_rule::RULE_WITH_CONSTANT<T>{static_cast<T>(b)}, a);   \
    }                                                                                \
    template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>      \
    inline Real<N, T> operator OP(U a, const Real<N, T>& b) noexcept                 \
    {                                                                                \
        return apply_rule(real_rule::CONSTANT_WITH_RULE<T>{static_cast<T>(a)}, b);   \
    }

// Expands the macro once for each arithmetic operator that rules.h lists.
AUTODIFF_ARITHMETIC_OPERATORS(AUTODIFF_REAL_OPERATORS)

#undef AUTODIFF_REAL_OPERATORS

// ---- elementary functions --------------------------------------------------

#define AUTODIFF_REAL_FUNCTION(NAME, RULE)                                                    \
    template <std::size_t N, typename T>                                                      \
    inline Real<N, T> NAME(const Real<N, T>& a) noexcept                                      \
    {                                                                                         \
        return real_rule::NAME(a[0], [&a](const auto& rule) { return apply_rule(rule, a); }); \
    }

AUTODIFF_ELEMENTARY_FUNCTIONS(AUTODIFF_REAL_FUNCTION)

#undef AUTODIFF_REAL_FUNCTION

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> pow(const Real<N, T>& a, U exponent) noexcept
{
    // real_rule::pow picks a rule from the value and the exponent, then passes it to the callback,
    // which applies it to all of a's parts.
    return real_rule::pow(a[0], static_cast<T>(exponent), [&a](const auto& rule) { return apply_rule(rule, a); });
}

// a^b. An exponent without derivative parts takes the constant-exponent
// rule, so log a (infinite at a = 0) never enters.
template <std::size_t N, typename T>
inline Real<N, T> pow(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    // The exponent is constant when every derivative part is exactly zero. For example, Real<2>(2,
    // 0, 0) gives constant = true and takes pow(a, 2.0).
    bool constant = true;
    for (std::size_t i = 1; i <= N; ++i) constant = constant && b[i] == T(0);
    if (constant) {
        return pow(a, b[0]);
    }
    // A variable exponent gets the general rule, set up at the two values and applied to both
    // operands' parts.
    return apply_rule(real_rule::Power<T>::at(a[0], b[0]), a, b);
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> pow(U a, const Real<N, T>& b) noexcept
{
    // The base becomes a constant Real, so only b's derivative parts carry through. If b is itself
    // constant, this ends in the constant-exponent rule.
    return pow(Real<N, T>(a), b);
}

} // namespace detail
} // namespace autodiff
