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

namespace kestrane::internal {

template <int N>
class LanePool;

namespace detail {

// The pairs i <= j, row by row: pair (i, j) at row_start(i) + (j - i).
constexpr int row_start(int n, int i) { return i * n - i * (i - 1) / 2; }

// Lane kernels on the layout {g[N], h[pairs]}: the nested dual's formulas
// for the pair (i, j) with the outer first-order part g[i] and the inner one
// g[j]; values are passed apart. Defined in multi-dual.cpp, for N = 1 (the
// lanes of a number without a block), 9 and 18. No operand overlaps c.
template <int N>
struct DualLanes {
    static constexpr int pairs = N * (N + 1) / 2;
    static constexpr int size = N + pairs;
    using In = const double* __restrict;
    using Out = double* __restrict;

    static void copy(In a, Out c) noexcept;
    static void zero(Out c) noexcept;
    static void add(In a, In b, Out c) noexcept;
    static void sub(In a, In b, Out c) noexcept;
    static void neg(In a, Out c) noexcept;
    static void scale(In a, double s, Out c) noexcept;
    static void scale_left(double s, In a, Out c) noexcept;
    static void divide(In a, double s, Out c) noexcept;
    static void mul(double av, In a, double bv, In b, Out c) noexcept;
    static void div(double q, In a, double bv, In b, Out c) noexcept;
    static void reciprocal(double q, double bv, In b, Out c) noexcept;
    static void exp(In a, double f1, Out c) noexcept;
    static void log(double av, In a, Out c) noexcept;
    static void sqrt(In a, double s2, Out c) noexcept;
    static void sin(In a, double sn, double cs, Out c) noexcept;
    static void cos(In a, double sn, double cs, Out c) noexcept;
    static void pow(In a, double f1, double e, double f2, bool linear, Out c) noexcept;
};

// Not where they are defined: seen before the definitions, these would make
// the compiler drop their vector-width clones.
#ifndef KIT_DUAL_LANES_DEFINED_HERE
extern template struct DualLanes<1>;
extern template struct DualLanes<9>;
extern template struct DualLanes<18>;
#endif

} // namespace detail

template <int N>
class MultiDual {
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

