// Small helpers shared by the number types of the differentiation layer.
#pragma once

#include <type_traits>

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
