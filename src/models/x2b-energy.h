// The two-body energy formula of one fit, for any coefficient table: the
// library evaluates it with its committed tables, the fit program with the
// tables it is fitting, so both evaluate the very same model bit for bit.
#pragma once

#include <array>
#include <type_traits>
#include <vector>

#include <kestrane/sapt-s.h>
#include <kestrane/x2b.h>

#include "models/x2b-fits.h"

namespace kestrane::internal {

// sum + c_0 * mono_0 + ... + c_(n-1) * mono_(n-1), strictly left to right,
// each product formed on its own before it is added.
template <typename T>
void add_terms(T& sum, const double* poly, const T* mono, int n)
{
    for (int i = 0; i < n; ++i) {
        sum = sum + T(poly[i]) * mono[i];
    }
}

// s * sum + B, B being the baseline of the same coordinates.
template <typename T>
T switched_plus_baseline(const T& s, const T& sum, const T& baseline)
{
    const T p = s * sum;
    if constexpr (std::is_same_v<T, double>) {
        return baseline + p;
    } else {
        return p + baseline;
    }
}

// The coefficient sum from zero over the monomials of fit F of the
// variables v. The multi-direction numbers of the derivative drivers
// specialise it (poly-2b-lanes.h): they run monomials and sum as one program,
// with the same operations.
template <typename F, typename T>
struct MonomialSum {
    static T of(T* v, const double* poly)
    {
        constexpr int N = F::monomials;
        T sum = T(0);
        // Plain doubles keep the monomials on the stack (the energy allocates
        // nothing); the derivative types are tens of bytes each, and 2269 of
        // them would not fit on a small thread stack.
        std::conditional_t<std::is_same_v<T, double>, std::array<T, N>, std::vector<T>> mono;
        if constexpr (!std::is_same_v<T, double>) {
            mono.resize(N);
        }
        F::evaluate(v, mono.data());
        add_terms(sum, poly, mono.data(), N);
        return sum;
    }
};

// Energy of fit F with the coefficients poly: variables, monomials, the
// coefficient sum from zero, then s * sum plus the baseline. The polynomial
// is evaluated even where s is 0, so a non-finite sum still shows.
template <typename F, typename T>
T energy(const T* xyz, const double* poly)
{
    T v[x2b::num_vars];
    T s;
    F::variables(xyz, v, s);
    const T sum = MonomialSum<F, T>::of(v, poly);
    // The baseline is a pure function of the coordinates: taking it first
    // changes no value.
    const T baseline = x2b::sapt_s_t<T>(xyz);
    return switched_plus_baseline(s, sum, baseline);
}

} // namespace kestrane::internal
