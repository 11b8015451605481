// A second-order forward number carrying every pair of N directions at once:
// the value, N first-order lanes and N(N+1)/2 second-order lanes, one per pair
// i <= j. For the pair (i, j) the nested dual Dual<Dual<double,double>,
// Dual<double,double>> holds {{value, d/dx_j}, {d/dx_i, d2/dx_i dx_j}} when
// x_i is seeded in its outer part and x_j in its inner part; every lane here
// performs exactly that nested dual's operations, in the same order. The
// outer and inner first-order parts come out of one formula for every
// operation, so one first-order lane per direction serves both roles.
//
// The lanes of N = 18 take 1.5 KB, too much for locals of the model code on a
// small thread stack: they live in blocks of a per-call pool, shared by
// reference count. A number without a block (a constant, or anything
// computed from constants only) has all its first-order lanes equal and all
// its second-order lanes equal, and keeps the two values itself.
// Internal to the Hessian drivers.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include <kestrane/autodiff/common.h>
#include <kestrane/autodiff/rules.h>

namespace kestrane::internal {

template <int N>
class LanePool;

namespace dual_rule = autodiff::detail::dual_rule;

namespace detail {

// The pairs i <= j, row by row: pair (i, j) at row_start(i) + (j - i).
constexpr int row_start(int n, int i) { return i * n - i * (i - 1) / 2; }

// Lane kernels on the layout {g[N], h[pairs]}: a dual_rule (rules.h) with
// double parts in the first-order lanes and with the nested dual's inner
// parts in the pair lanes, the pair (i, j) with outer first-order part g[i]
// and inner one g[j]; values are passed apart. Defined in multi-dual.cpp,
// for N = 1 (the lanes of a number without a block), 9 and 18, and the
// rules of KIT_DUAL_LANE_RULES. No operand overlaps c.
template <int N>
struct DualLanes {
    static constexpr int pairs = N * (N + 1) / 2;
    static constexpr int size = N + pairs;
    using In = const double* __restrict;
    using Out = double* __restrict;

    // c = op(a), of value cv.
    template <typename Rule>
    static void unary(Rule rule, double av, In a, double cv, Out c) noexcept;
    // c = op(a, b), of value cv.
    template <typename Rule>
    static void binary(Rule rule, double av, In a, double bv, In b, double cv, Out c) noexcept;
};

// The rules the lanes are built for: UNARY(rule) for each of one operand,
// BINARY(rule) for each of two.
#define KIT_DUAL_LANE_RULES(UNARY, BINARY)                                                 \
    UNARY(Neg) UNARY(AddConstant) UNARY(ConstantAdd) UNARY(SubConstant) UNARY(ConstantSub) \
    UNARY(MulConstant) UNARY(ConstantMul) UNARY(DivConstant) UNARY(ConstantDiv) UNARY(Exp) \
    UNARY(Log) UNARY(Sqrt) UNARY(Sin) UNARY(Cos) UNARY(PowConstant<3>)                     \
    BINARY(Add) BINARY(Sub) BINARY(Mul) BINARY(Div)

// The kernels of one rule for every N, as explicit instantiations.
#define KIT_DUAL_LANES_UNARY(N, RULE)                   \
    template void DualLanes<N>::unary<dual_rule::RULE>( \
        dual_rule::RULE, double, DualLanes<N>::In, double, DualLanes<N>::Out) noexcept;
#define KIT_DUAL_LANES_BINARY(N, RULE)                                            \
    template void DualLanes<N>::binary<dual_rule::RULE>(dual_rule::RULE, double,  \
                                                        DualLanes<N>::In, double, \
                                                        DualLanes<N>::In, double, \
                                                        DualLanes<N>::Out) noexcept;
#define KIT_DUAL_LANES_EACH_N(INSTANCE, RULE) INSTANCE(1, RULE) INSTANCE(9, RULE) INSTANCE(18, RULE)

// Not where they are defined: seen before the definitions, these would make
// the compiler drop their vector-width clones.
#ifndef KIT_DUAL_LANES_DEFINED_HERE
#define KIT_DUAL_LANES_EXTERN_UNARY(RULE) KIT_DUAL_LANES_EACH_N(extern KIT_DUAL_LANES_UNARY, RULE)
#define KIT_DUAL_LANES_EXTERN_BINARY(RULE) KIT_DUAL_LANES_EACH_N(extern KIT_DUAL_LANES_BINARY, RULE)
KIT_DUAL_LANE_RULES(KIT_DUAL_LANES_EXTERN_UNARY, KIT_DUAL_LANES_EXTERN_BINARY)
#undef KIT_DUAL_LANES_EXTERN_UNARY
#undef KIT_DUAL_LANES_EXTERN_BINARY
#endif

} // namespace detail

template <int N>
class MultiDual : public autodiff::detail::NumberOperators<MultiDual<N>> {
public:
    using Lanes = detail::DualLanes<N>;
    static constexpr int pairs = Lanes::pairs;

