// The differentiation layer: forward numbers (Real), dual numbers (Dual),
// reverse-mode variables (Variable) and the drivers that differentiate
// functions written over them.
#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// The number types cross the boundary of the shared libraries built on them:
// a template instance over a hidden type would be hidden too. (The standard
// and Eigen headers above keep their own visibility.)
#pragma GCC visibility push(default)
#include "common.h"
#include "drivers.h"
#include "dual.h"
#include "eigen.h"
#include "real.h"
#include "reverse.h"
#include "reverse_hessian.h"
#pragma GCC visibility pop

namespace autodiff {

using detail::val;
using reverse::detail::val;

} // namespace autodiff
