// Lets Eigen hold the number types in its vectors and arrays.
#pragma once

#include <cstddef>

#include <Eigen/Core>

#include "dual.h"
#include "real.h"
#include "reverse.h"

namespace autodiff {
namespace detail {

// Traits Eigen needs for a number type. Members not set here, such as epsilon and digits, come
// from double's traits. Real, NonInteger, Literal and Nested name the number type itself, so
// Eigen's expressions keep it and do not drop to double.
template <typename Number>
struct NumTraitsBase : Eigen::NumTraits<double> {
    using Real = Number;
    using NonInteger = Number;
    using Literal = Number;
    using Nested = Number;
    enum {
        IsComplex = 0,
        IsInteger = 0,
        IsSigned = 1,
        // Tells Eigen to construct elements before use, since each type's default constructor sets
        // up its parts (Variable's creates a leaf).
        RequireInitialization = 1,
        ReadCost = 1,
        AddCost = 3,
        MulCost = 3,
    };
};

} // namespace detail
} // namespace autodiff

namespace Eigen {

template <std::size_t N, typename T>
struct NumTraits<autodiff::detail::Real<N, T>>
    : autodiff::detail::NumTraitsBase<autodiff::detail::Real<N, T>> {};

template <typename T, typename G>
struct NumTraits<autodiff::detail::Dual<T, G>>
    : autodiff::detail::NumTraitsBase<autodiff::detail::Dual<T, G>> {};

template <typename T>
struct NumTraits<autodiff::reverse::detail::Variable<T>>
    : autodiff::detail::NumTraitsBase<autodiff::reverse::detail::Variable<T>> {
    // Only the costs change; the other traits come from the base. Each Variable operation
    // allocates a node and updates reference counts, so it costs far more than a plain add.
    enum { AddCost = 20, MulCost = 20 };
};

} // namespace Eigen
