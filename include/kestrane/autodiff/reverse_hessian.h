// Gradient and Hessian of a reverse-mode variable with respect to chosen
// leaves of its graph.
//
// The graph reachable from y is laid out once as a local tape in
// topological order, keeping only the nodes that depend on a chosen leaf
// (a passive operand maps to a dummy entry, so its partials, finite or not,
// never enter). Each entry stores its first and second local partials.
// One adjoint sweep gives the gradient; then, for blocks of directions k,
// a forward tangent sweep and a reverse sweep of adjoint tangents give
// d(g_i)/d(x_k). Everything is iterative and local to the call; the shared
// nodes are only read.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "eigen.h"
#include "reverse.h"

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

// One tape entry: operand entries and local partials f_a, f_b, f_aa, f_ab,
// f_bb. A missing or passive operand is entry 0 with zero partials.
template <typename T>
struct TapeEntry {
    std::int32_t a, b;
    T da, db, daa, dab, dbb;
};

// The active part of a graph: entry 0 is a dummy that absorbs passive
// operands (its tangent stays 0), entries 1..num_leaves are the chosen
// leaves, the rest are operations in topological order.
template <typename T>
struct Tape {
    std::vector<TapeEntry<T>> entries;
    std::int32_t num_leaves = 0;

    std::int32_t size() const noexcept { return static_cast<std::int32_t>(entries.size()); }
};

// The tape entry of an operation op of value v, with first operand a and
// second operand (or constant) b, and operand entries ia and ib (0: passive).
// Partials of a passive operand are not formed at all.
template <typename T>
TapeEntry<T> local_partials(Op op, const T& v, const T& a, const T& b, std::int32_t ia,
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
    return {ia, ib, pa, pb, paa, pab, pbb};
}

// The tape entry of node n with operand entries ia and ib (0: passive).
template <typename T>
TapeEntry<T> make_entry(const Expr<T>& n, std::int32_t ia, std::int32_t ib)
{
    const T b = has_right_operand(n.op) ? n.right->value : n.op >= Op::AddC ? n.c : T(0);
    return local_partials(n.op, n.value, n.left->value, b, ia, ib);
}

// Lays out the active part of the graph of root with the given leaves.
// Returns the root's entry (0 if it depends on no leaf); leaf_entry receives
// each leaf's entry.
//
// Depth first with an explicit stack; a finished node hands its entry to
// its parent's frame. Only nodes held by more than one reference can be
// reached twice, so only those are remembered in the map: in a typical
// graph that is a small fraction. A count read here is never below the
// number of parents within this graph, whatever other threads do.
template <typename T>
std::int32_t record_tape(const Expr<T>* root, const std::vector<const Expr<T>*>& leaves,
                         Tape<T>& tape, std::vector<std::int32_t>& leaf_entry)
{
    NodeIndexMap<T> map;
    std::int32_t next = 1; // entry 0 is the dummy
    leaf_entry.resize(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (map.insert(leaves[i], next)) {
            leaf_entry[i] = next++;
        } else {
            leaf_entry[i] = map.find(leaves[i]);
        }
    }
    tape.num_leaves = next - 1;

    // The active operations in topological order with their operand
    // entries; their partials are formed once the count is known, so the
    // tape is allocated once.
    struct Active {
        const Expr<T>* node;
        std::int32_t a, b;
    };
    std::vector<Active> active;

    // A frame hands its entry to operand[slot] of the frame below it at
    // index parent (the root's to root_entry).
    struct Frame {
        const Expr<T>* node;
        std::int32_t parent;
        std::int32_t slot;
        std::int32_t operand[2];
        bool expanded;
    };
    auto shared = [](const Expr<T>* n) {
        return n->refs.load(std::memory_order_relaxed) > 1;
    };

    std::int32_t root_entry = 0;
    std::vector<Frame> stack;
    auto finish = [&](std::int32_t parent, std::int32_t slot, std::int32_t entry) {
        if (parent < 0) root_entry = entry;
        else stack[parent].operand[slot] = entry;
    };
    stack.push_back({root, -1, 0, {0, 0}, false});
    while (!stack.empty()) {
        const auto top = static_cast<std::int32_t>(stack.size() - 1);
        Frame& f = stack.back();
        const Expr<T>* n = f.node;
        if (!f.expanded) {
            const std::int32_t known = shared(n) || n == root ? map.find(n) : NodeIndexMap<T>::absent;
            if (known != NodeIndexMap<T>::absent || n->op == Op::Leaf) {
                // Finished before, a chosen leaf, or a passive leaf (0).
                const Frame done = f;
                stack.pop_back();
                finish(done.parent, done.slot, known == NodeIndexMap<T>::absent ? 0 : known);
                continue;
            }
            f.expanded = true;
            if (has_right_operand(n->op)) {
                __builtin_prefetch(n->right);
                stack.push_back({n->right, top, 1, {0, 0}, false});
            }
            __builtin_prefetch(n->left);
            stack.push_back({n->left, top, 0, {0, 0}, false});
            continue;
        }
        const Frame done = f;
        stack.pop_back();
        std::int32_t e = 0;
        if (done.operand[0] != 0 || done.operand[1] != 0) {
            active.push_back({n, done.operand[0], done.operand[1]});
            e = next++;
        }
        if (shared(n)) map.insert(n, e);
        finish(done.parent, done.slot, e);
    }

    tape.entries.reserve(static_cast<std::size_t>(next));
    tape.entries.assign(static_cast<std::size_t>(tape.num_leaves) + 1, TapeEntry<T>{0, 0, 0, 0, 0, 0, 0});
    for (const Active& op : active) tape.entries.push_back(make_entry(*op.node, op.a, op.b));
    return root_entry;
}

