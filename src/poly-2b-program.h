// Operation programs of the two-body monomials (generated into
// poly-2b-programs.h by tools/gen-poly-2b.cpp) and the loop that runs one on
// the slots of a number type. Slots 0-14 hold the variables. mul and add
// write slot dst from the slots a and b (all three distinct), acc adds slot b
// to slot dst (= a), out hands slot a out as entry dst.
#pragma once

#include <cstddef>
#include <cstdint>

namespace x2b {
namespace program {

enum Code : std::uint16_t { mul, add, acc, out };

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
};

// Slot layout and arithmetic come from Kernel: Kernel::stride doubles per
// slot, Kernel::mul(a, b, c), Kernel::add(a, b, c) and Kernel::acc(c, b) on
// slot pointers. Out receives (entry, slot).
template <typename Kernel, typename Out>
void run(const Program& p, double* slots, Out&& out)
{
    constexpr std::size_t stride = Kernel::stride;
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
            out(op.dst, a);
            break;
        }
    }
}

} // namespace program
} // namespace x2b
