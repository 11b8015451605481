// The lane kernels of MultiDual (see multi-dual.h): each lane computes
// what the nested dual computes for it, by the same rule (rules.h), so with
// the same operations in the same association. The pair lanes are computed
// row by row, so g[i] is one value per row and g[j] runs along with the
// pairs.
#define KIT_DUAL_LANES_DEFINED_HERE
#include "multi-dual.h"

#include <kestrane/autodiff/dual.h>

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

// A pair lane (i, j) is the mixed part of the nested dual whose outer
// first-order part is lane i and inner one lane j; its value part is the
// inner dual {value, lane j}.
using Inner = autodiff::detail::Dual<double, double>;
using Nested = autodiff::detail::Dual<Inner, Inner>;

// Row I of the pairs (I, j), j >= I: the rule on the nested dual of each
// pair, whose value part C = {cv, c.g[j]} the first-order lanes have
// written. Of the rule's result {c.g[I], c.h[Ij]} the row keeps the second;
// the first, lane I again, is shared with the unrolled first-order lanes
// (it holds the quotient of a division, for one).
template <typename Rule>
struct UnaryRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(Rule rule, double av, In a, double cv, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            const Nested x(Inner(av, a[j]), Inner(agi, a[p + j]));
            c[p + j] = dual_rule::grad(rule, x, Inner(cv, c[j])).grad;
        }
    }
};

// A factored rule: its factor at the pair's value part, {f0, f[j]}, is the
// same for every row, computed once.
template <typename Rule>
struct FactoredRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(Rule rule, In a, double f0, In f, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        for (int j = I; j < N; ++j) {
            c[p + j] = rule.combine(Inner(agi, a[p + j]), Inner(f0, f[j])).grad;
        }
    }
};

template <typename Rule>
struct BinaryRow {
    template <int N, int I>
    [[gnu::always_inline]] static void row(Rule rule, double av, In a, double bv, In b, double cv, Out c)
    {
        constexpr int p = pair_lane<N>(I);
        const double agi = a[I];
        const double bgi = b[I];
        for (int j = I; j < N; ++j) {
            const Nested x(Inner(av, a[j]), Inner(agi, a[p + j]));
            const Nested y(Inner(bv, b[j]), Inner(bgi, b[p + j]));
            c[p + j] = rule.grad(x, y, Inner(cv, c[j])).grad;
        }
    }
};

// A linear rule reads no value part and acts on each part alone: its pair
// lanes are its first-order rule on the pair lanes, one loop over all. Any
// other rule of one operand has its first-order lanes written by a loop
// unrolled in full (N is at most 18), so that the compiler shares each with
// the first part of its row's results (it shares values between
// straight-line code only): a square root or logarithm divides once a row
// less. The rules of two operands keep one vectorised loop: the product, the
// hot path of the two-body sums, is faster so, and the quotient no slower.
template <int N, typename Rule>
KIT_LANE_CLONES void unary_lanes(Rule rule, double av, In a, double cv, Out c) noexcept
{
    using dual_rule::Form;
    if constexpr (Rule::form == Form::linear) {
        for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = dual_rule::grad(rule, Inner(av, a[k]), cv);
    } else {
#pragma GCC unroll 32
        for (int k = 0; k < N; ++k) c[k] = dual_rule::grad(rule, Inner(av, a[k]), cv);
        if constexpr (Rule::form == Form::factored) {
            const double f0 = rule.factor(av, cv);
            double f[N];
            for (int j = 0; j < N; ++j) f[j] = rule.factor(Inner(av, a[j]), Inner(cv, c[j])).grad;
            each_row<N, FactoredRow<Rule>>(rule, a, f0, static_cast<const double*>(f), c);
        } else {
            each_row<N, UnaryRow<Rule>>(rule, av, a, cv, c);
        }
    }
}

template <int N, typename Rule>
KIT_LANE_CLONES void binary_lanes(Rule rule, double av, In a, double bv, In b, double cv, Out c) noexcept
{
    if constexpr (Rule::form == dual_rule::Form::linear) {
        for (int k = 0; k < DualLanes<N>::size; ++k) c[k] = rule.grad(Inner(av, a[k]), Inner(bv, b[k]), cv);
    } else {
        for (int k = 0; k < N; ++k) c[k] = rule.grad(Inner(av, a[k]), Inner(bv, b[k]), cv);
        each_row<N, BinaryRow<Rule>>(rule, av, a, bv, b, cv, c);
    }
}

} // namespace
} // namespace kernels

// Each member calls its kernel: the kernels, with their vector-width clones
// and resolvers, keep internal linkage.
template <int N>
template <typename Rule>
void DualLanes<N>::unary(Rule rule, double av, In a, double cv, Out c) noexcept
{
    kernels::unary_lanes<N>(rule, av, a, cv, c);
}

template <int N>
template <typename Rule>
void DualLanes<N>::binary(Rule rule, double av, In a, double bv, In b, double cv, Out c) noexcept
{
    kernels::binary_lanes<N>(rule, av, a, bv, b, cv, c);
}

#define KIT_DUAL_LANES_DEFINE_UNARY(RULE) KIT_DUAL_LANES_EACH_N(KIT_DUAL_LANES_UNARY, RULE)
#define KIT_DUAL_LANES_DEFINE_BINARY(RULE) KIT_DUAL_LANES_EACH_N(KIT_DUAL_LANES_BINARY, RULE)
KIT_DUAL_LANE_RULES(KIT_DUAL_LANES_DEFINE_UNARY, KIT_DUAL_LANES_DEFINE_BINARY)
#undef KIT_DUAL_LANES_DEFINE_UNARY
#undef KIT_DUAL_LANES_DEFINE_BINARY

} // namespace detail
} // namespace kestrane::internal
