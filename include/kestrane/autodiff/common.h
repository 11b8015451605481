// Small helpers shared by the number types of the differentiation layer.
#pragma once

#include <type_traits>
#include <utility>

// The number types cross the boundary of the libraries built on them: built
// with -fvisibility=hidden, a library exports a template instance over a
// number type only if the type itself is visible. Only the number types carry
// this; the operators, drivers and the Hessian's tape stay inside each library.
#if defined(__GNUC__)
#define AUTODIFF_VISIBLE __attribute__((visibility("default")))
#else
#define AUTODIFF_VISIBLE
#endif

namespace autodiff {
namespace detail {

// Enables an overload for plain arithmetic operands (double, int, ...).
template <typename U>
using EnableIfArithmetic = std::enable_if_t<std::is_arithmetic_v<U>, int>;

// The value of a plain number is the number itself; the number types add
// their own overloads next to their definitions.
inline constexpr double val(double x) noexcept { return x; }

// The operators that follow from a number type's arithmetic and its value,
// for a type D that derives from NumberOperators<D> and has val(D): compound
// assignments through D's own operators, and comparisons of values only
// (derivative parts and handles never take part). Hidden friends: found
// through the base class for D in any namespace.
template <typename D>
struct AUTODIFF_VISIBLE NumberOperators {
    template <typename B>
    D& operator+=(const B& b) noexcept(noexcept(std::declval<D&>() = std::declval<D&>() + b))
    {
        return self() = self() + b;
    }
    template <typename B>
    D& operator-=(const B& b) noexcept(noexcept(std::declval<D&>() = std::declval<D&>() - b))
    {
        return self() = self() - b;
    }
    template <typename B>
    D& operator*=(const B& b) noexcept(noexcept(std::declval<D&>() = std::declval<D&>() * b))
    {
        return self() = self() * b;
    }
    template <typename B>
    D& operator/=(const B& b) noexcept(noexcept(std::declval<D&>() = std::declval<D&>() / b))
    {
        return self() = self() / b;
    }

#define AUTODIFF_VALUE_COMPARISON(OP)                                          \
    friend bool operator OP(const D& a, const D& b) noexcept                   \
    {                                                                          \
        return val(a) OP val(b);                                               \
    }                                                                          \
    template <typename U, EnableIfArithmetic<U> = 0>                           \
    friend bool operator OP(const D& a, U b) noexcept                          \
    {                                                                          \
        return val(a) OP b;                                                    \
    }                                                                          \
    template <typename U, EnableIfArithmetic<U> = 0>                           \
    friend bool operator OP(U a, const D& b) noexcept                          \
    {                                                                          \
        return a OP val(b);                                                    \
    }

    AUTODIFF_VALUE_COMPARISON(==)
    AUTODIFF_VALUE_COMPARISON(!=)
    AUTODIFF_VALUE_COMPARISON(<)
    AUTODIFF_VALUE_COMPARISON(>)
    AUTODIFF_VALUE_COMPARISON(<=)
    AUTODIFF_VALUE_COMPARISON(>=)

#undef AUTODIFF_VALUE_COMPARISON

private:
    D& self() noexcept { return static_cast<D&>(*this); }
};

} // namespace detail
} // namespace autodiff
