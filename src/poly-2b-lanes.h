// The coefficient sums of the two-body energies for the multi-direction
// numbers: sum = sum + T(poly[k]) * mono_k for k = 0, 1, ... in order from
// sum = T(0), mono the first `entries` (596 or 2269) monomials of the
// variables x, as the energy computes it from eval_fourth_t or eval_fifth_t;
// run as one operation program (poly-2b-lanes.cpp), without a vector of wide
// monomials.
#pragma once

#include "numbers.h"
#include "x2b-energy.h"

namespace x2b {

kit::grad18 poly_sum(const kit::grad18* x, const double* poly, int entries);
kit::hess18 poly_sum(const kit::hess18* x, const double* poly, int entries);

namespace detail {

template <int N, void (*Eval)(kit::grad18*, kit::grad18*)>
struct MonomialSum<N, kit::grad18, Eval> {
    static kit::grad18 of(kit::grad18* v, const double* poly) { return poly_sum(v, poly, N); }
};

template <int N, void (*Eval)(kit::hess18*, kit::hess18*)>
struct MonomialSum<N, kit::hess18, Eval> {
    static kit::hess18 of(kit::hess18* v, const double* poly) { return poly_sum(v, poly, N); }
};

} // namespace detail
} // namespace x2b
