// The two-body evaluators of the multi-direction numbers: operation programs
// (poly-2b-lanes.cpp) instead of the straight-line blocks.
#pragma once

#include <kestrane/poly-2b.h>

#include "numbers.h"

namespace x2b {

#define X(T)                                              \
    template <> void eval_fourth_t<T>(T* x, T* mono);     \
    template <> void eval_fifth_t<T>(T* x, T* mono);
KIT_FOR_EACH_PAIR_LANES(X)
#undef X

} // namespace x2b
