// The tape of a reverse-mode Hessian and its sweeps, for any graph of
// operations with first and second local partials.
//
// lay_out turns a graph into tape entries; tangent and reverse_sweep give,
// for L directions at once, the gradient and the Hessian's columns. The
// bits depend on the order of the sums, so on the tape's order: depth
// first, post-order, left operand first. A graph's own type tells lay_out
// how to visit its nodes (see lay_out); the lanes are worked in vectors of
// Wide lanes, which changes no bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "reverse.h"

namespace autodiff {
namespace reverse {
namespace detail {

// One tape entry: operand entries and local partials f_a, f_b, f_aa, f_ab,
// f_bb. A missing or passive operand is entry 0 with zero partials.
//
// Entry 0 is a dummy that absorbs passive operands (its tangent stays 0),
// entries 1..n are the chosen leaves, the rest are operations in
// topological order.
template <typename T>
struct TapeEntry {
    std::int32_t a, b;
    T da, db, daa, dab, dbb;
};

// Writes the tape entry of an operation op of value v, with first operand a
// and second operand (or constant) b, and operand entries ia and ib (0:
// passive). Partials of a passive operand are not formed at all. Written in
// place: a copy would load in one piece what was just stored in parts,
// which the processor cannot forward (a fifth of the sweeps' time on p1b,
// measured).
template <typename T>
void local_partials(TapeEntry<T>& out, Op op, const T& v, const T& a, const T& b, std::int32_t ia,
                    std::int32_t ib)
{
    const bool la = ia != 0;
    const bool lb = ib != 0;
    T pa = 0, pb = 0, paa = 0, pab = 0, pbb = 0;
    switch (op) {
    case Op::Add: pa = 1; pb = 1; break;
    case Op::Sub: pa = 1; pb = -1; break;
    case Op::Mul: pa = b; pb = a; pab = 1; break;
    case Op::Div: {
        pa = T(1) / b;
        if (lb) {
            pb = -v / b;
            pab = -T(1) / (b * b);
            pbb = T(2) * v / (b * b);
        }
        break;
    }
    case Op::Pow: {
        if (la && b != T(0)) {
            pa = b * std::pow(a, b - T(1));
            paa = (b * (b - T(1))) * std::pow(a, b - T(2));
        }
        if (lb) {
            const T log_a = std::log(a);
            pb = v * log_a;
            pbb = pb * log_a;
            if (la) pab = std::pow(a, b - T(1)) * (T(1) + b * log_a);
        }
        break;
    }
    case Op::Neg: pa = -1; break;
    case Op::Exp: pa = v; paa = v; break;
    case Op::Log: pa = T(1) / a; paa = -(pa * pa); break;
    case Op::Sqrt: pa = T(0.5) / v; paa = -pa / (T(2) * a); break;
    case Op::Sin: pa = std::cos(a); paa = -v; break;
    case Op::Cos: pa = -std::sin(a); paa = -v; break;
    case Op::AddC: pa = 1; break;
    case Op::SubC: pa = 1; break;
    case Op::CSub: pa = -1; break;
    case Op::MulC: pa = b; break;
    case Op::DivC: pa = T(1) / b; break;
    case Op::CDiv: pa = -v / a; paa = T(2) * v / (a * a); break;
    case Op::PowC:
        if (b != T(0)) {
            pa = b * std::pow(a, b - T(1));
            paa = (b * (b - T(1))) * std::pow(a, b - T(2));
        }
        break;
    case Op::Leaf: break;
    }
    if (!la) pa = paa = pab = 0;
    if (!lb) pb = pbb = pab = 0;
    out = {ia, ib, pa, pb, paa, pab, pbb};
}

// ---- layout ----------------------------------------------------------------

// What Graph::known answers for a node that has no entry yet.
inline constexpr std::int32_t unlaid = -1;

// Lays out the nodes reachable from root that depend on a chosen leaf, as
// entries next, next + 1, ... (next: one past the leaves), calling
// emit(k, n, ia, ib) for each node n in order, with its operands' entries.
// Returns the root's entry (0 if it depends on no chosen leaf). Iterative:
// graphs form chains thousands deep.
//
// For a node n, Graph (with its node type Graph::Node) gives:
//   known(n)        n's entry if it has one (a chosen leaf, a node laid out
//                   before, 0 for a leaf nobody chose), else unlaid;
//   operand(n, i)   operand i (0 left, 1 right) if it is a node that may
//                   depend on a chosen leaf, else null;
//   remember(n, e)  keeps e for known(n) wherever n can be reached again.
template <typename Graph, typename Emit>
[[gnu::always_inline]] inline std::int32_t lay_out(Graph& graph, typename Graph::Node* root,
                                                   std::int32_t next, Emit emit)
{
    using Node = typename Graph::Node;
    // A frame holds a node and its operands' entries: pending until it is
    // expanded, then each one known at once, or unlaid while that operand
    // is laid out above it. A finished node's entry goes on `entries`,
    // where its parent takes it: the right operand's above the left's.
    constexpr std::int32_t pending = -2;
    struct Frame {
        Node* node;
        std::int32_t a, b;
    };
    // Both stacks grow by hand: GCC does not inline vector::push_back into
    // a build for AVX2, and the call cost a seventh of the whole Hessian,
    // measured.
    std::vector<Frame> stack(64);
    std::vector<std::int32_t> entries(64);
    std::size_t depth = 0, count = 0;
    auto push = [&](Node* node) {
        if (depth == stack.size()) stack.resize(2 * depth);
        stack[depth++] = {node, pending, pending};
    };
    auto hand_up = [&](std::int32_t e) {
        if (count == entries.size()) entries.resize(2 * count);
        entries[count++] = e;
    };
    push(root);
    while (depth > 0) {
        Frame& f = stack[depth - 1];
        Node* const n = f.node;
        if (f.a == pending) {
            // Another path may have laid it out since it was pushed.
            const std::int32_t known = graph.known(n);
            if (known != unlaid) {
                --depth;
                hand_up(known);
                continue;
            }
            // Right first, so that the left operand is laid out first. Each
            // pushed node's own first operand is fetched early.
            Node* const a = graph.operand(n, 0);
            Node* const b = graph.operand(n, 1);
            f.a = a == nullptr ? 0 : graph.known(a);
            f.b = b == nullptr ? 0 : graph.known(b);
            const bool lay_a = f.a == unlaid; // push may move f
            if (f.b == unlaid) {
                __builtin_prefetch(graph.operand(b, 0));
                push(b);
            }
            if (lay_a) {
                __builtin_prefetch(graph.operand(a, 0));
                push(a);
            }
            continue;
        }
        std::int32_t ia = f.a, ib = f.b;
        --depth;
        if (ib == unlaid) ib = entries[--count];
        if (ia == unlaid) ia = entries[--count];
        std::int32_t e = 0;
        if (ia != 0 || ib != 0) {
            e = next++;
            emit(e, n, ia, ib);
        }
        graph.remember(n, e);
        hand_up(e);
    }
    return entries[0];
}

// ---- lanes -----------------------------------------------------------------

// W lanes of T in one vector. GCC's vector arithmetic is IEEE arithmetic per
// element, and a scalar operand is used as it is in every lane, so a lane
// gives the bits of the scalar code whatever the width.
template <typename T, int W>
struct Lanes {
    typedef T type __attribute__((vector_size(W * sizeof(T))));
};
template <typename T>
struct Lanes<T, 1> {
    using type = T;
};

// Calls f(width, w) for the vectors covering lanes 0..L-1, with w the first
// lane and width an integral constant: Wide (4 or 2), then 2 and 1 for the
// rest.
template <int L, int Wide, typename F>
[[gnu::always_inline]] inline void for_lanes(F f)
{
    // Unrolled in full for up to 18 lanes in vectors of two.
#pragma GCC unroll 9
    for (int w = 0; w + Wide <= L; w += Wide) f(std::integral_constant<int, Wide>{}, w);
    if (Wide == 4 && L % 4 >= 2) f(std::integral_constant<int, 2>{}, L / 4 * 4);
    if (L % 2 == 1) f(std::integral_constant<int, 1>{}, L - 1);
}

// Asks for the cache lines of one row of L lanes.
template <int L, typename T>
[[gnu::always_inline]] inline void prefetch_row(const T* row)
{
    for (int w = 0; w < L; w += 8) __builtin_prefetch(row + w);
    __builtin_prefetch(row + L - 1);
}

// ---- sweeps ----------------------------------------------------------------

// The tangents of entry k in L directions, from its operands': t holds L
// lanes an entry, those of the dummy and the leaves set by the caller.
template <int L, int Wide, typename T>
[[gnu::always_inline]] inline void tangent(const TapeEntry<T>& e, std::int32_t k, T* t)
{
    const T* ta = t + e.a * L;
    const T* tb = t + e.b * L;
    T* tk = t + k * L;
    for_lanes<L, Wide>([&](auto width, int w) __attribute__((always_inline)) {
        using V = typename Lanes<T, width>::type;
        V a, b;
        std::memcpy(&a, ta + w, sizeof a);
        std::memcpy(&b, tb + w, sizeof b);
        const V r = e.da * a + e.db * b;
        std::memcpy(tk + w, &r, sizeof r);
    });
}

// Where the reverse sweep keeps each entry's adjoint and adjoint tangents:
// in a slot, taken when the entry's first parent (in reverse order)
// contributes and given back once the entry itself is swept, so that the
// live slots stay few and in cache. The dummy and the leaves keep slots
// 0..n for good. A slot is cleared when it is given back, so that every
// contribution is a sum into it, the first one into zero.
template <typename T>
class Slots {
public:
    // slot_of: room for one slot number per entry.
    Slots(std::int32_t n, std::int32_t size, int stride, std::int32_t* slot_of)
        : stride_(stride), slot_of_(slot_of), fixed_(n + 1),
          values_(static_cast<std::size_t>(n + 1) * stride, T(0))
    {
        for (std::int32_t i = 0; i <= n; ++i) slot_of_[i] = i;
        for (std::int32_t i = n + 1; i < size; ++i) slot_of_[i] = -1;
    }

