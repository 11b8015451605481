// The coefficient sums of the two-body energies for the multi-direction
// numbers: sum = sum + T(poly[k]) * mono_k for k = 0, 1, ... in order from
// sum = T(0), mono the first `entries` (596 or 2269) monomials of the
// variables x, as the energy computes it from eval_fourth_t or eval_fifth_t;
// run as one operation program (poly-2b-lanes.cpp), without a vector of wide
// monomials.
#pragma once

#include "engines/numbers.h"
#include "models/x2b-energy.h"

namespace kestrane::internal {

grad18 poly_sum(const grad18* x, const double* poly, int entries);
hess18 poly_sum(const hess18* x, const double* poly, int entries);

template <int N, void (*Eval)(grad18*, grad18*)>
struct MonomialSum<N, grad18, Eval> {
    static grad18 of(grad18* v, const double* poly) { return poly_sum(v, poly, N); }
};

template <int N, void (*Eval)(hess18*, hess18*)>
struct MonomialSum<N, hess18, Eval> {
    static hess18 of(hess18* v, const double* poly) { return poly_sum(v, poly, N); }
};

} // namespace kestrane::internal
