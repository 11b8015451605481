// The lane kernels of MultiDual (see multi-dual.h). Each second-order lane
// of the pair (i, j) is written as the nested dual computes it, term for
// term and in the same association; the pair lanes are computed row by row,
// so g[i] is one value per row and g[j] runs along with the pairs.
#define KIT_DUAL_LANES_DEFINED_HERE
#include "multi-dual.h"

#include "lane-clones.h"

namespace kestrane::internal {
namespace detail {

namespace kernels {

// Internal linkage: the vector-width clones and their resolvers stay out of
// the library's symbol table.
namespace {

using In = const double* __restrict;
using Out = double* __restrict;

// The lane of the pair (i, j), i <= j, is pair_lane<N>(i) + j in an array
// whose first-order lanes come first.
template <int N>
constexpr int pair_lane(int i)
{
    return N + row_start(N, i) - i;
}

// Runs Row::row<N, I>(args...) for the rows I = 0 .. N-1 of the pairs i <= j.
// Unrolled, so that every row has a length known to the compiler and is
// vectorised without remainder loops (twice as fast as one loop over the
// rows). The rows take their arrays as restrict parameters: through a
// lambda's captures that would be lost, and the loops would stay scalar.
template <int N, typename Row, int I = 0, typename... Args>
[[gnu::always_inline]] inline void each_row(Args... args)
{
    Row::template row<N, I>(args...);
    if constexpr (I + 1 < N) {
        each_row<N, Row, I + 1>(args...);
    }
}

template <int N>
KIT_LANE_CLONES void copy(In a, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = a[k];
}

template <int N>
KIT_LANE_CLONES void zero(Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = 0.0;
}

template <int N>
KIT_LANE_CLONES void add(In a, In b, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = a[k] + b[k];
}

template <int N>
KIT_LANE_CLONES void sub(In a, In b, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = a[k] - b[k];
}

template <int N>
KIT_LANE_CLONES void neg(In a, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = -a[k];
}

template <int N>
KIT_LANE_CLONES void scale(In a, double s, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = a[k] * s;
}

template <int N>
KIT_LANE_CLONES void scale_left(double s, In a, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = s * a[k];
}

template <int N>
KIT_LANE_CLONES void divide(In a, double s, Out c) noexcept
{
    for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = a[k] / s;
}

// {A*A', B*A' + A*B'}:
//   g = a.g*b.v + a.v*b.g
//   h = (a.h*b.v + a.gi*b.gj) + (a.gj*b.gi + a.v*b.h)
struct MulRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(double av, In a, double bv, In b, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        const double bgi = b[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = (a[p + j] * bv + agi * b[j]) + (a[j] * bgi + av * b[p + j]);
        }
    }
};

template <int N>
KIT_LANE_CLONES void mul(double av, In a, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * bv + av * b[k];
    each_row<N, MulRow>(av, a, bv, b, c);
}

// Q = A/A', then (B - Q*B')/A'; with q = a.v/b.v:
//   g = (a.g - q*b.g)/b.v
//   h = ((a.h - (c.gj*b.gi + q*b.h)) - c.gi*b.gj)/b.v
struct DivRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(double q, In a, double bv, In b, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double cgi = c[I];
        const double bgi = b[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = ((a[p + j] - (c[j] * bgi + q * b[p + j])) - cgi * b[j]) / bv;
        }
    }
};

template <int N>
KIT_LANE_CLONES void div(double q, In a, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = (a[k] - q * b[k]) / bv;
    each_row<N, DivRow>(q, a, bv, b, c);
}

// A constant over B, with q = const/b.v:
//   g = -(q*b.g)/b.v
//   h = (-(c.gj*b.gi + q*b.h) - c.gi*b.gj)/b.v
struct ReciprocalRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(double q, double bv, In b, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double cgi = c[I];
        const double bgi = b[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = (-(c[j] * bgi + q * b[p + j]) - cgi * b[j]) / bv;
        }
    }
};

template <int N>
KIT_LANE_CLONES void reciprocal(double q, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = -(q * b[k]) / bv;
    each_row<N, ReciprocalRow>(q, bv, b, c);
}

// {E, B*E} with E = {f1, a.gj*f1}, f1 = e^a:
//   g = a.g*f1,  h = a.h*f1 + a.gi*c.gj
struct ExpRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(In a, double f1, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = a[p + j] * f1 + agi * c[j];
        }
    }
};

template <int N>
KIT_LANE_CLONES void exp(In a, double f1, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * f1;
    each_row<N, ExpRow>(a, f1, c);
}

// {log A, B/A}: g = a.g/a.v,  h = (a.h - c.gi*a.gj)/a.v
struct LogRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(double av, In a, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double cgi = c[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = (a[p + j] - cgi * a[j]) / av;
        }
    }
};