    // The slot of entry k, taken now if k has none yet. Without branches on
    // the graph's shape, which would be mispredicted.
    std::int32_t of(std::int32_t k)
    {
        if (free_top_ == 0) add_free();
        std::int32_t s = slot_of_[k];
        const std::int32_t top = free_[free_top_ - 1];
        const bool take = s < 0;
        s = take ? top : s;
        free_top_ -= take;
        slot_of_[k] = s;
        return s;
    }

    // Gives back a slot that the caller clears before any operand can take
    // it. (The free list has room for every slot that is not the dummy's or
    // a leaf's.)
    void give_back(std::int32_t s) { free_[free_top_++] = s; }

    // The adjoint of slot s, then its L lanes of adjoint tangent.
    T* at(std::int32_t s) { return values_.data() + static_cast<std::size_t>(s) * stride_; }

private:
    // More cleared slots, the lowest on top. Rare: the live slots are few.
    [[gnu::noinline]] void add_free()
    {
        constexpr std::int32_t more = 64;
        const auto first = static_cast<std::int32_t>(fixed_ + free_.size());
        values_.resize(values_.size() + static_cast<std::size_t>(more) * stride_, T(0));
        free_.resize(free_.size() + more);
        for (std::int32_t s = first + more - 1; s >= first; --s) free_[free_top_++] = s;
    }

