// A first-order forward number carrying all N directions at once: the value
// and N tangents. Tangent k performs exactly the operations that
// Real<1,double> performs when direction k alone is seeded, in the same
// order, so each one keeps its bits; the value and every branch depend on the
// value only (shared exactly). Internal to the gradient drivers.
#pragma once

#include <cmath>

#include <kestrane/autodiff/common.h>

namespace kestrane::internal {

template <int N>
struct MultiReal {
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

    MultiReal& operator+=(const MultiReal& b) noexcept { return *this = *this + b; }
    MultiReal& operator-=(const MultiReal& b) noexcept { return *this = *this - b; }
    MultiReal& operator*=(const MultiReal& b) noexcept { return *this = *this * b; }
    MultiReal& operator/=(const MultiReal& b) noexcept { return *this = *this / b; }

    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiReal& operator+=(U b) noexcept { return *this = *this + b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiReal& operator-=(U b) noexcept { return *this = *this - b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiReal& operator*=(U b) noexcept { return *this = *this * b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiReal& operator/=(U b) noexcept { return *this = *this / b; }
};

template <int N>
inline double val(const MultiReal<N>& x) noexcept
{
    return x.v;
}

// ---- arithmetic: each lane as Real<1,double> -------------------------------

template <int N>
inline MultiReal<N> operator+(const MultiReal<N>& a) noexcept
{
    return a;
}

template <int N>
inline MultiReal<N> operator-(const MultiReal<N>& a) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = -a.v;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = -a.d[k];
    return r;
}

template <int N>
inline MultiReal<N> operator+(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = a.v + b.v;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = a.d[k] + b.d[k];
    return r;
}

template <int N>
inline MultiReal<N> operator-(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = a.v - b.v;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = a.d[k] - b.d[k];
    return r;
}

// The value gets + 0.0, as in Real: a negative-zero product comes out +0.
template <int N>
inline MultiReal<N> operator*(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = a.v * b.v + 0.0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = a.d[k] * b.v + a.v * b.d[k];
    return r;
}

template <int N>
inline MultiReal<N> operator/(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = a.v / b.v;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = (a.d[k] - r.v * b.d[k]) / b.v;
    return r;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator+(const MultiReal<N>& x, U b) noexcept
{
    MultiReal<N> a = x;
    a.v = a.v + static_cast<double>(b);
    return a;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator+(U a, const MultiReal<N>& x) noexcept
{
    MultiReal<N> b = x;
    b.v = static_cast<double>(a) + b.v;
    return b;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator-(const MultiReal<N>& x, U b) noexcept
{
    MultiReal<N> a = x;
    a.v = a.v - static_cast<double>(b);
    return a;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator-(U a, const MultiReal<N>& b) noexcept
{
    MultiReal<N> r = -b;
    r.v = static_cast<double>(a) - b.v;
    return r;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator*(const MultiReal<N>& x, U b) noexcept
{
    MultiReal<N> a = x;
    const double c = static_cast<double>(b);
    a.v = a.v * c + 0.0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) a.d[k] = a.d[k] * c;
    return a;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator*(U a, const MultiReal<N>& x) noexcept
{
    MultiReal<N> b = x;
    const double c = static_cast<double>(a);
    b.v = c * b.v + 0.0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) b.d[k] = c * b.d[k];
    return b;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator/(const MultiReal<N>& x, U b) noexcept
{
    MultiReal<N> a = x;
    const double c = static_cast<double>(b);
    a.v = a.v / c;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) a.d[k] = a.d[k] / c;
    return a;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> operator/(U a, const MultiReal<N>& b) noexcept
{
    return MultiReal<N>(a) / b;
}

// ---- elementary functions --------------------------------------------------

// f(a) given f(a0) and f'(a0): tangent f1 * a'.
template <int N>
inline MultiReal<N> chain(const MultiReal<N>& a, double f0, double f1) noexcept
{
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = f0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = f1 * a.d[k];
    return r;
}

template <int N>
inline MultiReal<N> exp(const MultiReal<N>& a) noexcept
{
    const double e = std::exp(a.v);
    return chain(a, e, e);
}

template <int N>
inline MultiReal<N> log(const MultiReal<N>& a) noexcept
{
    const double inv = 1.0 / a.v;
    return chain(a, std::log(a.v), inv);
}

// Zero tangents at a zero value; otherwise sqrt a * (0.5 * (a'/a)).
template <int N>
inline MultiReal<N> sqrt(const MultiReal<N>& a) noexcept
{
    const double s = std::sqrt(a.v);
    if (a.v == 0.0) {
        return MultiReal<N>(s);
    }
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = s;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) r.d[k] = s * (0.5 * (a.d[k] / a.v));
    return r;
}

template <int N>
inline MultiReal<N> sin(const MultiReal<N>& a) noexcept
{
    const double s = std::sin(a.v);
    return chain(a, s, std::cos(a.v));
}

template <int N>
inline MultiReal<N> cos(const MultiReal<N>& a) noexcept
{
    const double c = std::cos(a.v);
    return chain(a, c, -std::sin(a.v));
}

namespace detail {

// One lane of the constant-exponent power: zero when e is 0, the plain power
// rule f1 * a' at a zero base, the logarithmic derivative p * (e * (a'/a))
// otherwise. f1 = e * a0^(e-1) is only read at a zero base.
inline double pow_constant_lane(double a0, double a1, double e, double p, double f1) noexcept
{
    if (e == 0.0) {
        return 0.0;
    }
    if (a0 == 0.0) {
        return f1 * a1;
    }
    return p * (e * (a1 / a0));
}

} // namespace detail

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> pow(const MultiReal<N>& a, U exponent) noexcept
{
    const double e = static_cast<double>(exponent);
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = std::pow(a.v, e);
    const double f1 = e != 0.0 && a.v == 0.0 ? e * std::pow(a.v, e - 1.0) : 0.0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) {
        r.d[k] = detail::pow_constant_lane(a.v, a.d[k], e, r.v, f1);
    }
    return r;
}

// Each lane chooses its rule by its own exponent tangent, as Real does for
// the one direction it carries: a zero tangent takes the constant-exponent
// rule, so log a (infinite at a = 0) never enters that lane.
template <int N>
inline MultiReal<N> pow(const MultiReal<N>& a, const MultiReal<N>& b) noexcept
{
    bool constant = false;
    bool varying = false;
    for (int k = 0; k < N; ++k) {
        (b.d[k] == 0.0 ? constant : varying) = true;
    }
    MultiReal<N> r{typename MultiReal<N>::Unset{}};
    r.v = std::pow(a.v, b.v);
    const double e = b.v;
    const double f1 = constant && e != 0.0 && a.v == 0.0 ? e * std::pow(a.v, e - 1.0) : 0.0;
    const double la = varying ? std::log(a.v) : 0.0;
    for (int k = 0; k < MultiReal<N>::lanes; ++k) {
        if (b.d[k] == 0.0) {
            r.d[k] = detail::pow_constant_lane(a.v, a.d[k], e, r.v, f1);
        } else {
            r.d[k] = r.v * (b.d[k] * la + b.v * (a.d[k] / a.v));
        }
    }
    return r;
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiReal<N> pow(U a, const MultiReal<N>& b) noexcept
{
    return pow(MultiReal<N>(a), b);
}

// ---- comparisons: values only ----------------------------------------------

#define KIT_MULTI_REAL_COMPARISON(OP)                                                   \
    template <int N>                                                                    \
    inline bool operator OP(const MultiReal<N>& a, const MultiReal<N>& b) noexcept      \
    {                                                                                   \
        return a.v OP b.v;                                                              \
    }                                                                                   \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>           \
    inline bool operator OP(const MultiReal<N>& a, U b) noexcept                        \
    {                                                                                   \
        return a.v OP b;                                                                \
    }                                                                                   \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>           \
    inline bool operator OP(U a, const MultiReal<N>& b) noexcept                        \
    {                                                                                   \
        return a OP b.v;                                                                \
    }

KIT_MULTI_REAL_COMPARISON(==)
KIT_MULTI_REAL_COMPARISON(!=)
KIT_MULTI_REAL_COMPARISON(<)
KIT_MULTI_REAL_COMPARISON(>)
KIT_MULTI_REAL_COMPARISON(<=)
KIT_MULTI_REAL_COMPARISON(>=)

#undef KIT_MULTI_REAL_COMPARISON

} // namespace kestrane::internal
