// Forward numbers carrying a value and its first N derivatives along one
// direction: Real<1,T> for gradients, Real<2,T> for second derivatives
// along a direction. The parts are derivatives, not Taylor coefficients.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "common.h"

namespace autodiff {
namespace detail {

template <std::size_t N, typename T>
class AUTODIFF_VISIBLE Real {
    static_assert(N >= 1 && N <= 2, "Real supports first and second order");

public:
    Real() noexcept : m_{} {}

    // A constant: the value, with zero derivative parts.
    template <typename U, EnableIfArithmetic<U> = 0>
    Real(U value) noexcept : m_{}
    {
        m_[0] = static_cast<T>(value);
    }

    // All parts at once: value, first derivative[, second derivative].
    template <typename... U,
              std::enable_if_t<sizeof...(U) + 2 == N + 1, int> = 0>
    Real(T value, T first, U... rest) noexcept
        : m_{{value, first, static_cast<T>(rest)...}}
    {
    }

    T& operator[](std::size_t i) noexcept { return m_[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_[i]; }

    Real& operator+=(const Real& b) noexcept { return *this = *this + b; }
    Real& operator-=(const Real& b) noexcept { return *this = *this - b; }
    Real& operator*=(const Real& b) noexcept { return *this = *this * b; }
    Real& operator/=(const Real& b) noexcept { return *this = *this / b; }

    template <typename U, EnableIfArithmetic<U> = 0>
    Real& operator+=(U b) noexcept { return *this = *this + b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Real& operator-=(U b) noexcept { return *this = *this - b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Real& operator*=(U b) noexcept { return *this = *this * b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Real& operator/=(U b) noexcept { return *this = *this / b; }

private:
    std::array<T, N + 1> m_;
};

template <std::size_t N, typename T>
inline T val(const Real<N, T>& x) noexcept
{
    return x[0];
}

// Result of a function f applied to a, given f(a0), f'(a0) and f''(a0).
// f2 is only read for second order.
template <std::size_t N, typename T>
inline Real<N, T> chain(const Real<N, T>& a, T f0, T f1, T f2) noexcept
{
    Real<N, T> r;
    r[0] = f0;
    r[1] = f1 * a[1];
    if constexpr (N >= 2) {
        r[2] = f1 * a[2] + f2 * (a[1] * a[1]);
    }
    return r;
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
    if constexpr (N == 1) {
        return Real<N, T>(-a[0], -a[1]);
    } else {
        return Real<N, T>(-a[0], -a[1], -a[2]);
    }
}

template <std::size_t N, typename T>
inline Real<N, T> operator+(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    if constexpr (N == 1) {
        return Real<N, T>(a[0] + b[0], a[1] + b[1]);
    } else {
        return Real<N, T>(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
    }
}

template <std::size_t N, typename T>
inline Real<N, T> operator-(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    if constexpr (N == 1) {
        return Real<N, T>(a[0] - b[0], a[1] - b[1]);
    } else {
        return Real<N, T>(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    }
}

// Leibniz rule, each inner sum left to right. The value part gets + 0.0 so
// that a negative-zero product comes out +0.
template <std::size_t N, typename T>
inline Real<N, T> operator*(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    if constexpr (N == 1) {
        return Real<N, T>(a[0] * b[0] + T(0), a[1] * b[0] + a[0] * b[1]);
    } else {
        return Real<N, T>(a[0] * b[0] + T(0), a[1] * b[0] + a[0] * b[1],
                          (a[2] * b[0] + T(2) * a[1] * b[1]) + a[0] * b[2]);
    }
}

// q = a/b from a = q*b: q' = (a' - q b')/b, q'' = (a'' - 2 q' b' - q b'')/b.
template <std::size_t N, typename T>
inline Real<N, T> operator/(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    Real<N, T> q;
    q[0] = a[0] / b[0];
    q[1] = (a[1] - q[0] * b[1]) / b[0];
    if constexpr (N >= 2) {
        q[2] = ((a[2] - T(2) * q[1] * b[1]) - q[0] * b[2]) / b[0];
    }
    return q;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator+(Real<N, T> a, U b) noexcept
{
    a[0] = a[0] + static_cast<T>(b);
    return a;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator+(U a, Real<N, T> b) noexcept
{
    b[0] = static_cast<T>(a) + b[0];
    return b;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator-(Real<N, T> a, U b) noexcept
{
    a[0] = a[0] - static_cast<T>(b);
    return a;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator-(U a, const Real<N, T>& b) noexcept
{
    Real<N, T> r = -b;
    r[0] = static_cast<T>(a) - b[0];
    return r;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator*(Real<N, T> a, U b) noexcept
{
    const T c = static_cast<T>(b);
    a[0] = a[0] * c + T(0);
    for (std::size_t i = 1; i <= N; ++i) a[i] = a[i] * c;
    return a;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator*(U a, Real<N, T> b) noexcept
{
    const T c = static_cast<T>(a);
    b[0] = c * b[0] + T(0);
    for (std::size_t i = 1; i <= N; ++i) b[i] = c * b[i];
    return b;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator/(Real<N, T> a, U b) noexcept
{
    const T c = static_cast<T>(b);
    for (std::size_t i = 0; i <= N; ++i) a[i] = a[i] / c;
    return a;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> operator/(U a, const Real<N, T>& b) noexcept
{
    return Real<N, T>(a) / b;
}

// ---- elementary functions --------------------------------------------------

template <std::size_t N, typename T>
inline Real<N, T> exp(const Real<N, T>& a) noexcept
{
    const T e = std::exp(a[0]);
    return chain(a, e, e, e);
}

template <std::size_t N, typename T>
inline Real<N, T> log(const Real<N, T>& a) noexcept
{
    const T inv = T(1) / a[0];
    return chain(a, std::log(a[0]), inv, -(inv * inv));
}

// Derivative parts only for a nonzero value: at 0 they stay 0, so a
// distance between coincident points keeps finite (zero) derivatives.
// Written as a^(1/2) through the logarithmic derivative,
// (sqrt a)' = sqrt a * (0.5 * (a'/a)), like pow below: this form reproduces
// the reference gradients to the last bit, 0.5/sqrt(a) * a' does not.
template <std::size_t N, typename T>
inline Real<N, T> sqrt(const Real<N, T>& a) noexcept
{
    const T s = std::sqrt(a[0]);
    if (a[0] == T(0)) {
        return Real<N, T>(s);
    }
    const T l1 = a[1] / a[0];
    const T m1 = T(0.5) * l1;
    Real<N, T> r;
    r[0] = s;
    r[1] = s * m1;
    if constexpr (N >= 2) {
        const T m2 = T(0.5) * (a[2] / a[0] - l1 * l1);
        r[2] = s * (m1 * m1 + m2);
    }
    return r;
}

template <std::size_t N, typename T>
inline Real<N, T> sin(const Real<N, T>& a) noexcept
{
    const T s = std::sin(a[0]);
    return chain(a, s, std::cos(a[0]), -s);
}

template <std::size_t N, typename T>
inline Real<N, T> cos(const Real<N, T>& a) noexcept
{
    const T c = std::cos(a[0]);
    return chain(a, c, -std::sin(a[0]), -c);
}

// Constant exponent. x^0 is the constant 1 (no 0 * x^-1 at x = 0).
template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> pow(const Real<N, T>& a, U exponent) noexcept
{
    const T e = static_cast<T>(exponent);
    const T p = std::pow(a[0], e);
    if (e == T(0)) {
        return Real<N, T>(p);
    }
    if (a[0] == T(0)) {
        // a'/a is undefined at 0: the plain power rule keeps 0^e finite.
        const T f1 = e * std::pow(a[0], e - T(1));
        T f2 = T(0);
        if constexpr (N >= 2) {
            f2 = (e * (e - T(1))) * std::pow(a[0], e - T(2));
        }
        return chain(a, p, f1, f2);
    }
    // Logarithmic derivative: (a^e)' = a^e * (e * (a'/a)).
    const T l1 = a[1] / a[0];
    const T m1 = e * l1;
    Real<N, T> r;
    r[0] = p;
    r[1] = p * m1;
    if constexpr (N >= 2) {
        const T m2 = e * (a[2] / a[0] - l1 * l1);
        r[2] = p * (m1 * m1 + m2);
    }
    return r;
}

// a^b = exp(b log a). An exponent without derivative parts takes the
// constant-exponent rule, so log a (infinite at a = 0) never enters.
template <std::size_t N, typename T>
inline Real<N, T> pow(const Real<N, T>& a, const Real<N, T>& b) noexcept
{
    bool constant = true;
    for (std::size_t i = 1; i <= N; ++i) constant = constant && b[i] == T(0);
    if (constant) {
        return pow(a, b[0]);
    }
    Real<N, T> r;
    r[0] = std::pow(a[0], b[0]);
    const T la = std::log(a[0]);
    // l = b' log a + b a'/a is the derivative of log(a^b).
    const T l1 = b[1] * la + b[0] * (a[1] / a[0]);
    r[1] = r[0] * l1;
    if constexpr (N >= 2) {
        const T a1a = a[1] / a[0];
        const T l2 = (b[2] * la + T(2) * b[1] * a1a) +
                     b[0] * (a[2] / a[0] - a1a * a1a);
        r[2] = r[0] * (l1 * l1 + l2);
    }
    return r;
}

template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0>
inline Real<N, T> pow(U a, const Real<N, T>& b) noexcept
{
    return pow(Real<N, T>(a), b);
}

// ---- comparisons: value parts only ----------------------------------------

#define AUTODIFF_REAL_COMPARISON(OP)                                          \
    template <std::size_t N, typename T>                                      \
    inline bool operator OP(const Real<N, T>& a, const Real<N, T>& b) noexcept \
    {                                                                         \
        return a[0] OP b[0];                                                  \
    }                                                                         \
    template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0> \
    inline bool operator OP(const Real<N, T>& a, U b) noexcept                \
    {                                                                         \
        return a[0] OP b;                                                     \
    }                                                                         \
    template <std::size_t N, typename T, typename U, EnableIfArithmetic<U> = 0> \
    inline bool operator OP(U a, const Real<N, T>& b) noexcept                \
    {                                                                         \
        return a OP b[0];                                                     \
    }

AUTODIFF_REAL_COMPARISON(==)
AUTODIFF_REAL_COMPARISON(!=)
AUTODIFF_REAL_COMPARISON(<)
AUTODIFF_REAL_COMPARISON(>)
AUTODIFF_REAL_COMPARISON(<=)
AUTODIFF_REAL_COMPARISON(>=)

#undef AUTODIFF_REAL_COMPARISON

} // namespace detail
} // namespace autodiff
