// The Hessian of a number recorded in a call's arena with respect to its
// independent variables, with the bits of the public reverse-mode Hessian
// on the same evaluation: the same tape layout and the same sweeps
// (kestrane/autodiff/reverse_tape.h), all directions in one pass.
#pragma once

#include "recorded.h"

namespace kestrane::internal {

// M(i, k) = d(g_i)/d(x_k) at m[N * i + k], where x_i is the leaf that the
// arena made with entry i + 1 (i = 0 .. N-1) and g the gradient of y.
// Lays the tape out through the nodes (their entries), so once per
// recording; allocates its scratch on the heap. N is 9 or 18. The sweeps run
// in AVX2 where the processor has it, unless any_x86_64 (the tests compare
// both builds) or the library is built without wide vectors
// (KESTRANE_NO_WIDE_VECTORS).
template <int N>
void recorded_hessian(const recorded& y, double* m, bool any_x86_64 = false);

} // namespace kestrane::internal
