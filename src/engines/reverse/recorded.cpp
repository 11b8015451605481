#include "recorded.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrane::internal {

namespace recording {

namespace {

// The first chunk serves the small models in one allocation; later chunks
// double up to a size where one more allocation costs nothing measurable.
constexpr std::size_t first_chunk = 1024;
constexpr std::size_t largest_chunk = 65536;

} // namespace

void Arena::grow()
{
    const std::size_t size = chunk_size_ == 0 ? first_chunk : std::min(2 * chunk_size_, largest_chunk);
    std::unique_ptr<Node[]> chunk(new Node[size]);
    chunks_.push_back(std::move(chunk));
    made_before_ += chunk_size_;
    chunk_size_ = size;
    next_ = chunks_.back().get();
    end_ = next_ + size;
}

recorded Arena::leaf(double value, std::int32_t entry)
{
    Node* n = make();
    n->value = value;
    n->a.node = nullptr;
    n->b.node = nullptr;
    n->arena = this;
    n->op = Op::Leaf;
    n->active = 0;
    n->entry = entry;
    return recorded(value, n);
}

} // namespace recording

namespace {

using recording::Arena;
using recording::Node;
using recording::Op;

// Node n: op on a and b (b the constant c of an operation with one), of
// value v.
inline void fill(Node* n, Arena* arena, Op op, double v, recorded a, recorded b)
{
    Node* na = a.node();
    Node* nb = b.node();
    n->value = v;
    n->arena = arena;
    n->op = op;
    n->entry = -1;
    n->active = static_cast<std::uint8_t>((na != nullptr ? 1 : 0) | (nb != nullptr ? 2 : 0));
    if (na != nullptr) {
        n->a.node = na;
    } else {
        n->a.value = a.value();
    }
    if (nb != nullptr) {
        n->b.node = nb;
    } else {
        n->b.value = b.value();
    }
}

// The same once the arena has grown; out of line, so that the common path
// needs no saved registers.
[[gnu::noinline]] recorded record_after_growing(Op op, double v, recorded a, recorded b)
{
    Arena* arena = (a.node() != nullptr ? a.node() : b.node())->arena;
    Node* n = arena->make();
    fill(n, arena, op, v, a, b);
    return recorded(v, n);
}

// An operation on two numbers, or on one and a constant (b passive):
// passive when both are.
inline recorded record(Op op, double v, recorded a, recorded b)
{
    Node* na = a.node();
    Node* nb = b.node();
    if (na == nullptr && nb == nullptr) {
        return recorded(v);
    }
    Arena* arena = (na != nullptr ? na : nb)->arena;
    Node* n = arena->try_make();
    if (n == nullptr) {
        return record_after_growing(op, v, a, b);
    }
    fill(n, arena, op, v, a, b);
    return recorded(v, n);
}

// An operation on one number, with the constant c where it has one.
inline recorded unary(Op op, double v, recorded a, double c = 0.0)
{
    return record(op, v, a, recorded(c));
}

} // namespace

// Each value is computed exactly as the public variable computes it.
recorded operator-(recorded a) { return unary(Op::Neg, -a.value(), a); }
recorded operator+(recorded a, recorded b) { return record(Op::Add, a.value() + b.value(), a, b); }
recorded operator-(recorded a, recorded b) { return record(Op::Sub, a.value() - b.value(), a, b); }
recorded operator*(recorded a, recorded b) { return record(Op::Mul, a.value() * b.value(), a, b); }
recorded operator/(recorded a, recorded b) { return record(Op::Div, a.value() / b.value(), a, b); }
recorded add_c(recorded a, double c) { return unary(Op::AddC, a.value() + c, a, c); }
recorded c_add(double c, recorded a) { return unary(Op::AddC, c + a.value(), a, c); }
recorded sub_c(recorded a, double c) { return unary(Op::SubC, a.value() - c, a, c); }
recorded c_sub(double c, recorded a) { return unary(Op::CSub, c - a.value(), a, c); }
recorded mul_c(recorded a, double c) { return unary(Op::MulC, a.value() * c, a, c); }
recorded c_mul(double c, recorded a) { return unary(Op::MulC, c * a.value(), a, c); }
recorded div_c(recorded a, double c) { return unary(Op::DivC, a.value() / c, a, c); }
recorded c_div(double c, recorded a) { return unary(Op::CDiv, c / a.value(), a, c); }
recorded pow(recorded a, recorded b) { return record(Op::Pow, std::pow(a.value(), b.value()), a, b); }
recorded pow_c(recorded a, double c) { return unary(Op::PowC, std::pow(a.value(), c), a, c); }
recorded exp(recorded a) { return unary(Op::Exp, std::exp(a.value()), a); }
recorded log(recorded a) { return unary(Op::Log, std::log(a.value()), a); }
recorded sqrt(recorded a) { return unary(Op::Sqrt, std::sqrt(a.value()), a); }
recorded sin(recorded a) { return unary(Op::Sin, std::sin(a.value()), a); }
recorded cos(recorded a) { return unary(Op::Cos, std::cos(a.value()), a); }

} // namespace kestrane::internal
