// Gradient and Hessian of a reverse-mode variable with respect to chosen
// leaves of its graph.
//
// The graph reachable from y is laid out once as a local tape (see
// reverse_tape.h), keeping only the nodes that depend on a chosen leaf (a
// passive operand maps to a dummy entry, so its partials, finite or not,
// never enter). Then, for each block of directions k, a tangent sweep and
// the fused reverse sweep give the gradient and d(g_i)/d(x_k). Everything is
// local to the call; the shared nodes are only read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "eigen.h"
#include "reverse.h"
#include "reverse_tape.h"

namespace autodiff {
namespace reverse {
namespace detail {

// Open-addressing map from node address to tape entry, local to one call.
template <typename T>
class NodeIndexMap {
public:
    static constexpr std::int32_t absent = -1;

    NodeIndexMap() { rehash(64); }

    std::int32_t find(const Expr<T>* key) const noexcept
    {
        for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return slots_[i].value;
            if (slots_[i].key == nullptr) return absent;
        }
    }

    // Inserts the key if absent; returns false if it was present.
    bool insert(const Expr<T>* key, std::int32_t value)
    {
        if (2 * (size_ + 1) > slots_.size()) rehash(4 * slots_.size());
        std::size_t i = slot(key);
        for (; slots_[i].key != nullptr; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return false;
        }
        slots_[i] = {key, value};
        ++size_;
        return true;
    }

private:
    struct Slot {
        const Expr<T>* key;
        std::int32_t value;
    };

    std::size_t slot(const Expr<T>* key) const noexcept
    {
        // Fibonacci hashing: the top bits of the address times 2^64/phi.
        const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) *
                       0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> shift_);
    }

    void rehash(std::size_t capacity)
    {
        std::vector<Slot> old(capacity, Slot{nullptr, 0});
        old.swap(slots_);
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
        for (const Slot& s : old) {
            if (s.key == nullptr) continue;
            std::size_t i = slot(s.key);
            while (slots_[i].key != nullptr) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    int shift_ = 0;
};

// The graph of Variable<T> nodes below root as lay_out visits it. A node is
// reached twice only if more than one reference holds it, so only such
// nodes are remembered, in a map: in a typical graph that is a small
// fraction. A count read here is never below the number of parents within
// this graph, whatever other threads do. A chosen leaf is held by x and a
// parent, except the root, which x alone may hold.
template <typename T>
class VariableGraph {
public:
    using Node = const Expr<T>;

    explicit VariableGraph(Node* root) : root_(root) {}

    // The entry of a chosen leaf: the next one, or its own if chosen before.
    std::int32_t choose(Node* leaf)
    {
        if (map_.insert(leaf, leaves_ + 1)) return ++leaves_;
        return map_.find(leaf);
    }

    std::int32_t leaves() const noexcept { return leaves_; }

    std::int32_t known(Node* n) const noexcept
    {
        if (shared(n) || n == root_) {
            const std::int32_t e = map_.find(n);
            if (e != NodeIndexMap<T>::absent) return e;
        }
        return n->op == Op::Leaf ? 0 : unlaid;
    }

    static Node* operand(Node* n, std::int32_t i) noexcept
    {
        if (i == 0) return n->op == Op::Leaf ? nullptr : n->left;
        return has_right_operand(n->op) ? n->right : nullptr;
    }

    void remember(Node* n, std::int32_t e)
    {
        if (shared(n)) map_.insert(n, e);
    }

    static void partials(TapeEntry<T>& out, Node* n, std::int32_t ia, std::int32_t ib)
    {
        const T b = has_right_operand(n->op) ? n->right->value : n->op >= Op::AddC ? n->c : T(0);
        local_partials(out, n->op, n->value, n->left->value, b, ia, ib);
    }

private:
    static bool shared(Node* n) noexcept { return n->refs.load(std::memory_order_relaxed) > 1; }

    Node* root_;
    NodeIndexMap<T> map_;
    std::int32_t leaves_ = 0;
};

// Hessian of y with respect to the variables x, which must be leaves of
// y's graph (one that y does not depend on gets zero derivatives; one given
// twice gets the same derivatives twice). g receives the gradient; the
// result M has M(i, k) = d(g_i)/d(x_k).
template <typename T, int Rows, int Options, int MaxRows, int MaxCols>
Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>
hessian(const Variable<T>& y,
        const Eigen::Matrix<Variable<T>, Rows, 1, Options, MaxRows, MaxCols>& x,
        Eigen::Matrix<T, Eigen::Dynamic, 1>& g)
{
    const Eigen::Index n = x.size();
    VariableGraph<T> graph(y.expr.get());
    std::vector<std::int32_t> leaf_entry(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) leaf_entry[i] = graph.choose(x[i].expr.get());
    const std::int32_t leaves = graph.leaves();

    // The operations in tape order with their operand entries; their
    // partials are formed once the count is known, so that the tape is
    // allocated once.
    struct Operation {
        const Expr<T>* node;
        std::int32_t a, b;
    };
    std::vector<Operation> operations;
    const std::int32_t root = lay_out(graph, y.expr.get(), leaves + 1,
                                      [&operations](std::int32_t, const Expr<T>* node, std::int32_t a,
                                                    std::int32_t b) { operations.push_back({node, a, b}); });
    const auto size = static_cast<std::int32_t>(leaves + 1 + operations.size());
    std::vector<TapeEntry<T>> tape(static_cast<std::size_t>(size), TapeEntry<T>{0, 0, 0, 0, 0, 0, 0});
    for (std::int32_t k = leaves + 1; k < size; ++k) {
        const Operation& op = operations[k - leaves - 1];
        VariableGraph<T>::partials(tape[k], op.node, op.a, op.b);
    }

    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> m(n, n);
    m.setZero();
    g.resize(n);
    if (size == leaves + 1) {
        // No operation: y is a chosen leaf, or depends on none.
        for (Eigen::Index i = 0; i < n; ++i) g[i] = root != 0 && leaf_entry[i] == root ? T(1) : T(0);
        return m;
    }

    // L directions per pass, in vectors of two: one pass for the 18
    // coordinates of a pair, the fastest lane count measured on a two-body
    // shaped graph (BM_HessianReverse; nine lanes took a tenth longer, two
    // lanes 1.7 times as long). Fewer directions leave lanes unused.
    constexpr int L = 18;
    // Every row past the leaves is written by tangent() before it is read.
    std::unique_ptr<T[]> t(new T[static_cast<std::size_t>(size) * L]);
    std::vector<std::int32_t> slot_of(static_cast<std::size_t>(size));
    for (Eigen::Index first = 0; first < n; first += L) {
        const int width = static_cast<int>(std::min<Eigen::Index>(L, n - first));
        std::fill(t.get(), t.get() + (leaves + 1) * L, T(0));
        for (int w = 0; w < width; ++w) t[leaf_entry[first + w] * L + w] = T(1);
        for (std::int32_t k = leaves + 1; k < size; ++k) tangent<L, 2>(tape[k], k, t.get());
        Slots<T> slots(leaves, size, L + 1, slot_of.data());
        reverse_sweep<L, 2>(tape.data(), size, leaves, t.get(), slots);
        for (Eigen::Index i = 0; i < n; ++i) {
            const T* u = slots.at(leaf_entry[i]);
            if (first == 0) g[i] = u[0];
            for (int w = 0; w < width; ++w) m(i, first + w) = u[1 + w];
        }
    }
    return m;
}

} // namespace detail
} // namespace reverse
} // namespace autodiff
