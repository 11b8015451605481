// Dual numbers: a value part and a derivative part. Nested, as
// Dual<Dual<double,double>,Dual<double,double>>, they carry a value, two
// first derivatives (along two seeded directions) and the mixed second
// derivative. Every operation is evaluated at once (no expression
// templates): value parts equal the plain double operations and the
// generated polynomial code stays cheap to compile.
#pragma once

#include <cmath>

#include "common.h"

namespace autodiff {
namespace detail {

template <typename T, typename G>
struct AUTODIFF_VISIBLE Dual {
    T val{};
    G grad{};

    Dual() = default;

    // A constant: the value, with zero derivative parts.
    template <typename U, EnableIfArithmetic<U> = 0>
    Dual(U value) noexcept : val(static_cast<double>(value)), grad(0.0)
    {
    }

    Dual(const T& v, const G& g) noexcept : val(v), grad(g) {}

    Dual& operator+=(const Dual& b) noexcept { return *this = *this + b; }
    Dual& operator-=(const Dual& b) noexcept { return *this = *this - b; }
    Dual& operator*=(const Dual& b) noexcept { return *this = *this * b; }
    Dual& operator/=(const Dual& b) noexcept { return *this = *this / b; }

    template <typename U, EnableIfArithmetic<U> = 0>
    Dual& operator+=(U b) noexcept { return *this = *this + b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Dual& operator-=(U b) noexcept { return *this = *this - b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Dual& operator*=(U b) noexcept { return *this = *this * b; }
    template <typename U, EnableIfArithmetic<U> = 0>
    Dual& operator/=(U b) noexcept { return *this = *this / b; }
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

// ---- arithmetic ------------------------------------------------------------

template <typename T, typename G>
inline Dual<T, G> operator+(const Dual<T, G>& a) noexcept
{
    return a;
}

template <typename T, typename G>
inline Dual<T, G> operator-(const Dual<T, G>& a) noexcept
{
    return {-a.val, -a.grad};
}

template <typename T, typename G>
inline Dual<T, G> operator+(const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    return {a.val + b.val, a.grad + b.grad};
}

template <typename T, typename G>
inline Dual<T, G> operator-(const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    return {a.val - b.val, a.grad - b.grad};
}

template <typename T, typename G>
inline Dual<T, G> operator*(const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    return {a.val * b.val, a.grad * b.val + a.val * b.grad};
}

// q = a/b, q' = (a' - q b')/b.
template <typename T, typename G>
inline Dual<T, G> operator/(const Dual<T, G>& a, const Dual<T, G>& b) noexcept
{
    const T q = a.val / b.val;
    return {q, (a.grad - q * b.grad) / b.val};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator+(const Dual<T, G>& a, U b) noexcept
{
    return {a.val + static_cast<double>(b), a.grad};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator+(U a, const Dual<T, G>& b) noexcept
{
    return {static_cast<double>(a) + b.val, b.grad};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator-(const Dual<T, G>& a, U b) noexcept
{
    return {a.val - static_cast<double>(b), a.grad};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator-(U a, const Dual<T, G>& b) noexcept
{
    return {static_cast<double>(a) - b.val, -b.grad};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator*(const Dual<T, G>& a, U b) noexcept
{
    const double c = static_cast<double>(b);
    return {a.val * c, a.grad * c};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator*(U a, const Dual<T, G>& b) noexcept
{
    const double c = static_cast<double>(a);
    return {c * b.val, c * b.grad};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator/(const Dual<T, G>& a, U b) noexcept
{
    const double c = static_cast<double>(b);
    return {a.val / c, a.grad / c};
}

// q = c/b, q' = -q b'/b.
template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> operator/(U a, const Dual<T, G>& b) noexcept
{
    const T q = static_cast<double>(a) / b.val;
    return {q, -(q * b.grad) / b.val};
}

// ---- elementary functions --------------------------------------------------

template <typename T, typename G>
inline Dual<T, G> exp(const Dual<T, G>& a) noexcept
{
    using std::exp;
    const T e = exp(a.val);
    return {e, a.grad * e};
}

template <typename T, typename G>
inline Dual<T, G> log(const Dual<T, G>& a) noexcept
{
    using std::log;
    return {log(a.val), a.grad / a.val};
}

// Divides by the root: at zero the derivative parts are not finite.
template <typename T, typename G>
inline Dual<T, G> sqrt(const Dual<T, G>& a) noexcept
{
    using std::sqrt;
    const T s = sqrt(a.val);
    return {s, a.grad / (2.0 * s)};
}

template <typename T, typename G>
inline Dual<T, G> sin(const Dual<T, G>& a) noexcept
{
    using std::cos;
    using std::sin;
    return {sin(a.val), a.grad * cos(a.val)};
}

template <typename T, typename G>
inline Dual<T, G> cos(const Dual<T, G>& a) noexcept
{
    using std::cos;
    using std::sin;
    return {cos(a.val), -(a.grad * sin(a.val))};
}

// Constant exponent: (a^e)' = e a^(e-1) a'. x^0 is the constant 1.
template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> pow(const Dual<T, G>& a, U exponent) noexcept
{
    using std::pow;
    const double e = static_cast<double>(exponent);
    const T p = pow(a.val, e);
    if (e == 0.0) {
        return {p, G(0.0)};
    }
    return {p, a.grad * (e * pow(a.val, e - 1.0))};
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
    return {p, a.grad * (b.val * pow(a.val, b.val - 1.0)) +
                   b.grad * (log(a.val) * p)};
}

template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>
inline Dual<T, G> pow(U a, const Dual<T, G>& b) noexcept
{
    return pow(Dual<T, G>(a), b);
}

// ---- comparisons: innermost values only ------------------------------------

#define AUTODIFF_DUAL_COMPARISON(OP)                                          \
    template <typename T, typename G>                                         \
    inline bool operator OP(const Dual<T, G>& a, const Dual<T, G>& b) noexcept \
    {                                                                         \
        return val(a) OP val(b);                                              \
    }                                                                         \
    template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>  \
    inline bool operator OP(const Dual<T, G>& a, U b) noexcept                \
    {                                                                         \
        return val(a) OP b;                                                   \
    }                                                                         \
    template <typename T, typename G, typename U, EnableIfArithmetic<U> = 0>  \
    inline bool operator OP(U a, const Dual<T, G>& b) noexcept                \
    {                                                                         \
        return a OP val(b);                                                   \
    }

AUTODIFF_DUAL_COMPARISON(==)
AUTODIFF_DUAL_COMPARISON(!=)
AUTODIFF_DUAL_COMPARISON(<)
AUTODIFF_DUAL_COMPARISON(>)
AUTODIFF_DUAL_COMPARISON(<=)
AUTODIFF_DUAL_COMPARISON(>=)

#undef AUTODIFF_DUAL_COMPARISON

} // namespace detail
} // namespace autodiff