// Directions [first, first + width) of the Hessian, width <= W. The
// workspace holds, per entry, W lanes of tangent followed by W lanes of
// adjoint tangent, so that one cache line serves both.
template <typename T, int W>
void hessian_block(const Tape<T>& tape, const std::vector<T>& adjoint,
                   const std::vector<std::int32_t>& leaf_entry, Eigen::Index first, int width,
                   std::vector<T>& workspace, Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>& m)
{
    constexpr std::ptrdiff_t S = 2 * W; // stride of one entry
    const std::int32_t size = tape.size();
    const std::int32_t begin = tape.num_leaves + 1;
    T* const ws = workspace.data();
    // The dummy and the leaves; every other entry is set by the forward sweep.
    std::fill(ws, ws + begin * S, T(0));
    for (int w = 0; w < width; ++w) ws[leaf_entry[first + w] * S + w] = T(1);

    // Partials are copied to locals: the workspace is double too, so the
    // compiler could not otherwise keep them in registers across stores.
    const TapeEntry<T>* entries = tape.entries.data();
    for (std::int32_t k = begin; k < size; ++k) {
        const TapeEntry<T> e = entries[k];
        const T* ta = ws + e.a * S;
        const T* tb = ws + e.b * S;
        T t[S];
        for (int w = 0; w < W; ++w) t[w] = e.da * ta[w] + e.db * tb[w];
        for (int w = 0; w < W; ++w) t[W + w] = T(0);
        std::copy_n(t, S, ws + k * S);
    }

    for (std::int32_t k = size - 1; k >= begin; --k) {
        const TapeEntry<T> e = entries[k];
        const T bar = adjoint[k];
        T* pa = ws + e.a * S;
        T* pb = ws + e.b * S;
        T ta[W], tb[W], u[W], ua[W], ub[W];
        std::copy_n(pa, W, ta);
        std::copy_n(pb, W, tb);
        std::copy_n(ws + k * S + W, W, u);
        for (int w = 0; w < W; ++w) ua[w] = e.da * u[w] + bar * (e.daa * ta[w] + e.dab * tb[w]);
        for (int w = 0; w < W; ++w) ub[w] = e.db * u[w] + bar * (e.dab * ta[w] + e.dbb * tb[w]);
        // a and b may be the same entry (x * x): both contributions count.
        for (int w = 0; w < W; ++w) pa[W + w] += ua[w];
        for (int w = 0; w < W; ++w) pb[W + w] += ub[w];
    }

    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (int w = 0; w < width; ++w) m(i, first + w) = ws[leaf_entry[i] * S + W + w];
}

// Hessian of y with respect to the variables x, which must be leaves of
// y's graph (one that y does not depend on gets zero derivatives).
// g receives the gradient; the result M has M(i, k) = d(g_i)/d(x_k).
template <typename T, int Rows, int Options, int MaxRows, int MaxCols>
Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>
hessian(const Variable<T>& y,
        const Eigen::Matrix<Variable<T>, Rows, 1, Options, MaxRows, MaxCols>& x,
        Eigen::Matrix<T, Eigen::Dynamic, 1>& g)
{
    const Eigen::Index n = x.size();
    std::vector<const Expr<T>*> leaves(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) leaves[i] = x[i].expr.get();

    Tape<T> tape;
    std::vector<std::int32_t> leaf_entry;
    const std::int32_t root = record_tape(y.expr.get(), leaves, tape, leaf_entry);

    // First-order adjoints.
    std::vector<T> adjoint(static_cast<std::size_t>(tape.size()), T(0));
    if (root != 0) adjoint[root] = T(1);
    for (std::int32_t k = tape.size() - 1; k > tape.num_leaves; --k) {
        const TapeEntry<T>& e = tape.entries[k];
        adjoint[e.a] += e.da * adjoint[k];
        adjoint[e.b] += e.db * adjoint[k];
    }

    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> m(n, n);
    m.setZero();
    if (tape.size() > tape.num_leaves + 1) {
        // Two directions per pass. The passes are memory-bound: the narrow
        // workspace (32 bytes an entry) beat four or eight lanes in
        // measurements, even though it reads the tape more often.
        constexpr int W = 2;
        std::vector<T> workspace(2 * static_cast<std::size_t>(tape.size()) * W);
        for (Eigen::Index first = 0; first < n; first += W)
            hessian_block<T, W>(tape, adjoint, leaf_entry, first,
                                static_cast<int>(std::min<Eigen::Index>(W, n - first)), workspace, m);
    }

    g.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) g[i] = adjoint[leaf_entry[i]];
    return m;
}

} // namespace detail
} // namespace reverse
} // namespace autodiff
