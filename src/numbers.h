// The number types every model template is instantiated for: plain doubles
// (the reference), first- and second-order forward numbers, second-order dual
// numbers and reverse-mode variables, all public; and the reverse-mode
// Hessian's own recorded number (kit::recorded, hidden: its type is not
// exported, so neither are the template instances over it).
#pragma once

#include <kestrane/autodiff/autodiff.h>

#include "recorded.h"

namespace kit {

using real1 = autodiff::detail::Real<1, double>;
using real2 = autodiff::detail::Real<2, double>;
using dual2 = autodiff::detail::Dual<autodiff::detail::Dual<double, double>,
                                     autodiff::detail::Dual<double, double>>;
using var = autodiff::reverse::detail::Variable<double>;

} // namespace kit

// The one list of number types, for explicit instantiation lists. It stays
// on one line: the build reads its names, for one translation unit of the
// two-body evaluators per type.
// clang-format off
#define KIT_FOR_EACH_NUMBER(X) X(double) X(kit::real1) X(kit::real2) X(kit::dual2) X(kit::var) X(kit::recorded)
// clang-format on
