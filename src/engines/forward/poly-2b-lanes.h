// The coefficient sums of the two-body energies for the multi-direction
// numbers: sum = sum + T(poly[k]) * mono_k for k = 0, 1, ... in order from
// sum = T(0), mono the monomials of fit F of the variables x, as the energy
// computes them with the fit's evaluator; run as one operation program
// (poly-2b-lanes.cpp), without a vector of wide monomials.
#pragma once

#include "engines/numbers.h"
#include "models/x2b-energy.h"

namespace kestrane::internal {

template <typename F>
grad18 poly_sum(const grad18* x, const double* poly);
template <typename F>
hess18 poly_sum(const hess18* x, const double* poly);

template <typename F>
struct MonomialSum<F, grad18> {
    static grad18 of(grad18* v, const double* poly) { return poly_sum<F>(v, poly); }
};

template <typename F>
struct MonomialSum<F, hess18> {
    static hess18 of(hess18* v, const double* poly) { return poly_sum<F>(v, poly); }
};

} // namespace kestrane::internal
