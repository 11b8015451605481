// The two-body evaluators of the multi-direction numbers: the generated
// operation programs run on slots of raw lanes (value last), each lane with
// the arithmetic of its number type.
#include "poly-2b-lanes.h"

#include <cstddef>
#include <memory>

#include "poly-2b-programs.h"

namespace x2b {

namespace {

// Working slots of one evaluation, on the heap and aligned for vector loads;
// left uninitialised, every slot is written before it is read.
struct alignas(64) Line {
    double d[8];
};

std::unique_ptr<Line[]> workspace(const program::Program& p, std::size_t stride)
{
    return std::unique_ptr<Line[]>(new Line[(p.slots * stride + 7) / 8]);
}

// MultiReal: tangents d[0..N-1], value at N.
template <int N>
struct RealSlots {
    static constexpr std::size_t stride = (N + 1 + 3) / 4 * 4;

    using In = const double* __restrict;
    using Out = double* __restrict;

    static void mul(In a, In b, Out c) noexcept
    {
        const double av = a[N];
        const double bv = b[N];
        c[N] = av * bv + 0.0;
        for (int k = 0; k < N; ++k) c[k] = a[k] * bv + av * b[k];
    }

    static void add(In a, In b, Out c) noexcept
    {
        for (int k = 0; k <= N; ++k) c[k] = a[k] + b[k];
    }

    static void acc(Out c, In b) noexcept
    {
        for (int k = 0; k <= N; ++k) c[k] = c[k] + b[k];
    }
};

template <int N>
void run_real(const program::Program& p, kit::MultiReal<N>* x, kit::MultiReal<N>* mono)
{
    using Slots = RealSlots<N>;
    const auto lines = workspace(p, Slots::stride);
    double* slots = lines[0].d;
    for (int i = 0; i < 15; ++i) {
        double* s = slots + Slots::stride * i;
        for (int k = 0; k < N; ++k) s[k] = x[i].d[k];
        s[N] = x[i].v;
    }
    program::run<Slots>(p, slots, [mono](int entry, const double* s) {
        kit::MultiReal<N>& m = mono[entry];
        for (int k = 0; k < N; ++k) m.d[k] = s[k];
        m.v = s[N];
    });
}

// MultiDual: the lanes g, h of DualLanes<N>, value behind them.
template <int N>
struct DualSlots {
    using Lanes = kit::detail::DualLanes<N>;
    static constexpr int value = Lanes::size;
    static constexpr std::size_t stride = (Lanes::size + 1 + 7) / 8 * 8;

    using In = const double* __restrict;
    using Out = double* __restrict;

    static void mul(In a, In b, Out c) noexcept
    {
        const double av = a[value];
        const double bv = b[value];
        c[value] = av * bv;
        Lanes::mul(av, a, bv, b, c);
    }

    static void add(In a, In b, Out c) noexcept
    {
        c[value] = a[value] + b[value];
        Lanes::add(a, b, c);
    }

    // c = c + b: the sum as add computes it, written in place.
    static void acc(Out c, In b) noexcept
    {
        for (int k = 0; k <= value; ++k) c[k] = c[k] + b[k];
    }
};

template <int N>
void run_dual(const program::Program& p, kit::MultiDual<N>* x, kit::MultiDual<N>* mono)
{
    kit::LanePool<N>* pool = nullptr;
    for (int i = 0; i < 15 && !pool; ++i) pool = x[i].pool();
    if (!pool) {
        // Variables without lanes of their own: every lane alike, so one
        // lane of each kind stands for all.
        using Slots = DualSlots<1>;
        const auto lines = workspace(p, Slots::stride);
        double* slots = lines[0].d;
        for (int i = 0; i < 15; ++i) {
            double* s = slots + Slots::stride * i;
            s[0] = x[i].uniform_first();
            s[1] = x[i].uniform_second();
            s[Slots::value] = x[i].value();
        }
        program::run<Slots>(p, slots, [mono](int entry, const double* s) {
            kit::MultiDual<N> m = kit::MultiDual<N>::result(s[Slots::value], nullptr);
            m.set_uniform(s[0], s[1]);
            mono[entry] = std::move(m);
        });
        return;
    }
    using Slots = DualSlots<N>;
    const auto lines = workspace(p, Slots::stride);
    double* slots = lines[0].d;
    for (int i = 0; i < 15; ++i) {
        double* s = slots + Slots::stride * i;
        const double* l = kit::detail::lanes_of(x[i], s);
        for (int k = 0; k < Slots::value; ++k) s[k] = l[k];
        s[Slots::value] = x[i].value();
    }
    program::run<Slots>(p, slots, [mono, pool](int entry, const double* s) {
        kit::MultiDual<N> m = kit::MultiDual<N>::result(s[Slots::value], pool);
        double* l = m.lanes_for_write();
        for (int k = 0; k < Slots::value; ++k) l[k] = s[k];
        mono[entry] = std::move(m);
    });
}

} // namespace

template <>
void eval_fourth_t<kit::grad18>(kit::grad18* x, kit::grad18* mono)
{
    run_real(program::fourth, x, mono);
}

template <>
void eval_fifth_t<kit::grad18>(kit::grad18* x, kit::grad18* mono)
{
    run_real(program::fifth, x, mono);
}

template <>
void eval_fourth_t<kit::hess18>(kit::hess18* x, kit::hess18* mono)
{
    run_dual(program::fourth, x, mono);
}

template <>
void eval_fifth_t<kit::hess18>(kit::hess18* x, kit::hess18* mono)
{
    run_dual(program::fifth, x, mono);
}

} // namespace x2b
