#include "recorded-hessian.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include <kestrane/autodiff/reverse_hessian.h>

namespace kestrane::internal {

namespace {

using recording::Node;
using recording::Op;

// One tape entry: operand entries and the local partials, as on the public
// reverse-mode tape.
using Entry = autodiff::reverse::detail::TapeEntry<double>;

double operand_value(const recording::Operand& o, bool active)
{
    return active ? o.node->value : o.value;
}

// The local partials of node n, by the public reverse-mode Hessian's own
// formulas; a passive operand (or the constant) is read from its value.
Entry make_entry(const Node& n)
{
    const bool la = (n.active & 1) != 0;
    const bool lb = (n.active & 2) != 0;
    return autodiff::reverse::detail::local_partials(
        n.op, n.value, operand_value(n.a, la), operand_value(n.b, lb),
        la ? n.a.node->entry : 0, lb ? n.b.node->entry : 0);
}

// N lanes of doubles, one per direction, worked in vectors of four or two,
// and one. GCC's vector arithmetic is IEEE arithmetic per element, and a
// scalar operand is used as it is in every lane. The sweeps are built for
// any x86-64 and also for AVX2, chosen by the processor (see sweeps): four
// lanes an instruction made the whole Hessian about a tenth faster,
// measured. Neither build contracts into fused multiply-adds, so both give
// the same bits.
typedef double lanes4 __attribute__((vector_size(32), aligned(8)));
typedef double lanes2 __attribute__((vector_size(16), aligned(8)));

template <int W> struct Lanes;
template <> struct Lanes<4> { using type = lanes4; };
template <> struct Lanes<2> { using type = lanes2; };
template <> struct Lanes<1> { using type = double; };

// Calls f(width, w) for the vectors covering lanes 0..N-1, with w the first
// lane and width an integral constant: Wide (4 or 2), then 2 and 1 for the
// rest.
template <int N, int Wide, typename F>
[[gnu::always_inline]] inline void for_lanes(F f)
{
#pragma GCC unroll 9
    for (int w = 0; w + Wide <= N; w += Wide) f(std::integral_constant<int, Wide>{}, w);
    if (Wide == 4 && N % 4 >= 2) f(std::integral_constant<int, 2>{}, N / 4 * 4);
    if (N % 2 == 1) f(std::integral_constant<int, 1>{}, N - 1);
}

template <typename V>
[[gnu::always_inline]] inline void load(V& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void store(double* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Asks for the cache lines of one row of N lanes.
template <int N>
[[gnu::always_inline]] inline void prefetch_row(const double* row)
{
    for (int w = 0; w < N; w += 8) __builtin_prefetch(row + w);
    __builtin_prefetch(row + N - 1);
}

// Lays out the operations reachable from root in depth-first post-order,
// left operand first, as tape entries n + 1, n + 2, ... (entry 0 is the
// dummy for passive operands, 1..n the leaves), and runs the tangent sweep
// of every direction as each entry is laid out: t holds N lanes per entry.
// Iterative; entry -2 marks a node whose operands are being laid out.
template <int N, int Wide>
[[gnu::always_inline]] inline std::int32_t lay_out(Node* root, Entry* tape, std::vector<Node*>& stack,
                                                   double* t)
{
    std::int32_t next = N + 1;
    stack.push_back(root);
    while (!stack.empty()) {
        Node* x = stack.back();
        if (x->entry >= 0) {
            stack.pop_back();
            continue;
        }
        if (x->entry == -1) {
            x->entry = -2;
            // The operands' own first operands are fetched early (whatever
            // the field holds: a prefetch never faults).
            if ((x->active & 2) != 0 && x->b.node->entry == -1) {
                __builtin_prefetch(x->b.node->a.node);
                stack.push_back(x->b.node);
            }
            if ((x->active & 1) != 0 && x->a.node->entry == -1) {
                __builtin_prefetch(x->a.node->a.node);
                stack.push_back(x->a.node);
            }
            continue;
        }
        stack.pop_back();
        const std::int32_t k = next++;
        x->entry = k;
        const Entry e = make_entry(*x);
        tape[k] = e;
        const double* ta = t + e.a * N;
        const double* tb = t + e.b * N;
        double* tk = t + k * N;
        for_lanes<N, Wide>([&](auto width, int w) [[gnu::always_inline]] {
            using V = typename Lanes<width>::type;
            V a, b;
            load(a, ta + w);
            load(b, tb + w);
            const V r = e.da * a + e.db * b;
            store(tk + w, r);
        });
    }
    return next;
}

// Where the reverse sweep keeps each entry's adjoint and adjoint tangents:
// in a slot, taken when the entry's first parent (in reverse order)
// contributes and given back once the entry itself is swept, so that the
// live slots stay few and in cache. The dummy and the leaves keep slots
// 0..n for good. A slot is cleared when it is given back, so that every
// contribution is a sum into it, the first one into zero, as in the public
// Hessian.
class Slots {
public:
    // slot_of: room for one slot number per entry.
    Slots(int n, std::int32_t size, int stride, std::int32_t* slot_of)
        : stride_(stride), slot_of_(slot_of), fixed_(n + 1),
          values_(static_cast<std::size_t>(n + 1) * stride, 0.0)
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
    // it. (The free list has room
    // for every slot that is not the dummy's or a leaf's.)
    void give_back(std::int32_t s) { free_[free_top_++] = s; }

    double* at(std::int32_t s) { return values_.data() + static_cast<std::size_t>(s) * stride_; }

private:
    // More cleared slots, the lowest on top. Rare: the live slots are few.
    [[gnu::noinline]] void add_free()
    {
        constexpr std::int32_t more = 64;
        const auto first = static_cast<std::int32_t>(fixed_ + free_.size());
        values_.resize(values_.size() + static_cast<std::size_t>(more) * stride_, 0.0);
        free_.resize(free_.size() + more);
        for (std::int32_t s = first + more - 1; s >= first; --s) free_[free_top_++] = s;
    }

    int stride_;
    std::int32_t* slot_of_;
    std::int32_t fixed_;
    std::vector<std::int32_t> free_;
    std::int32_t free_top_ = 0;
    std::vector<double> values_;
};

// The adjoint sweep and, for every direction, the adjoint-tangent sweep of
// the public Hessian, fused: each slot holds one adjoint and N lanes of
// adjoint tangent, and each lane performs, operation by operation, that
// Hessian's arithmetic for its direction. M(i, k) is lane k of leaf i's
// slot.
template <int N, int Wide>
[[gnu::always_inline]] inline void reverse_sweep(const Entry* tape, std::int32_t size, const double* t,
                                                 std::int32_t* slot_of, double* m)
{
    constexpr int S = N + 1; // the adjoint, then the lanes
    Slots slots(N, size, S, slot_of);
    slots.at(slots.of(size - 1))[0] = 1.0;
    // The tangents of the operands of the entry this far ahead are fetched
    // early: about a fifth less time, measured.
    constexpr std::int32_t ahead = 16;
    for (std::int32_t k = size - 1; k > N; --k) {
        // A copy: the stores below are doubles too, and would otherwise
        // make the compiler read the partials again after each.
        const Entry e = tape[k];
        if (k - ahead > N) {
            prefetch_row<N>(t + tape[k - ahead].a * N);
            prefetch_row<N>(t + tape[k - ahead].b * N);
        }
        const std::int32_t sk = slots.of(k);
        slots.give_back(sk);
        const std::int32_t sa = slots.of(e.a);
        const std::int32_t sb = slots.of(e.b);
        double* uk = slots.at(sk);
        double* ua = slots.at(sa);
        double* ub = slots.at(sb);
        const double bar = uk[0];
        const double* ta = t + e.a * N;
        const double* tb = t + e.b * N;
        // The entry's slot is read, then cleared for an operand that may
        // take it over (lane by lane: the lanes are independent).
        const double adj_a = e.da * bar;
        const double adj_b = e.db * bar;
        uk[0] = 0.0;
        ua[0] = ua[0] + adj_a;
        // b after a: with a == b both contributions count, a's first.
        ub[0] = ub[0] + adj_b;
        for_lanes<N, Wide>([&](auto width, int w) [[gnu::always_inline]] {
            using V = typename Lanes<width>::type;
            V uw, a, b;
            load(uw, uk + 1 + w);
            load(a, ta + w);
            load(b, tb + w);
            const V x = e.da * uw + bar * (e.daa * a + e.dab * b);
            const V y = e.db * uw + bar * (e.dab * a + e.dbb * b);
            store(uk + 1 + w, V{});
            V sa;
            load(sa, ua + 1 + w);
            sa = sa + x;
            store(ua + 1 + w, sa);
            V sb;
            load(sb, ub + 1 + w);
            sb = sb + y;
            store(ub + 1 + w, sb);
        });
    }
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k) m[N * i + k] = slots.at(i + 1)[1 + k];
}

// The layout with the tangent sweep, then the reverse sweeps, built once for
// any x86-64 (vectors of two) and once for AVX2 (of four). Chosen by hand,
// not with target_clones: GCC takes a call through that dispatcher for one
// that cannot throw and drops the caller's cleanups, so an allocation
// failure would leak the caller's scratch.
template <int N>
[[gnu::noinline]] void sweeps(Node* root, Entry* tape, double* t, std::int32_t* slot_of, double* m)
{
    std::int32_t size;
    {
        std::vector<Node*> stack;
        size = lay_out<N, 2>(root, tape, stack, t);
    }
    reverse_sweep<N, 2>(tape, size, t, slot_of, m);
}

template <int N>
[[gnu::noinline, gnu::target("avx2")]] void sweeps_avx2(Node* root, Entry* tape, double* t,
                                                        std::int32_t* slot_of, double* m)
{
    std::int32_t size;
    {
        std::vector<Node*> stack;
        size = lay_out<N, 4>(root, tape, stack, t);
    }
    reverse_sweep<N, 4>(tape, size, t, slot_of, m);
}

} // namespace

template <int N>
void recorded_hessian(const recorded& y, double* m, bool any_x86_64)
{
    for (int i = 0; i < N * N; ++i) m[i] = 0.0;
    Node* root = y.node();
    if (root == nullptr || root->op == Op::Leaf) {
        return;
    }
    // At most one entry per node the arena made, the leaves included. One
    // block holds the scratch that grows with the graph: the tape, the
    // tangents (N lanes an entry) and the slot number of each entry. (As
    // separate blocks of a few megabytes, glibc gave them back to the system
    // at the end of each call and every call faulted them in again: p2b_4
    // took twenty times as long.)
    const std::size_t most = root->arena->size() + 1;
    const std::size_t tape_bytes = most * sizeof(Entry);
    const std::size_t t_bytes = most * N * sizeof(double);
    std::unique_ptr<unsigned char[]> block(
        new unsigned char[tape_bytes + t_bytes + most * sizeof(std::int32_t)]);
    Entry* tape = reinterpret_cast<Entry*>(block.get());
    double* t = reinterpret_cast<double*>(block.get() + tape_bytes);
    std::int32_t* slot_of = reinterpret_cast<std::int32_t*>(block.get() + tape_bytes + t_bytes);
    // The dummy and the leaves: no partials; tangents zero but the seeds.
    std::fill(tape, tape + N + 1, Entry{});
    std::fill(t, t + (N + 1) * N, 0.0);
    for (int i = 0; i < N; ++i) t[(i + 1) * N + i] = 1.0;
#ifdef KESTRANE_NO_WIDE_VECTORS
    any_x86_64 = true;
#endif
    if (!any_x86_64 && __builtin_cpu_supports("avx2")) {
        sweeps_avx2<N>(root, tape, t, slot_of, m);
    } else {
        sweeps<N>(root, tape, t, slot_of, m);
    }
}

template void recorded_hessian<9>(const recorded&, double*, bool);
template void recorded_hessian<18>(const recorded&, double*, bool);

} // namespace kestrane::internal
