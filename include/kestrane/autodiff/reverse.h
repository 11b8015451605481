// Reverse-mode variables: each operation records one immutable node of an
// expression graph, evaluated when made. Nodes are shared through atomic
// intrusive reference counts, so graphs may be read and extended from
// several threads; nothing is global. Nothing walks the graph recursively:
// graphs of tens of thousands of nodes form chains thousands deep.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "common.h"

namespace autodiff {
namespace reverse {
namespace detail {

using autodiff::detail::EnableIfArithmetic;

enum class Op : std::uint8_t {
    Leaf,
    // two node operands
    Add, Sub, Mul, Div, Pow,
    // one node operand
    Neg, Exp, Log, Sqrt, Sin, Cos,
    // one node operand and a constant c: a + c, a - c, c - a, a * c, a / c,
    // c / a, a ^ c
    AddC, SubC, CSub, MulC, DivC, CDiv, PowC,
};

inline constexpr bool has_right_operand(Op op) noexcept
{
    return op >= Op::Add && op <= Op::Pow;
}

// One node: 32 bytes for T = double. The value is immutable while the node
// lives; once its count reaches zero the same storage links it into the
// release worklist.
template <typename T>
struct Expr {
    std::atomic<std::uint32_t> refs;
    Op op;
    union {
        T value;
        Expr* next_dead;
    };
    Expr* left;
    union {
        Expr* right;
        T c;
    };

