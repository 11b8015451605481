// One table of the operations model code writes, for the tests that run
// each of them through several number types and compare the results.
#pragma once

#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace operations {

using std::pow;

// Whether T raises to an exponent of its own type: the multi-direction dual
// does not (its exponents are plain constants).
template <typename T, typename = void>
constexpr bool varying_exponent = false;
template <typename T>
constexpr bool varying_exponent<T, std::void_t<decltype(pow(std::declval<const T&>(), std::declval<const T&>()))>> =
    true;

enum class Op {
    Add, Sub, Mul, Div, Pow, Neg, Plus, Exp, Log, Sqrt, Sin, Cos,
    AddC, CAdd, SubC, CSub, MulC, CMul, DivC, CDiv, PowC, PowInt, PowOne, PowZero, PowNeg,
    AddAssign, MulAssign
};

constexpr Op all_ops[] = {
    Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Pow, Op::Neg, Op::Plus, Op::Exp, Op::Log,
    Op::Sqrt, Op::Sin, Op::Cos, Op::AddC, Op::CAdd, Op::SubC, Op::CSub, Op::MulC, Op::CMul,
    Op::DivC, Op::CDiv, Op::PowC, Op::PowInt, Op::PowOne, Op::PowZero, Op::PowNeg,
    Op::AddAssign, Op::MulAssign,
};

// The operation as model code writes it, on any number type; b is ignored by
// the operations of one operand. Op::Pow only where varying_exponent<T>.
template <typename T>
T apply(Op op, const T& a, const T& b)
{
    using std::cos;
    using std::exp;
    using std::log;
    using std::sin;
    using std::sqrt;
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Pow:
        if constexpr (varying_exponent<T>) {
            return pow(a, b);
        } else {
            std::abort();
        }
    case Op::Neg: return -a;
    case Op::Plus: return +a;
    case Op::Exp: return exp(a);
    case Op::Log: return log(a);
    case Op::Sqrt: return sqrt(a);
    case Op::Sin: return sin(a);
    case Op::Cos: return cos(a);
    case Op::AddC: return a + 2.5;
    case Op::CAdd: return -2.5 + a;
    case Op::SubC: return a - 2.5;
    case Op::CSub: return 2.5 - a;
    case Op::MulC: return a * -0.3;
    case Op::CMul: return 3 * a;
    case Op::DivC: return a / -0.3;
    case Op::CDiv: return 0.3 / a;
    case Op::PowC: return pow(a, 2.5);
    case Op::PowInt: return pow(a, 6);
    case Op::PowOne: return pow(a, 1.0);
    case Op::PowZero: return pow(a, 0);
    case Op::PowNeg: return pow(a, -8.0);
    case Op::AddAssign: {
        T r = a;
        r += b;
        return r;
    }
    case Op::MulAssign: {
        T r = a;
        r *= b;
        return r;
    }
    }
    return a;
}

} // namespace operations
