// Small helpers shared by the number types of the differentiation layer.
#pragma once

#include <type_traits>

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

} // namespace detail
} // namespace autodiff