    Expr(Op o, T v) noexcept : refs(1), op(o), value(v), left(nullptr), right(nullptr) {}
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
};

template <typename T>
inline void retain(Expr<T>* p) noexcept
{
    p->refs.fetch_add(1, std::memory_order_relaxed);
}

template <typename T>
inline bool drop(Expr<T>* p) noexcept
{
    return p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Frees a node whose count reached zero, and every node that dies with it.
// Dying nodes are chained through their own storage, so freeing a graph of
// any depth needs neither recursion nor allocation.
template <typename T>
inline void release_dead(Expr<T>* p) noexcept
{
    p->next_dead = nullptr;
    Expr<T>* head = p;
    while (head != nullptr) {
        Expr<T>* node = head;
        head = node->next_dead;
        Expr<T>* const l = node->left;
        Expr<T>* const r = has_right_operand(node->op) ? node->right : nullptr;
        delete node;
        if (l != nullptr && drop(l)) {
            l->next_dead = head;
            head = l;
        }
        if (r != nullptr && drop(r)) {
            r->next_dead = head;
            head = r;
        }
    }
}

// Releases one reference. Out of line: every temporary's destructor calls it.
template <typename T>
[[gnu::noinline]] void release(Expr<T>* p) noexcept
{
    if (p != nullptr && drop(p)) release_dead(p);
}

// Owning handle to a node.
template <typename T>
class ExprPtr {
public:
    ExprPtr() noexcept = default;
    // Takes over a reference the caller owns.
    explicit ExprPtr(Expr<T>* adopted) noexcept : p_(adopted) {}
    ExprPtr(const ExprPtr& o) noexcept : p_(o.p_)
    {
        if (p_ != nullptr) retain(p_);
    }
    ExprPtr(ExprPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ExprPtr& operator=(ExprPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ExprPtr() { release(p_); }

    Expr<T>* get() const noexcept { return p_; }
    const Expr<T>* operator->() const noexcept { return p_; }
    // Hands the reference to the caller.
    Expr<T>* take() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const ExprPtr& a, const ExprPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator!=(const ExprPtr& a, const ExprPtr& b) noexcept { return a.p_ != b.p_; }

private:
    Expr<T>* p_ = nullptr;
};

template <typename T>
class AUTODIFF_VISIBLE Variable : public autodiff::detail::NumberOperators<Variable<T>> {
public:
    // A new independent leaf of value 0.
    Variable() : Variable(T(0)) {}

    // A new independent leaf.
    template <typename U, EnableIfArithmetic<U> = 0>
    Variable(U v) : expr(new Expr<T>(Op::Leaf, static_cast<T>(v)))
    {
    }

    explicit Variable(ExprPtr<T> e) noexcept : expr(std::move(e)) {}

    // Copies share the node.
    Variable(const Variable&) noexcept = default;
    Variable(Variable&&) noexcept = default;
    Variable& operator=(const Variable&) noexcept = default;
    Variable& operator=(Variable&&) noexcept = default;

    template <typename U, EnableIfArithmetic<U> = 0>
    Variable& operator=(U v)
    {
        expr = ExprPtr<T>(new Expr<T>(Op::Leaf, static_cast<T>(v)));
        return *this;
    }

    T value() const noexcept { return expr->value; }
    explicit operator T() const noexcept { return value(); }

    ExprPtr<T> expr;
};

template <typename T>
inline T val(const Variable<T>& x) noexcept
{
    return x.value();
}

// ---- node construction -----------------------------------------------------
//
// Every operation is an out-of-line function: generated code applies tens
// of thousands of them in one function, and inlining the allocation, the
// count updates and their exception paths at each use makes such code very
// slow to compile for no gain at run time. A temporary operand hands its
// reference to the new node; any other operand is shared.

template <typename T>
inline Expr<T>* operand(const Variable<T>& x) noexcept
{
    Expr<T>* p = x.expr.get();
    retain(p);
    return p;
}

template <typename T>
inline Expr<T>* operand(Variable<T>&& x) noexcept
{
    return x.expr.take();
}

// A new node owning the references a and b (b may be null). On allocation
// failure the references are released and std::bad_alloc propagates.
template <typename T>
inline Variable<T> make_node(Op op, T v, Expr<T>* a, Expr<T>* b = nullptr)
{
    Expr<T>* n = new (std::nothrow) Expr<T>(op, v);
    if (n == nullptr) {
        release(a);
        release(b);
        throw std::bad_alloc();
    }
    n->left = a;
    n->right = b;
    return Variable<T>(ExprPtr<T>(n));
}

template <typename T>
inline Variable<T> make_node_c(Op op, T v, Expr<T>* a, T c)
{
    Expr<T>* n = new (std::nothrow) Expr<T>(op, v);
    if (n == nullptr) {
        release(a);
        throw std::bad_alloc();
    }
    n->left = a;
    n->c = c;
    return Variable<T>(ExprPtr<T>(n));
}

template <typename T>
struct IsVariable : std::false_type {};
template <typename T>
struct IsVariable<Variable<T>> : std::true_type {};

// Enables an overload for Variable operands of any value category.
template <typename A>
using EnableIfVariable = std::enable_if_t<IsVariable<std::decay_t<A>>::value, int>;

template <typename A>
using ValueOf = decltype(std::declval<const std::decay_t<A>&>().value());

// ---- arithmetic ------------------------------------------------------------

template <typename A, EnableIfVariable<A> = 0>
inline std::decay_t<A> operator+(A&& a)
{
    return std::forward<A>(a);
}

template <typename A, EnableIfVariable<A> = 0>
[[gnu::noinline]] std::decay_t<A> operator-(A&& a)
{
    const auto v = -a.value();
    return make_node(Op::Neg, v, operand(std::forward<A>(a)));
}

#define AUTODIFF_VARIABLE_BINARY(OP, NODE, NODE_C, C_NODE)                      \
    template <typename A, typename B, EnableIfVariable<A> = 0, EnableIfVariable<B> = 0, \
              std::enable_if_t<std::is_same_v<std::decay_t<A>, std::decay_t<B>>, int> = 0> \
    [[gnu::noinline]] std::decay_t<A> operator OP(A&& a, B&& b)                 \
    {                                                                           \
        const auto v = a.value() OP b.value();                                  \
        if (static_cast<const void*>(&a) == static_cast<const void*>(&b))      \
            return make_node(Op::NODE, v, operand(std::as_const(a)), operand(std::as_const(b))); \
        Expr<ValueOf<A>>* pa = operand(std::forward<A>(a));                     \
        return make_node(Op::NODE, v, pa, operand(std::forward<B>(b)));         \
    }                                                                           \
    template <typename A, typename U, EnableIfVariable<A> = 0, EnableIfArithmetic<U> = 0> \
    [[gnu::noinline]] std::decay_t<A> operator OP(A&& a, U b)                   \
    {                                                                           \
        const auto c = static_cast<ValueOf<A>>(b);                              \
        const auto v = a.value() OP c;                                          \
        return make_node_c(Op::NODE_C, v, operand(std::forward<A>(a)), c);      \
    }                                                                           \
    template <typename U, typename B, EnableIfArithmetic<U> = 0, EnableIfVariable<B> = 0> \
    [[gnu::noinline]] std::decay_t<B> operator OP(U a, B&& b)                   \
    {                                                                           \
        const auto c = static_cast<ValueOf<B>>(a);                              \
        const auto v = c OP b.value();                                          \
        return make_node_c(Op::C_NODE, v, operand(std::forward<B>(b)), c);      \
    }

AUTODIFF_VARIABLE_BINARY(+, Add, AddC, AddC)
AUTODIFF_VARIABLE_BINARY(-, Sub, SubC, CSub)
AUTODIFF_VARIABLE_BINARY(*, Mul, MulC, MulC)
AUTODIFF_VARIABLE_BINARY(/, Div, DivC, CDiv)

#undef AUTODIFF_VARIABLE_BINARY

// ---- elementary functions --------------------------------------------------

#define AUTODIFF_VARIABLE_UNARY(NAME, NODE)                                     \
    template <typename A, EnableIfVariable<A> = 0>                              \
    [[gnu::noinline]] std::decay_t<A> NAME(A&& a)                               \
    {                                                                           \
        const auto v = std::NAME(a.value());                                    \
        return make_node(Op::NODE, v, operand(std::forward<A>(a)));             \
    }

AUTODIFF_VARIABLE_UNARY(exp, Exp)
AUTODIFF_VARIABLE_UNARY(log, Log)
AUTODIFF_VARIABLE_UNARY(sqrt, Sqrt)
AUTODIFF_VARIABLE_UNARY(sin, Sin)
AUTODIFF_VARIABLE_UNARY(cos, Cos)

#undef AUTODIFF_VARIABLE_UNARY

template <typename A, typename B, EnableIfVariable<A> = 0, EnableIfVariable<B> = 0,
          std::enable_if_t<std::is_same_v<std::decay_t<A>, std::decay_t<B>>, int> = 0>
[[gnu::noinline]] std::decay_t<A> pow(A&& a, B&& b)
{
    const auto v = std::pow(a.value(), b.value());
    if (static_cast<const void*>(&a) == static_cast<const void*>(&b))
        return make_node(Op::Pow, v, operand(std::as_const(a)), operand(std::as_const(b)));
    Expr<ValueOf<A>>* pa = operand(std::forward<A>(a));
    return make_node(Op::Pow, v, pa, operand(std::forward<B>(b)));
}

template <typename A, typename U, EnableIfVariable<A> = 0, EnableIfArithmetic<U> = 0>
[[gnu::noinline]] std::decay_t<A> pow(A&& a, U b)
{
    const auto c = static_cast<ValueOf<A>>(b);
    const auto v = std::pow(a.value(), c);
    return make_node_c(Op::PowC, v, operand(std::forward<A>(a)), c);
}

template <typename U, typename B, EnableIfArithmetic<U> = 0, EnableIfVariable<B> = 0>
std::decay_t<B> pow(U a, B&& b)
{
    return pow(std::decay_t<B>(a), std::forward<B>(b));
}

} // namespace detail
} // namespace reverse
} // namespace autodiff