    // The lanes of one number: g[N] then h[pairs]; the pool and the count of
    // numbers sharing it behind them.
    struct alignas(64) Block {
        double lanes[Lanes::size];
        LanePool<N>* pool;
        long refs;
    };

    MultiDual() noexcept : v_(0.0), g_(0.0), h_(0.0), block_(nullptr) {}

    // A constant: the value, with zero derivative parts.
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiDual(U value) noexcept : v_(static_cast<double>(value)), g_(0.0), h_(0.0), block_(nullptr)
    {
    }

    // Coordinate k of the point: value x, first-order lane k 1, every other
    // part 0 (the seeds of the nested dual in both roles).
    static MultiDual variable(double x, int k, LanePool<N>& pool)
    {
        MultiDual r(x);
        r.block_ = pool.take();
        double* l = r.block_->lanes;
        for (int m = 0; m < Lanes::size; ++m) l[m] = 0.0;
        l[k] = 1.0;
        return r;
    }

    MultiDual(const MultiDual& o) noexcept : v_(o.v_), g_(o.g_), h_(o.h_), block_(o.block_)
    {
        if (block_) ++block_->refs;
    }

    MultiDual(MultiDual&& o) noexcept : v_(o.v_), g_(o.g_), h_(o.h_), block_(o.block_)
    {
        o.block_ = nullptr;
    }

    MultiDual& operator=(const MultiDual& o) noexcept
    {
        if (o.block_) ++o.block_->refs;
        drop();
        v_ = o.v_;
        g_ = o.g_;
        h_ = o.h_;
        block_ = o.block_;
        return *this;
    }

    MultiDual& operator=(MultiDual&& o) noexcept
    {
        if (this != &o) {
            drop();
            v_ = o.v_;
            g_ = o.g_;
            h_ = o.h_;
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }

    ~MultiDual() { drop(); }

    double value() const noexcept { return v_; }

    // First-order lane k and second-order lane (i, j), i <= j.
    double first(int k) const noexcept { return block_ ? block_->lanes[k] : g_; }
    double second(int i, int j) const noexcept
    {
        return block_ ? block_->lanes[N + detail::row_start(N, i) + (j - i)] : h_;
    }

    // The lanes, or nullptr for a number whose lanes are all alike; then
    // uniform_first() and uniform_second() give them.
    const double* lanes() const noexcept { return block_ ? block_->lanes : nullptr; }
    LanePool<N>* pool() const noexcept { return block_ ? block_->pool : nullptr; }

    // A number of value v whose lanes the caller fills: from the pool of
    // one of the operands, or uniform (both operands without lanes). The
    // caller then writes either lanes_for_write() or set_uniform().
    static MultiDual result(double v, LanePool<N>* pool)
    {
        MultiDual r(v);
        if (pool) r.block_ = pool->take();
        return r;
    }
    double* lanes_for_write() noexcept { return block_->lanes; }
    void set_uniform(double g, double h) noexcept
    {
        g_ = g;
        h_ = h;
    }
    double uniform_first() const noexcept { return g_; }
    double uniform_second() const noexcept { return h_; }

private:
    void drop() noexcept
    {
        if (block_ && --block_->refs == 0) block_->pool->give(block_);
        block_ = nullptr;
    }

    double v_;
    double g_; // every first-order lane, without a block
    double h_; // every second-order lane, without a block
    Block* block_;
};

// Blocks for the numbers of one call, recycled last in, first out so that
// the lanes of short-lived temporaries stay in cache. Owned by the driver;
// every number must be gone before it. Not shared between threads.
template <int N>
class LanePool {
public:
    using Block = typename MultiDual<N>::Block;

    LanePool() = default;
    LanePool(const LanePool&) = delete;
    LanePool& operator=(const LanePool&) = delete;

    Block* take()
    {
        if (free_.empty()) grow();
        Block* b = free_.back();
        free_.pop_back();
        b->pool = this;
        b->refs = 1;
        return b;
    }

    void give(Block* b) noexcept { free_.push_back(b); }

private:
    void grow()
    {
        const std::size_t n = std::size_t{64} << chunks_.size();
        // Room in the free list first, so that give() never allocates.
        free_.reserve(capacity_ + n);
        chunks_.push_back(std::unique_ptr<Block[]>(new Block[n]));
        capacity_ += n;
        Block* chunk = chunks_.back().get();
        for (std::size_t m = n; m-- > 0;) free_.push_back(chunk + m);
    }

