// One-body model: the distortion energy of one CO2 molecule as a linear
// combination of 49 symmetrised monomials of three Morse-type variables of
// its distances (C-O1, C-O2, O1-O2). Monomer coordinates: C, O1, O2, x y z
// each, in angstrom; energies in kcal/mol.
#pragma once

#include "export.h"

namespace x1b {

// Range factors (1/angstrom) and reference distances (angstrom). The O-O
// reference is 2.3605, not twice the C-O one.
constexpr double m_k_CO_intra = 1.069946028125781;
constexpr double m_k_OO_intra = 0.5640303274294849;
constexpr double d0_intra_CO = 1.1802;
constexpr double d0_intra_OO = 2.3605;

constexpr int num_vars = 3;
constexpr int num_linear_params = 49;
constexpr int num_nonlinear_params = 2;

// Coefficients (kcal/mol) of the monomials of eval_t, index for index.
constexpr double poly[num_linear_params] = {
    484.1047260763718, 1103.704424372119, -1726.487379953372, -1175.337123599199,
    -770.432159450065, -434.2418290868871, 943.3902933745533, 756.4456845015286,
    546.6618184056481, 529.3320525004016, 910.3036646183365, 507.7662303188253,
    -178.7389532900472, -548.3753559133519, -216.5023480076572, -249.0311524226809,
    -304.4961325101216, -96.52464155252865, -198.8149822981667, -721.2001300041976,
    -304.2230786757059, 0.5774080649144697, 283.7087168278449, -657.6189589495336,
    155.0222591772852, 196.337191789208, 101.3382096364843, 721.912690514413,
    278.7472041668694, 267.5176029393922, -208.5107761403887, -115.1966030998639,
    -203.0500932024477, 12.3045099665573, 126.3265724273545, -112.0934993674255,
    73.32216255906052, -247.7239661081954, -40.66954312204908, 82.78566564168167,
    -187.1193788121291, -93.98392506237796, -181.1701251916488, 269.6902141450475,
    -59.90246468460447, 321.8389600386994, -86.32605197101314, -61.8529223837593,
    72.96517459265571
};

// exp(k * (d0 - r)).
template <typename T>
KESTRANE_API T var_intra_t(const T& d0, const T& k, const T& r);

// The three variables of the molecule at xyz (9 coordinates) into v.
template <typename T>
KESTRANE_API void cart_to_vars_t(const T* xyz, T* v);

// The 49 monomials of the variables v (generated code).
template <typename T>
KESTRANE_API void eval_t(const T* v, T* mono);

// The one-body energy of the molecule at xyz.
template <typename T>
KESTRANE_API T value_t(const T* xyz);

KESTRANE_API void cart_to_vars(const double* xyz, double* v);
KESTRANE_API void eval(const double* v, double* mono);
KESTRANE_API double value(const double* xyz);

// The nine first derivatives of the one-body energy at xyz, as p1b_gradient.
KESTRANE_API void gradient(const double* xyz, double* grad);

} // namespace x1b