    MultiDual& operator+=(const MultiDual& b) { return *this = *this + b; }
    MultiDual& operator-=(const MultiDual& b) { return *this = *this - b; }
    MultiDual& operator*=(const MultiDual& b) { return *this = *this * b; }
    MultiDual& operator/=(const MultiDual& b) { return *this = *this / b; }

    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiDual& operator+=(U b) { return *this = *this + b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiDual& operator-=(U b) { return *this = *this - b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiDual& operator*=(U b) { return *this = *this * b; }
    template <typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
    MultiDual& operator/=(U b) { return *this = *this / b; }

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

// The lanes of a, or its uniform lanes spread into scratch.
template <int N>
inline const double* lanes_of(const MultiDual<N>& a, double* scratch) noexcept
{
    if (const double* l = a.lanes()) return l;
    for (int k = 0; k < N; ++k) scratch[k] = a.uniform_first();
    for (int k = N; k < DualLanes<N>::size; ++k) scratch[k] = a.uniform_second();
    return scratch;
}

template <int N>
inline LanePool<N>* pool_of(const MultiDual<N>& a, const MultiDual<N>& b) noexcept
{
    return a.pool() ? a.pool() : b.pool();
}

// Runs a lane kernel: on the blocks when there are any, else on the one lane
// of each kind that stands for all (the formulas with N = 1, g_i = g_j).
template <int N, typename Kernel>
inline MultiDual<N> unary(const MultiDual<N>& a, double v, Kernel kernel)
{
    MultiDual<N> r = MultiDual<N>::result(v, a.pool());
    if (a.lanes()) {
        kernel(DualLanes<N>{}, a.lanes(), r.lanes_for_write());
    } else {
        const double in[2] = {a.uniform_first(), a.uniform_second()};
        double out[2];
        kernel(DualLanes<1>{}, in, out);
        r.set_uniform(out[0], out[1]);
    }
    return r;
}

template <int N, typename Kernel>
inline MultiDual<N> binary(const MultiDual<N>& a, const MultiDual<N>& b, double v, Kernel kernel)
{
    LanePool<N>* pool = pool_of(a, b);
    MultiDual<N> r = MultiDual<N>::result(v, pool);
    if (pool) {
        double scratch[DualLanes<N>::size];
        const double* la = lanes_of(a, scratch);
        const double* lb = lanes_of(b, scratch);
        kernel(DualLanes<N>{}, la, lb, r.lanes_for_write());
    } else {
        const double in_a[2] = {a.uniform_first(), a.uniform_second()};
        const double in_b[2] = {b.uniform_first(), b.uniform_second()};
        double out[2];
        kernel(DualLanes<1>{}, in_a, in_b, out);
        r.set_uniform(out[0], out[1]);
    }
    return r;
}

} // namespace detail

// ---- arithmetic --------------------------------------------------------------

template <int N>
inline MultiDual<N> operator+(const MultiDual<N>& a)
{
    return a;
}

template <int N>
inline MultiDual<N> operator-(const MultiDual<N>& a)
{
    return detail::unary(a, -a.value(), [](auto L, const double* x, double* c) { L.neg(x, c); });
}

template <int N>
inline MultiDual<N> operator+(const MultiDual<N>& a, const MultiDual<N>& b)
{
    return detail::binary(a, b, a.value() + b.value(),
                          [](auto L, const double* x, const double* y, double* c) { L.add(x, y, c); });
}

template <int N>
inline MultiDual<N> operator-(const MultiDual<N>& a, const MultiDual<N>& b)
{
    return detail::binary(a, b, a.value() - b.value(),
                          [](auto L, const double* x, const double* y, double* c) { L.sub(x, y, c); });
}

template <int N>
inline MultiDual<N> operator*(const MultiDual<N>& a, const MultiDual<N>& b)
{
    const double av = a.value();
    const double bv = b.value();
    return detail::binary(a, b, av * bv, [av, bv](auto L, const double* x, const double* y, double* c) {
        L.mul(av, x, bv, y, c);
    });
}

template <int N>
inline MultiDual<N> operator/(const MultiDual<N>& a, const MultiDual<N>& b)
{
    const double q = a.value() / b.value();
    const double bv = b.value();
    return detail::binary(a, b, q, [q, bv](auto L, const double* x, const double* y, double* c) {
        L.div(q, x, bv, y, c);
    });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator+(const MultiDual<N>& a, U b)
{
    return detail::unary(a, a.value() + static_cast<double>(b),
                         [](auto L, const double* x, double* c) { L.copy(x, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator+(U a, const MultiDual<N>& b)
{
    return detail::unary(b, static_cast<double>(a) + b.value(),
                         [](auto L, const double* x, double* c) { L.copy(x, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator-(const MultiDual<N>& a, U b)
{
    return detail::unary(a, a.value() - static_cast<double>(b),
                         [](auto L, const double* x, double* c) { L.copy(x, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator-(U a, const MultiDual<N>& b)
{
    return detail::unary(b, static_cast<double>(a) - b.value(),
                         [](auto L, const double* x, double* c) { L.neg(x, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator*(const MultiDual<N>& a, U b)
{
    const double s = static_cast<double>(b);
    return detail::unary(a, a.value() * s, [s](auto L, const double* x, double* c) { L.scale(x, s, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator*(U a, const MultiDual<N>& b)
{
    const double s = static_cast<double>(a);
    return detail::unary(b, s * b.value(),
                         [s](auto L, const double* x, double* c) { L.scale_left(s, x, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator/(const MultiDual<N>& a, U b)
{
    const double s = static_cast<double>(b);
    return detail::unary(a, a.value() / s, [s](auto L, const double* x, double* c) { L.divide(x, s, c); });
}

template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> operator/(U a, const MultiDual<N>& b)
{
    const double q = static_cast<double>(a) / b.value();
    const double bv = b.value();
    return detail::unary(b, q, [q, bv](auto L, const double* y, double* c) { L.reciprocal(q, bv, y, c); });
}

// ---- elementary functions ----------------------------------------------------

template <int N>
inline MultiDual<N> exp(const MultiDual<N>& a)
{
    const double e = std::exp(a.value());
    return detail::unary(a, e, [e](auto L, const double* x, double* c) { L.exp(x, e, c); });
}

template <int N>
inline MultiDual<N> log(const MultiDual<N>& a)
{
    const double av = a.value();
    return detail::unary(a, std::log(av), [av](auto L, const double* x, double* c) { L.log(av, x, c); });
}

template <int N>
inline MultiDual<N> sqrt(const MultiDual<N>& a)
{
    const double s = std::sqrt(a.value());
    const double s2 = 2.0 * s;
    return detail::unary(a, s, [s2](auto L, const double* x, double* c) { L.sqrt(x, s2, c); });
}

template <int N>
inline MultiDual<N> sin(const MultiDual<N>& a)
{
    const double sn = std::sin(a.value());
    const double cs = std::cos(a.value());
    return detail::unary(a, sn, [sn, cs](auto L, const double* x, double* c) { L.sin(x, sn, cs, c); });
}

template <int N>
inline MultiDual<N> cos(const MultiDual<N>& a)
{
    const double sn = std::sin(a.value());
    const double cs = std::cos(a.value());
    return detail::unary(a, cs, [sn, cs](auto L, const double* x, double* c) { L.cos(x, sn, cs, c); });
}

// Constant exponent: x^0 is the constant 1 (every derivative part 0).
template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>
inline MultiDual<N> pow(const MultiDual<N>& a, U exponent)
{
    const double e = static_cast<double>(exponent);
    const double av = a.value();
    const double p = std::pow(av, e);
    if (e == 0.0) {
        return detail::unary(a, p, [](auto L, const double*, double* c) { L.zero(c); });
    }
    const double e1 = e - 1.0;
    const double f1 = e * std::pow(av, e1);
    const bool linear = e1 == 0.0;
    const double f2 = linear ? 0.0 : e1 * std::pow(av, e1 - 1.0);
    return detail::unary(a, p, [f1, e, f2, linear](auto L, const double* x, double* c) {
        L.pow(x, f1, e, f2, linear, c);
    });
}

// An exponent with derivative parts is not supported: the nested dual picks
// its rule per pair by both first-order parts of the exponent, which no
// shared first-order lane can mirror. The models raise only to constant
// exponents; those take the constant-exponent rule, as the nested dual does.
template <int N>
inline MultiDual<N> pow(const MultiDual<N>& a, const MultiDual<N>& b)
{
    return pow(a, b.value());
}

// ---- comparisons: values only ------------------------------------------------

#define KIT_MULTI_DUAL_COMPARISON(OP)                                                   \
    template <int N>                                                                    \
    inline bool operator OP(const MultiDual<N>& a, const MultiDual<N>& b) noexcept      \
    {                                                                                   \
        return a.value() OP b.value();                                                  \
    }                                                                                   \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>           \
    inline bool operator OP(const MultiDual<N>& a, U b) noexcept                        \
    {                                                                                   \
        return a.value() OP b;                                                          \
    }                                                                                   \
    template <int N, typename U, autodiff::detail::EnableIfArithmetic<U> = 0>           \
    inline bool operator OP(U a, const MultiDual<N>& b) noexcept                        \
    {                                                                                   \
        return a OP b.value();                                                          \
    }

KIT_MULTI_DUAL_COMPARISON(==)
KIT_MULTI_DUAL_COMPARISON(!=)
KIT_MULTI_DUAL_COMPARISON(<)
KIT_MULTI_DUAL_COMPARISON(>)
KIT_MULTI_DUAL_COMPARISON(<=)
KIT_MULTI_DUAL_COMPARISON(>=)

#undef KIT_MULTI_DUAL_COMPARISON

} // namespace kestrane::internal
