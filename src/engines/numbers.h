// The number types the model templates are instantiated for: plain doubles
// (the reference), first- and second-order forward numbers, second-order dual
// numbers and reverse-mode variables, all public; and the numbers that the
// derivative drivers use internally (hidden: their types are not exported,
// so neither are the template instances over them): the reverse-mode
// Hessian's recorded number and the multi-direction forward numbers.
#pragma once

#include <kestrane/autodiff/autodiff.h>

#include "engines/forward/multi-dual.h"
#include "engines/forward/multi-real.h"
#include "engines/number-types.h"
#include "engines/reverse/recorded.h"

namespace kestrane::internal {

using real1 = autodiff::detail::Real<1, double>;
using real2 = autodiff::detail::Real<2, double>;
using dual2 = autodiff::detail::Dual<autodiff::detail::Dual<double, double>,
                                     autodiff::detail::Dual<double, double>>;
using var = autodiff::reverse::detail::Variable<double>;

// All directions of a monomer (9 coordinates) or of a pair (18) at once.
using grad9 = MultiReal<9>;
using grad18 = MultiReal<18>;
using hess9 = MultiDual<9>;
using hess18 = MultiDual<18>;

} // namespace kestrane::internal

// The number types of the models: number-types.h lists them. The lane
// numbers of the forward drivers are instantiated besides: the monomer lanes
// meet the one-body model only, the pair lanes the two-body models (they run
// operation programs instead of the two-body evaluators, poly-2b-lanes.cpp).
#define KESTRANE_FOR_EACH_MONOMER_LANES(X) X(kestrane::internal::grad9) X(kestrane::internal::hess9)
#define KESTRANE_FOR_EACH_PAIR_LANES(X) X(kestrane::internal::grad18) X(kestrane::internal::hess18)
