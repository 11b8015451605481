// The differentiation layer: forward numbers (Real), dual numbers (Dual),
// reverse-mode variables (Variable) and the drivers that differentiate
// functions written over them.
#pragma once

#include "common.h"
#include "drivers.h"
#include "dual.h"
#include "eigen.h"
#include "real.h"
#include "reverse.h"
#include "reverse_hessian.h"

namespace autodiff {

using detail::val;
using reverse::detail::val;

} // namespace autodiff