    int stride_;
    std::int32_t* slot_of_;
    std::int32_t fixed_;
    std::vector<std::int32_t> free_;
    std::int32_t free_top_ = 0;
    std::vector<T> values_;
};

// The adjoint sweep and the adjoint-tangent sweep of L directions, fused,
// over a tape of size entries with n leaves whose last entry is the root,
// given the tangents t. Per operation, in reverse order:
//   adj[a] += f_a adj[k];  adj[b] += f_b adj[k]
//   u[a] += f_a u[k] + adj[k] (f_aa t[a] + f_ab t[b])
//   u[b] += f_b u[k] + adj[k] (f_ab t[a] + f_bb t[b])
// a's first (a == b counts twice). Then slots.at(i), i = 1..n, holds leaf
// i's gradient element and, in lane k, d(g_i)/d(x_k); slots must have a
// stride of L + 1.
template <int L, int Wide, typename T>
[[gnu::always_inline]] inline void reverse_sweep(const TapeEntry<T>* tape, std::int32_t size,
                                                 std::int32_t n, const T* t, Slots<T>& slots)
{
    slots.at(slots.of(size - 1))[0] = T(1);
    // The tangents of the operands of the entry this far ahead are fetched
    // early: about a fifth less time, measured.
    constexpr std::int32_t ahead = 16;
    for (std::int32_t k = size - 1; k > n; --k) {
        // A copy: the stores below are of T too, and would otherwise make
        // the compiler read the partials again after each.
        const TapeEntry<T> e = tape[k];
        if (k - ahead > n) {
            prefetch_row<L>(t + tape[k - ahead].a * L);
            prefetch_row<L>(t + tape[k - ahead].b * L);
        }
        const std::int32_t sk = slots.of(k);
        slots.give_back(sk);
        const std::int32_t sa = slots.of(e.a);
        const std::int32_t sb = slots.of(e.b);
        T* uk = slots.at(sk);
        T* ua = slots.at(sa);
        T* ub = slots.at(sb);
        const T bar = uk[0];
        const T* ta = t + e.a * L;
        const T* tb = t + e.b * L;
        // The entry's slot is read, then cleared for an operand that may
        // take it over (lane by lane: the lanes are independent).
        const T adj_a = e.da * bar;
        const T adj_b = e.db * bar;
        uk[0] = T(0);
        ua[0] = ua[0] + adj_a;
        ub[0] = ub[0] + adj_b;
        for_lanes<L, Wide>([&](auto width, int w) __attribute__((always_inline)) {
            using V = typename Lanes<T, width>::type;
            V uw, a, b, sum_a, sum_b;
            std::memcpy(&uw, uk + 1 + w, sizeof uw);
            std::memcpy(&a, ta + w, sizeof a);
            std::memcpy(&b, tb + w, sizeof b);
            const V x = e.da * uw + bar * (e.daa * a + e.dab * b);
            const V y = e.db * uw + bar * (e.dab * a + e.dbb * b);
            const V zero{};
            std::memcpy(uk + 1 + w, &zero, sizeof zero);
            std::memcpy(&sum_a, ua + 1 + w, sizeof sum_a);
            sum_a = sum_a + x;
            std::memcpy(ua + 1 + w, &sum_a, sizeof sum_a);
            // After a's: with a == b both contributions count.
            std::memcpy(&sum_b, ub + 1 + w, sizeof sum_b);
            sum_b = sum_b + y;
            std::memcpy(ub + 1 + w, &sum_b, sizeof sum_b);
        });
    }
}

} // namespace detail
} // namespace reverse
} // namespace autodiff
