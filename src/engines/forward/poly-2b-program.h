// Operation programs of the two-body monomials and their coefficient sum
// (generated into poly-2b-programs.h by tools/gen-poly-2b.cpp), and the loop
// that runs one on the slots of a number type. Slots 0-14 hold the variables.
// mul and add write slot dst from the slots a and b (dst is neither of them;
// a and b may be one slot, as in a square); acc adds slot b to slot dst (= a);
// dot adds coefficient dst times slot a to the sum slot, as
// sum = sum + T(c) * mono: the coefficient is a number of its own (the
// coefficient slot, zero derivative parts) and its product goes through the
// term slot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrane::internal::program {

enum Code : std::uint16_t { mul, add, acc, dot };

struct Op {
    std::uint16_t code;
    std::uint16_t dst;
    std::uint16_t a;
    std::uint16_t b;
};

struct Program {
    const Op* ops;
    std::size_t count;
    int slots;
    int sum;         // starts as T(0)
    int coefficient; // derivative parts 0; the value is set by each dot
    int term;
};

// Slot layout and arithmetic come from Kernel: Kernel::stride doubles per
// slot, the value at Kernel::value; Kernel::mul(a, b, c), Kernel::add(a, b, c)
// and Kernel::acc(c, b) on slot pointers. The caller has set the variables,
// the sum to zero and the coefficient's derivative parts to zero. Always
// inlined, so that it is built for the vector width of its caller.
template <typename Kernel>
[[gnu::always_inline]] inline void run(const Program& p, const double* coefficients, double* slots)
{
    constexpr std::size_t stride = Kernel::stride;
    double* const sum = slots + stride * p.sum;
    double* const coefficient = slots + stride * p.coefficient;
    double* const term = slots + stride * p.term;
    for (std::size_t n = 0; n < p.count; ++n) {
        const Op op = p.ops[n];
        const double* a = slots + stride * op.a;
        switch (op.code) {
        case mul:
            Kernel::mul(a, slots + stride * op.b, slots + stride * op.dst);
            break;
        case add:
            Kernel::add(a, slots + stride * op.b, slots + stride * op.dst);
            break;
        case acc:
            Kernel::acc(slots + stride * op.dst, slots + stride * op.b);
            break;
        default:
            coefficient[Kernel::value] = coefficients[op.dst];
            Kernel::mul(coefficient, a, term);
            Kernel::acc(sum, term);
            break;
        }
    }
}

} // namespace kestrane::internal::program
