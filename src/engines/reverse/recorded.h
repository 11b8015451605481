// The drivers' reverse-mode number: every operation on a number that depends
// on an independent variable records one node in an arena owned by the
// call; numbers that depend on none are plain values and record nothing.
// Nodes are written once when made (the Hessian later marks their tape
// entry), never counted and never freed one by one: the arena releases them
// all at the end of the call.
//
// The recorded graph is the active part of the graph that the public
// reverse-mode variable builds for the same code: the same operations with
// the same operands (a passive operand keeps its value), shared where that
// variable shares, so a Hessian laid out from it has the same bits.
//
// Internal to the library: hidden, never exported, never in a public header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <kestrane/autodiff/reverse.h>

namespace kestrane::internal {

class recorded;

namespace recording {

// The operations of the public reverse-mode variable.
using Op = autodiff::reverse::detail::Op;

struct Node;
class Arena;

// An operand: a node, or the value of a passive operand (or the constant
// of an operation with a constant).
union Operand {
    Node* node;
    double value;
};

struct Node {
    double value;
    Operand a;
    Operand b;
    Arena* arena;
    Op op;
    // Bit 0: a is a node; bit 1: b is a node.
    std::uint8_t active;
    // Tape entry once laid out; -1 before.
    std::int32_t entry;
};

// Bump allocation of nodes in chunks that grow geometrically; freed together.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    Node* make()
    {
        if (next_ == end_) {
            grow();
        }
        return next_++;
    }

    // A node, or null when the chunk is full and make() must grow.
    Node* try_make() noexcept { return next_ == end_ ? nullptr : next_++; }

    // An independent variable that will be tape entry `entry`.
    recorded leaf(double value, std::int32_t entry);

    // Nodes made so far.
    std::size_t size() const noexcept
    {
        return chunks_.empty() ? 0 : made_before_ + static_cast<std::size_t>(next_ - chunks_.back().get());
    }

private:
    void grow();

    std::vector<std::unique_ptr<Node[]>> chunks_;
    Node* next_ = nullptr;
    Node* end_ = nullptr;
    std::size_t chunk_size_ = 0;
    // Nodes in the chunks before the last.
    std::size_t made_before_ = 0;
};

} // namespace recording

class recorded : public autodiff::detail::NumberOperators<recorded> {
public:
    // A passive zero, as a default-made reverse-mode variable is a fresh
    // leaf of value zero that nothing differentiates.
    recorded() noexcept : value_(0.0), node_(nullptr) {}

    template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
    recorded(U v) noexcept : value_(static_cast<double>(v)), node_(nullptr)
    {
    }

    recorded(double v, recording::Node* n) noexcept : value_(v), node_(n) {}

    double value() const noexcept { return value_; }
    explicit operator double() const noexcept { return value_; }
    // Null for a passive number.
    recording::Node* node() const noexcept { return node_; }

private:
    double value_;
    recording::Node* node_;
};

inline double val(const recorded& x) noexcept { return x.value(); }

// Out of line: the generated evaluators apply tens of thousands of them.
recorded operator-(recorded a);
recorded operator+(recorded a, recorded b);
recorded operator-(recorded a, recorded b);
recorded operator*(recorded a, recorded b);
recorded operator/(recorded a, recorded b);
recorded add_c(recorded a, double c);
recorded sub_c(recorded a, double c);
recorded c_sub(double c, recorded a);
recorded mul_c(recorded a, double c);
recorded c_mul(double c, recorded a);
recorded div_c(recorded a, double c);
recorded c_div(double c, recorded a);
recorded c_add(double c, recorded a);
recorded pow(recorded a, recorded b);
recorded pow_c(recorded a, double c);
recorded exp(recorded a);
recorded log(recorded a);
recorded sqrt(recorded a);
recorded sin(recorded a);
recorded cos(recorded a);

inline recorded operator+(recorded a) { return a; }

template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator+(recorded a, U c) { return add_c(a, static_cast<double>(c)); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator+(U c, recorded a) { return c_add(static_cast<double>(c), a); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator-(recorded a, U c) { return sub_c(a, static_cast<double>(c)); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator-(U c, recorded a) { return c_sub(static_cast<double>(c), a); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator*(recorded a, U c) { return mul_c(a, static_cast<double>(c)); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator*(U c, recorded a) { return c_mul(static_cast<double>(c), a); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator/(recorded a, U c) { return div_c(a, static_cast<double>(c)); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded operator/(U c, recorded a) { return c_div(static_cast<double>(c), a); }
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded pow(recorded a, U c) { return pow_c(a, static_cast<double>(c)); }
// A constant base becomes a passive operand, as it does for the variable.
template <typename U, std::enable_if_t<std::is_arithmetic_v<U>, int> = 0>
recorded pow(U c, recorded a) { return pow(recorded(c), a); }

} // namespace kestrane::internal