template <int N>
KIT_LANE_CLONES void log(double av, In a, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] / av;
    each_row<N, LogRow>(av, a, c);
}

// {S, B/(2.0*S)} with s2 = 2.0*sqrt(a.v):
//   g = a.g/s2,  h = (a.h - c.gi*(2.0*c.gj))/s2
struct SqrtRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(In a, double s2, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double cgi = c[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = (a[p + j] - cgi * (2.0 * c[j])) / s2;
        }
    }
};

template <int N>
KIT_LANE_CLONES void sqrt(In a, double s2, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] / s2;
    each_row<N, SqrtRow>(a, s2, c);
}

// {sin A, B*cos A}: g = a.g*cos,  h = a.h*cos + a.gi*(-(a.gj*sin))
struct SinRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(In a, double sn, double cs, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = a[p + j] * cs + agi * (-(a[j] * sn));
        }
    }
};

template <int N>
KIT_LANE_CLONES void sin(In a, double sn, double cs, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * cs;
    each_row<N, SinRow>(a, sn, cs, c);
}

// {cos A, -(B*sin A)}: g = -(a.g*sin),  h = -(a.h*sin + a.gi*(a.gj*cos))
struct CosRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(In a, double sn, double cs, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = -(a[p + j] * sn + agi * (a[j] * cs));
        }
    }
};

template <int N>
KIT_LANE_CLONES void cos(In a, double sn, double cs, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = -(a[k] * sn);
    each_row<N, CosRow>(a, sn, cs, c);
}

// Constant exponent e != 0: B*(e*pow(A, e-1)), with f1 = e*a^(e-1) and the
// inner part of e*pow(A, e-1) along j: w_j = e*(a.gj*f2), f2 = (e-1)*a^(e-2),
// or e*0.0 when e-1 is 0 (pow(A, 0) carries no derivative):
//   g = a.g*f1,  h = a.h*f1 + a.gi*w_j
struct PowRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(In a, double f1, In w, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = a[p + j] * f1 + agi * w[j];
        }
    }
};

template <int N>
KIT_LANE_CLONES void pow(In a, double f1, double e, double f2, bool linear, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * f1;
    double w[N];
    for (int k = 0; k < N; ++k) w[k] = e * (linear ? 0.0 : a[k] * f2);
    each_row<N, PowRow>(a, f1, static_cast<const double*>(w), c);
}

} // namespace
} // namespace kernels

// Each member calls its kernel: the kernels, with their vector-width clones
// and resolvers, keep internal linkage.
#define KIT_DUAL_LANES_MEMBER(NAME, PARAMETERS, ARGUMENTS) \
    template <int N>                                       \
    void DualLanes<N>::NAME PARAMETERS noexcept            \
    {                                                      \
        kernels::NAME<N> ARGUMENTS;                        \
    }

KIT_DUAL_LANES_MEMBER(copy, (In a, Out c), (a, c))
KIT_DUAL_LANES_MEMBER(zero, (Out c), (c))
KIT_DUAL_LANES_MEMBER(add, (In a, In b, Out c), (a, b, c))
KIT_DUAL_LANES_MEMBER(sub, (In a, In b, Out c), (a, b, c))
KIT_DUAL_LANES_MEMBER(neg, (In a, Out c), (a, c))
KIT_DUAL_LANES_MEMBER(scale, (In a, double s, Out c), (a, s, c))
KIT_DUAL_LANES_MEMBER(scale_left, (double s, In a, Out c), (s, a, c))
KIT_DUAL_LANES_MEMBER(divide, (In a, double s, Out c), (a, s, c))
KIT_DUAL_LANES_MEMBER(mul, (double av, In a, double bv, In b, Out c), (av, a, bv, b, c))
KIT_DUAL_LANES_MEMBER(div, (double q, In a, double bv, In b, Out c), (q, a, bv, b, c))
KIT_DUAL_LANES_MEMBER(reciprocal, (double q, double bv, In b, Out c), (q, bv, b, c))
KIT_DUAL_LANES_MEMBER(exp, (In a, double f1, Out c), (a, f1, c))
KIT_DUAL_LANES_MEMBER(log, (double av, In a, Out c), (av, a, c))
KIT_DUAL_LANES_MEMBER(sqrt, (In a, double s2, Out c), (a, s2, c))
KIT_DUAL_LANES_MEMBER(sin, (In a, double sn, double cs, Out c), (a, sn, cs, c))
KIT_DUAL_LANES_MEMBER(cos, (In a, double sn, double cs, Out c), (a, sn, cs, c))
KIT_DUAL_LANES_MEMBER(pow, (In a, double f1, double e, double f2, bool linear, Out c),
                      (a, f1, e, f2, linear, c))

#undef KIT_DUAL_LANES_MEMBER

template struct DualLanes<1>;
template struct DualLanes<9>;
template struct DualLanes<18>;

} // namespace detail
} // namespace kestrane::internal
