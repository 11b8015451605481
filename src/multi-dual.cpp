// The lane kernels of MultiDual (see multi-dual.h). Each second-order lane
// of the pair (i, j) is written as the nested dual computes it, term for
// term and in the same association; the loops run row by row over the pairs
// i <= j, so g[i] is one value per row and g[j] runs along with the pairs.
#include "multi-dual.h"

namespace kit {
namespace detail {

namespace {

// Calls f(p, i, j) for every pair i <= j, p its lane.
template <int N, typename F>
inline void each_pair(F f)
{
    for (int i = 0; i < N; ++i) {
        const int row = row_start(N, i) - i;
        for (int j = i; j < N; ++j) {
            f(row + j, i, j);
        }
    }
}

} // namespace

template <int N>
void DualLanes<N>::copy(In a, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = a[k];
}

template <int N>
void DualLanes<N>::zero(Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = 0.0;
}

template <int N>
void DualLanes<N>::add(In a, In b, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = a[k] + b[k];
}

template <int N>
void DualLanes<N>::sub(In a, In b, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = a[k] - b[k];
}

template <int N>
void DualLanes<N>::neg(In a, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = -a[k];
}

template <int N>
void DualLanes<N>::scale(In a, double s, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = a[k] * s;
}

template <int N>
void DualLanes<N>::scale_left(double s, In a, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = s * a[k];
}

template <int N>
void DualLanes<N>::divide(In a, double s, Out c) noexcept
{
    for (int k = 0; k < size; ++k) c[k] = a[k] / s;
}

// {A*A', B*A' + A*B'}:
//   g = a.g*b.v + a.v*b.g
//   h = (a.h*b.v + a.gi*b.gj) + (a.gj*b.gi + a.v*b.h)
template <int N>
void DualLanes<N>::mul(double av, In a, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * bv + av * b[k];
    In ah = a + N;
    In bh = b + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) {
        ch[p] = (ah[p] * bv + a[i] * b[j]) + (a[j] * b[i] + av * bh[p]);
    });
}

// Q = A/A', then (B - Q*B')/A'; with q = a.v/b.v:
//   g = (a.g - q*b.g)/b.v
//   h = ((a.h - (c.gj*b.gi + q*b.h)) - c.gi*b.gj)/b.v
template <int N>
void DualLanes<N>::div(double q, In a, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = (a[k] - q * b[k]) / bv;
    In ah = a + N;
    In bh = b + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) {
        ch[p] = ((ah[p] - (c[j] * b[i] + q * bh[p])) - c[i] * b[j]) / bv;
    });
}

// A constant over B, with q = const/b.v:
//   g = -(q*b.g)/b.v
//   h = (-(c.gj*b.gi + q*b.h) - c.gi*b.gj)/b.v
template <int N>
void DualLanes<N>::reciprocal(double q, double bv, In b, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = -(q * b[k]) / bv;
    In bh = b + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) {
        ch[p] = (-(c[j] * b[i] + q * bh[p]) - c[i] * b[j]) / bv;
    });
}

// {E, B*E} with E = {f1, a.gj*f1}, f1 = e^a:
//   g = a.g*f1,  h = a.h*f1 + a.gi*c.gj
template <int N>
void DualLanes<N>::exp(In a, double f1, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * f1;
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = ah[p] * f1 + a[i] * c[j]; });
}

// {log A, B/A}: g = a.g/a.v,  h = (a.h - c.gi*a.gj)/a.v
template <int N>
void DualLanes<N>::log(double av, In a, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] / av;
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = (ah[p] - c[i] * a[j]) / av; });
}

// {S, B/(2.0*S)} with s2 = 2.0*sqrt(a.v):
//   g = a.g/s2,  h = (a.h - c.gi*(2.0*c.gj))/s2
template <int N>
void DualLanes<N>::sqrt(In a, double s2, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] / s2;
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = (ah[p] - c[i] * (2.0 * c[j])) / s2; });
}

// {sin A, B*cos A}: g = a.g*cos,  h = a.h*cos + a.gi*(-(a.gj*sin))
template <int N>
void DualLanes<N>::sin(In a, double sn, double cs, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * cs;
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = ah[p] * cs + a[i] * (-(a[j] * sn)); });
}

// {cos A, -(B*sin A)}: g = -(a.g*sin),  h = -(a.h*sin + a.gi*(a.gj*cos))
template <int N>
void DualLanes<N>::cos(In a, double sn, double cs, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = -(a[k] * sn);
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = -(ah[p] * sn + a[i] * (a[j] * cs)); });
}

// Constant exponent e != 0: B*(e*pow(A, e-1)), with f1 = e*a^(e-1) and the
// inner part of e*pow(A, e-1) along j: w_j = e*(a.gj*f2), f2 = (e-1)*a^(e-2),
// or e*0.0 when e-1 is 0 (pow(A, 0) carries no derivative):
//   g = a.g*f1,  h = a.h*f1 + a.gi*w_j
template <int N>
void DualLanes<N>::pow(In a, double f1, double e, double f2, bool linear, Out c) noexcept
{
    for (int k = 0; k < N; ++k) c[k] = a[k] * f1;
    double w[N];
    for (int k = 0; k < N; ++k) w[k] = e * (linear ? 0.0 : a[k] * f2);
    In ah = a + N;
    Out ch = c + N;
    each_pair<N>([&](int p, int i, int j) { ch[p] = ah[p] * f1 + a[i] * w[j]; });
}

template struct DualLanes<1>;
template struct DualLanes<9>;
template struct DualLanes<18>;

} // namespace detail
} // namespace kit
