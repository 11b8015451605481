/*
 * Turns the coordinates of two molecules into the fit's 15 pair variables and a switching factor,
 * and evaluates each fit's energy from them. cart_to_vars measures each listed atom pair, maps the
 * distance through var_intra_t or var_inter_t with the fit's range factors, then takes f_switch_t.
 * value_fourth_t and value_fifth_t hand the coordinates and the committed table to the shared
 * energy template. The plain-double functions wrap the templates, and the macro at the end
 * instantiates them for each number type.
 */
#include <kestrane/x2b.h>

#include <cmath>

#include <kestrane/kit.h>
#include "engines/numbers.h"
#include "engines/forward/poly-2b-lanes.h"
#include "x2b-energy.h"

namespace x2b {

template <typename T>
T var_intra_t(const T& d0, const T& k, const T& r)
{
    return x1b::var_intra_t(d0, k, r);
}

template <typename T>
T var_inter_t(const T& d0, const T& k, const T& r)
{
    // The intramolecular variable divided by the distance, so intermolecular variables fall off
    // faster with separation.
    return var_intra_t(d0, k, r) / r;
}

// Piecewise in r, assuming m_r2i_small < m_r2f_small <= m_r2i_long < m_r2f_long: 0, quintic rise
// to 1, flat 1, cosine fall to 0, then 0 again.
template <typename T>
T f_switch_t(const T* xyz)
{
    using std::cos;
    const T r = kit::distance_short_t<T>(xyz);
    // Tests on the value only; equality falls into the range below, and a
    // NaN distance fails every test.
    if (r > m_r2f_long) {
        return T(0.0);
    }
    if (r > m_r2i_long) {
        // t runs from 0 to 1 across the outer taper; at t = 0.5, cos(pi/2) = 0 gives 0.5, and at t
        // = 1, cos(pi) = -1 gives 0.
        const T t = (r - T(m_r2i_long)) / T(m_r2f_long - m_r2i_long);
        const T u = T(3.141592653589793) * t;
        const T c = cos(u);
        return (T(1.0) + c) / T(2.0);
    }
    if (r > m_r2f_small) {
        return T(1.0);
    }
    if (r > m_r2i_small) {
        // Quintic smoothstep: value and first two derivatives continuous at
        // both ends, so the energy has no step where the polynomial turns on.
        const T x = (r - T(m_r2i_small)) / T(m_r2f_small - m_r2i_small);
        // At x = 0.5: 0.125 * (10 - 7.5 + 1.5) = 0.5; at x = 1: 10 - 15 + 6 = 1.
        return x * x * x * (T(10.0) - T(15.0) * x + T(6.0) * x * x);
    }
    return T(0.0);
}

namespace {

using kestrane::internal::FifthDegree;
using kestrane::internal::FourthDegree;
using kestrane::internal::RangeFactors;

// The 15 variables in storage order, then the switching factor.
template <typename T>
void cart_to_vars(const T* xyz, T* v, T& s, const RangeFactors& k)
{
    const auto [c_a, o1_a, o2_a, c_b, o1_b, o2_b] = kit::detail::pair_atoms(xyz);

    struct Pair {
        const T* first;
        const T* second;
        bool inter;
        double d0;
        double k;
    };
    // This row order is the storage order of v: 0-5 are the intramolecular pairs, three per
    // molecule, and 6-14 the nine intermolecular pairs. The monomials read v by index, so
    // reordering rows changes every energy.
    const Pair pairs[num_vars] = {
        {c_a, o1_a, false, d0_intra_CO, k.co_intra},  {c_a, o2_a, false, d0_intra_CO, k.co_intra},
        {o1_a, o2_a, false, d0_intra_OO, k.oo_intra}, {c_b, o1_b, false, d0_intra_CO, k.co_intra},
        {c_b, o2_b, false, d0_intra_CO, k.co_intra},  {o1_b, o2_b, false, d0_intra_OO, k.oo_intra},
        {c_a, c_b, true, d0_inter_CC, k.cc_inter},    {c_a, o1_b, true, d0_inter_CO, k.co_inter},
        {c_a, o2_b, true, d0_inter_CO, k.co_inter},   {c_b, o1_a, true, d0_inter_CO, k.co_inter},
        {c_b, o2_a, true, d0_inter_CO, k.co_inter},   {o1_a, o1_b, true, d0_inter_OO, k.oo_inter},
        {o1_a, o2_b, true, d0_inter_OO, k.oo_inter},  {o2_a, o1_b, true, d0_inter_OO, k.oo_inter},
        {o2_a, o2_b, true, d0_inter_OO, k.oo_inter},
    };
    for (int n = 0; n < num_vars; ++n) {
        const Pair& p = pairs[n];
        // The non-template overload for plain doubles, the template otherwise.
        const T r = kit::distance(p.first, p.second);
        const T range = T(p.k);
        const T d0 = T(p.d0);
        v[n] = p.inter ? var_inter_t(d0, range, r) : var_intra_t(d0, range, r);
    }
    // Taken from the coordinates alone, independent of the variables above.
    s = f_switch_t(xyz);
}

} // namespace

template <typename T>
void cart_to_vars_fourth_t(const T* xyz, T* v, T& s)
{
    // The two fits share this conversion and differ only in the range factors passed here.
    cart_to_vars(xyz, v, s, FourthDegree::range);
}

template <typename T>
void cart_to_vars_fifth_t(const T* xyz, T* v, T& s)
{
    cart_to_vars(xyz, v, s, FifthDegree::range);
}

template <typename T>
T value_fourth_t(const T* xyz)
{
    return kestrane::internal::energy<FourthDegree, T>(xyz, FourthDegree::table);
}

template <typename T>
T value_fifth_t(const T* xyz)
{
    return kestrane::internal::energy<FifthDegree, T>(xyz, FifthDegree::table);
}

double f_switch(const double* xyz) { return f_switch_t<double>(xyz); }

void cart_to_vars_fourth(const double* xyz, double* v, double& s)
{
    cart_to_vars_fourth_t<double>(xyz, v, s);
}

void cart_to_vars_fifth(const double* xyz, double* v, double& s)
{
    cart_to_vars_fifth_t<double>(xyz, v, s);
}

double value_fourth(const double* xyz) { return value_fourth_t<double>(xyz); }

double value_fifth(const double* xyz) { return value_fifth_t<double>(xyz); }

#define X(T)                                                      \
    template T var_intra_t<T>(const T&, const T&, const T&);      \
    template T var_inter_t<T>(const T&, const T&, const T&);      \
    template T f_switch_t<T>(const T*);                           \
    template void cart_to_vars_fourth_t<T>(const T*, T*, T&);     \
    template void cart_to_vars_fifth_t<T>(const T*, T*, T&);      \
    template T value_fourth_t<T>(const T*);                       \
    template T value_fifth_t<T>(const T*);
// Explicit instances of every template above for each type in both lists, so other units can link
// against them without seeing the definitions.
KESTRANE_FOR_EACH_NUMBER(X)
KESTRANE_FOR_EACH_PAIR_LANES(X)
#undef X

} // namespace x2b
