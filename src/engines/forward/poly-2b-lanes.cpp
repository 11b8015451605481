// The coefficient sums of the two-body energies for the multi-direction
// numbers: the generated operation programs run on slots of raw lanes, each
// lane with the arithmetic of its number type.
#include "poly-2b-lanes.h"

#include <cstddef>
#include <memory>

#include <kestrane/x2b.h>

#include "lane-clones.h"
#include "poly-2b-programs.h"

namespace kestrane::internal {

namespace {

// The working slots of one evaluation, on the heap in one piece and aligned
// for vector loads. Left uninitialised: the caller sets the variables, the
// sum and the coefficient, and the program writes every other slot before it
// reads it.
struct alignas(64) Line {
    double d[8];
};

std::unique_ptr<Line[]> workspace(const program::Program& p, std::size_t stride)
{
    return std::unique_ptr<Line[]>(new Line[(p.slots * stride + 7) / 8]);
}

// MultiReal: tangents d[0..N-1], value at N; the rules of its type.
template <int N>
struct RealSlots {
    static constexpr int value = N;
    static constexpr std::size_t stride = (N + 1 + 3) / 4 * 4;
    using In = const double* __restrict;
    using Out = double* __restrict;

    template <typename Rule>
    static void apply(In a, In b, Out c) noexcept
    {
        const double av = a[N];
        const double bv = b[N];
        const double cv = Rule::value(av, bv);
        c[N] = cv;
        for (int k = 0; k < N; ++k) c[k] = Rule::first(av, a[k], bv, b[k], cv);
    }

    static void mul(In a, In b, Out c) noexcept { apply<real_rule::Mul>(a, b, c); }
    static void add(In a, In b, Out c) noexcept { apply<real_rule::Add>(a, b, c); }

    // c = c + b, the sum as add computes it, written in place: add's rule
    // is the sum of the parts, value and every tangent alike.
    static void acc(Out c, In b) noexcept
    {
        for (int k = 0; k <= N; ++k) c[k] = real_rule::Add::value(c[k], b[k]);
    }
};

// MultiDual: the lanes g, h of DualLanes<N>, value behind them.
template <int N>
struct DualSlots {
    using Lanes = detail::DualLanes<N>;
    static constexpr int value = Lanes::size;
    static constexpr std::size_t stride = (Lanes::size + 1 + 7) / 8 * 8;
    using In = const double* __restrict;
    using Out = double* __restrict;

    template <typename Rule>
    static void apply(In a, In b, Out c) noexcept
    {
        const double av = a[value];
        const double bv = b[value];
        const double cv = Rule::value(av, bv);
        c[value] = cv;
        Lanes::binary(Rule{}, av, a, bv, b, cv, c);
    }

    static void mul(In a, In b, Out c) noexcept { apply<dual_rule::Mul>(a, b, c); }
    static void add(In a, In b, Out c) noexcept { apply<dual_rule::Add>(a, b, c); }

    // c = c + b, the sum as add computes it, written in place: add is linear,
    // its rule is the sum of each part.
    static void acc(Out c, In b) noexcept
    {
        for (int k = 0; k <= value; ++k) c[k] = dual_rule::Add::value(c[k], b[k]);
    }
};

// The sum and the coefficient start with zero parts (T(0), T(c)).
template <typename Slots>
void clear_sum_and_coefficient(const program::Program& p, double* slots)
{
    for (const int s : {p.sum, p.coefficient}) {
        double* d = slots + Slots::stride * s;
        for (int k = 0; k <= Slots::value; ++k) d[k] = 0.0;
    }
}

template <int N>
KIT_LANE_CLONES MultiReal<N> run_real(const program::Program& p, const double* poly,
                                           const MultiReal<N>* x)
{
    using Slots = RealSlots<N>;
    const auto lines = workspace(p, Slots::stride);
    double* slots = lines[0].d;
    for (int i = 0; i < x2b::num_vars; ++i) {
        double* s = slots + Slots::stride * i;
        for (int k = 0; k < N; ++k) s[k] = x[i].d[k];
        s[N] = x[i].v;
    }
    clear_sum_and_coefficient<Slots>(p, slots);
    program::run<Slots>(p, poly, slots);
    const double* s = slots + Slots::stride * p.sum;
    MultiReal<N> sum;
    for (int k = 0; k < N; ++k) sum.d[k] = s[k];
    sum.v = s[N];
    return sum;
}

template <int N>
KIT_LANE_CLONES void run_dual_slots(const program::Program& p, const double* poly,
                                    const MultiDual<N>* x, double* slots)
{
    using Slots = DualSlots<N>;
    for (int i = 0; i < x2b::num_vars; ++i) {
        double* s = slots + Slots::stride * i;
        const double* l = x[i].lanes();
        if (l) {
            for (int k = 0; k < Slots::value; ++k) s[k] = l[k];
        } else {
            for (int k = 0; k < N; ++k) s[k] = x[i].first(0);
            for (int k = N; k < Slots::value; ++k) s[k] = x[i].second(0, 0);
        }
        s[Slots::value] = x[i].value();
    }
    clear_sum_and_coefficient<Slots>(p, slots);
    program::run<Slots>(p, poly, slots);
}

template <int N>
MultiDual<N> run_dual(const program::Program& p, const double* poly, const MultiDual<N>* x)
{
    using Slots = DualSlots<N>;
    const auto lines = workspace(p, Slots::stride);
    double* slots = lines[0].d;
    run_dual_slots<N>(p, poly, x, slots);
    const double* s = slots + Slots::stride * p.sum;
    LanePool<N>* pool = nullptr;
    for (int i = 0; i < x2b::num_vars && !pool; ++i) pool = x[i].pool();
    MultiDual<N> sum = MultiDual<N>::result(s[Slots::value], pool);
    if (pool) {
        double* l = sum.lanes_for_write();
        for (int k = 0; k < Slots::value; ++k) l[k] = s[k];
    } else {
        // Variables without lanes of their own: every lane alike.
        sum.set_uniform(s[0], s[N]);
    }
    return sum;
}

} // namespace

// The fit of each degree runs the programs of that degree (the near ones for
// the widest numbers).
template <typename F>
grad18 poly_sum(const grad18* x, const double* poly)
{
    using P = program::Programs<F::degree>;
    static_assert(P::monomials == F::monomials, "the programs sum the fit's monomials");
    return run_real(P::all, poly, x);
}

template <typename F>
hess18 poly_sum(const hess18* x, const double* poly)
{
    using P = program::Programs<F::degree>;
    static_assert(P::monomials == F::monomials, "the programs sum the fit's monomials");
    return run_dual(P::near, poly, x);
}

#define X(F)                                                 \
    template grad18 poly_sum<F>(const grad18*, const double*); \
    template hess18 poly_sum<F>(const hess18*, const double*);
KESTRANE_FOR_EACH_FIT(X)
#undef X

} // namespace kestrane::internal
