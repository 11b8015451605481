#include "recorded-hessian.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <kestrane/autodiff/reverse_tape.h>

namespace kestrane::internal {

namespace {

namespace rev = autodiff::reverse::detail;
using recording::Node;
using recording::Op;
using Entry = rev::TapeEntry<double>;

// The recorded graph as the layout visits it: its nodes all depend on a
// leaf (a passive operand is a value, not a node) and keep their own entry,
// so a recording is laid out once.
struct RecordedGraph {
    using Node = recording::Node;

    static std::int32_t known(const Node* n) noexcept { return n->entry; }

    static Node* operand(const Node* n, std::int32_t i) noexcept
    {
        const recording::Operand& o = i == 0 ? n->a : n->b;
        return (n->active & (1 << i)) != 0 ? o.node : nullptr;
    }

    static void remember(Node* n, std::int32_t e) noexcept { n->entry = e; }

    static void partials(Entry& out, const Node* n, std::int32_t ia, std::int32_t ib)
    {
        const double a = ia != 0 ? n->a.node->value : n->a.value;
        const double b = ib != 0 ? n->b.node->value : n->b.value;
        rev::local_partials(out, n->op, n->value, a, b, ia, ib);
    }
};
static_assert(rev::unlaid == -1, "a recorded node's entry is -1 until laid out");

// The layout, with the tangents of all N directions worked out as each entry
// is laid out, then the reverse sweep; M(i, k) is lane k of leaf i's slot.
template <int N, int Wide>
[[gnu::always_inline]] inline void sweeps_in(Node* root, Entry* tape, double* t, std::int32_t* slot_of,
                                             double* m)
{
    RecordedGraph graph;
    std::int32_t size = N + 1;
    rev::lay_out(graph, root, N + 1,
                 [&](std::int32_t k, const Node* n, std::int32_t ia, std::int32_t ib) __attribute__((always_inline)) {
                     RecordedGraph::partials(tape[k], n, ia, ib);
                     rev::tangent<N, Wide>(tape[k], k, t);
                     size = k + 1;
                 });
    rev::Slots<double> slots(N, size, N + 1, slot_of);
    rev::reverse_sweep<N, Wide>(tape, size, N, t, slots);
    for (int i = 0; i < N; ++i)
        for (int k = 0; k < N; ++k) m[N * i + k] = slots.at(i + 1)[1 + k];
}

// Built once for any x86-64 (vectors of two) and once for AVX2 (of four):
// four lanes an instruction made the whole Hessian about a tenth faster,
// measured. Neither build contracts into fused multiply-adds, so both give
// the same bits. Chosen by hand, not with target_clones: GCC takes a call
// through that dispatcher for one that cannot throw and drops the caller's
// cleanups, so an allocation failure would leak the caller's scratch.
template <int N>
[[gnu::noinline]] void sweeps(Node* root, Entry* tape, double* t, std::int32_t* slot_of, double* m)
{
    sweeps_in<N, 2>(root, tape, t, slot_of, m);
}

template <int N>
[[gnu::noinline, gnu::target("avx2")]] void sweeps_avx2(Node* root, Entry* tape, double* t,
                                                        std::int32_t* slot_of, double* m)
{
    sweeps_in<N, 4>(root, tape, t, slot_of, m);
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