    std::vector<std::unique_ptr<Block[]>> chunks_;
    std::vector<Block*> free_;
    std::size_t capacity_ = 0;
};

template <int N>
inline double val(const MultiDual<N>& x) noexcept
{
    return x.value();
}

namespace detail {

// The lanes of a constant: all +0, read in place of a spread copy.
template <int N>
inline constexpr double zero_lanes[DualLanes<N>::size] = {};

inline bool is_plus_zero(double x) noexcept
{
    return x == 0.0 && !std::signbit(x);
}

// The lanes of a, or its uniform lanes spread into scratch.
template <int N>
inline const double* lanes_of(const MultiDual<N>& a, double* scratch) noexcept
{
    if (const double* l = a.lanes()) return l;
    const double g = a.uniform_first();
    const double h = a.uniform_second();
    if (is_plus_zero(g) && is_plus_zero(h)) return zero_lanes<N>;
    for (int k = 0; k < N; ++k) scratch[k] = g;
    for (int k = N; k < DualLanes<N>::size; ++k) scratch[k] = h;
    return scratch;
}

template <int N>
inline LanePool<N>* pool_of(const MultiDual<N>& a, const MultiDual<N>& b) noexcept
{
    return a.pool() ? a.pool() : b.pool();
}

} // namespace detail

// A dual_rule (rules.h) on the lanes: on the blocks when there are any, else
// on the one lane of each kind that stands for all (the kernels with N = 1,
// g_i = g_j).
template <int N, typename Rule>
inline MultiDual<N> apply_rule(const Rule& rule, const MultiDual<N>& a)
{
    const double av = a.value();
    const double cv = rule.value(av);
    MultiDual<N> r = MultiDual<N>::result(cv, a.pool());
    if (a.lanes()) {
        detail::DualLanes<N>::unary(rule, av, a.lanes(), cv, r.lanes_for_write());
    } else {
        const double in[2] = {a.uniform_first(), a.uniform_second()};
        double out[2];
        detail::DualLanes<1>::unary(rule, av, in, cv, out);
        r.set_uniform(out[0], out[1]);
    }
    return r;
}

template <int N, typename Rule>
inline MultiDual<N> apply_rule(const Rule& rule, const MultiDual<N>& a, const MultiDual<N>& b)
{
    const double av = a.value();
    const double bv = b.value();
    const double cv = rule.value(av, bv);
    LanePool<N>* pool = detail::pool_of(a, b);
    MultiDual<N> r = MultiDual<N>::result(cv, pool);
    if (pool) {
        double scratch[detail::DualLanes<N>::size];
        const double* la = detail::lanes_of(a, scratch);
        const double* lb = detail::lanes_of(b, scratch);
        detail::DualLanes<N>::binary(rule, av, la, bv, lb, cv, r.lanes_for_write());
    } else {
        const double in_a[2] = {a.uniform_first(), a.uniform_second()};
        const double in_b[2] = {b.uniform_first(), b.uniform_second()};
        double out[2];
        detail::DualLanes<1>::binary(rule, av, in_a, bv, in_b, cv, out);
        r.set_uniform(out[0], out[1]);
    }
    return r;
}

// ---- arithmetic --------------------------------------------------------------

template <int N>
inline MultiDual<N> operator+(const MultiDual<N>& a)
{
    return a;
}

template <int N>
inline MultiDual<N> operator-(const MultiDual<N>& a)
{
    return apply_rule(dual_rule::Neg{}, a);
}

#define KIT_MULTI_DUAL_OPERATORS(OP, RULE, RULE_WITH_CONSTANT, CONSTANT_WITH_RULE)   \
    template <int N>                                                                 \
    inline MultiDual<N> operator OP(const MultiDual<N>& a, const MultiDual<N>& b)    \
    {                                                                                \
        return apply_rule(dual_rule::RULE{}, a, b);                                  \
    }                                                                                \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>        \
    inline MultiDual<N> operator OP(const MultiDual<N>& a, U b)                      \
    {                                                                                \
        return apply_rule(dual_rule::RULE_WITH_CONSTANT{static_cast<double>(b)}, a); \
    }                                                                                \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>        \
    inline MultiDual<N> operator OP(U a, const MultiDual<N>& b)                      \
    {                                                                                \
        return apply_rule(dual_rule::CONSTANT_WITH_RULE{static_cast<double>(a)}, b); \
    }

AUTODIFF_ARITHMETIC_OPERATORS(KIT_MULTI_DUAL_OPERATORS)

#undef KIT_MULTI_DUAL_OPERATORS

// ---- elementary functions: libm once, at the value ---------------------------

#define KIT_MULTI_DUAL_FUNCTION(NAME, RULE)                   \
    template <int N>                                          \
    inline MultiDual<N> NAME(const MultiDual<N>& a)           \
    {                                                         \
        return apply_rule(dual_rule::RULE::at(a.value()), a); \
    }

AUTODIFF_ELEMENTARY_FUNCTIONS(KIT_MULTI_DUAL_FUNCTION)

#undef KIT_MULTI_DUAL_FUNCTION

// Constant exponent: the powers of the nested dual's two levels and of the
// derivative of its inner one.
template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> pow(const MultiDual<N>& a, U exponent)
{
    return apply_rule(dual_rule::PowConstant<3>::at(a.value(), static_cast<double>(exponent)), a);
}

// Not for an exponent with derivative parts: the nested dual picks its rule
// per pair by both first-order parts of the exponent, which no shared
// first-order lane can mirror. Raise to a plain constant instead.
template <int N>
MultiDual<N> pow(const MultiDual<N>& a, const MultiDual<N>& b) = delete;

} // namespace kestrane::internal
