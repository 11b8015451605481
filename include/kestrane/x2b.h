// Two-body model: the interaction energy of a pair of CO2 molecules as a
// switched, fitted polynomial of 15 Morse-type variables plus the physical
// baseline (sapt-s.h). Two fits stand side by side, of fourth degree (596
// coefficients) and of fifth degree (2269); they share the atom pairs, the
// reference distances and the switching factor, and differ in their range
// factors and coefficient tables. Dimer coordinates: C_A, O1_A, O2_A, C_B,
// O1_B, O2_B, x y z each, in angstrom; energies in kcal/mol.
#pragma once

#include "export.h"
#include "poly-2b.h"
#include "sapt-s.h"
#include "x1b.h"

namespace x2b {

constexpr int num_nonlinear_params = 5;
constexpr int num_vars = 15;
constexpr int num_linear_params_fourth = 596;
constexpr int num_linear_params_fifth = 2269;

// Reference distances (angstrom), shared by both fits; those within a
// molecule are the one-body model's.
using x1b::d0_intra_CO;
using x1b::d0_intra_OO;
constexpr double d0_inter_CC = 4.0;
constexpr double d0_inter_CO = 4.0;
constexpr double d0_inter_OO = 4.0;

// Switching distances (angstrom): the polynomial is switched off at or below
// m_r2i_small and above m_r2f_long, fully on between m_r2f_small and
// m_r2i_long.
constexpr double m_r2i_small = 1.5;
constexpr double m_r2f_small = 2.0;
constexpr double m_r2i_long = 6.0;
constexpr double m_r2f_long = 8.0;

// Range factors (1/angstrom) of the fourth-degree fit.
constexpr double m_k_OO_intra_fourth = 0.8896691154247711;
constexpr double m_k_CO_intra_fourth = 0.9999999972194831;
constexpr double m_k_CC_inter_fourth = 0.1486789478000526;
constexpr double m_k_CO_inter_fourth = 0.6819046814139077;
constexpr double m_k_OO_inter_fourth = 0.4858536325875394;

// Range factors (1/angstrom) of the fifth-degree fit.
constexpr double m_k_OO_intra_fifth = 0.6200251817614792;
constexpr double m_k_CO_intra_fifth = 0.9999458471845265;
constexpr double m_k_CC_inter_fifth = 0.1512763544187826;
constexpr double m_k_CO_inter_fifth = 0.5576501280411944;
constexpr double m_k_OO_inter_fifth = 1.042070408592302;

} // namespace x2b

// poly_fourth[596] and poly_fifth[2269], written by the fit program.
#include "x2b-coefficients.h"

namespace x2b {

// exp(k * (d0 - r)) within a molecule: x1b::var_intra_t.
template <typename T>
KESTRANE_API T var_intra_t(const T& d0, const T& k, const T& r);

// exp(k * (d0 - r)) / r between the molecules.
template <typename T>
KESTRANE_API T var_inter_t(const T& d0, const T& k, const T& r);

// Switching factor of the shortest intermolecular distance r: 0 for
// r <= 1.5, a quintic smoothstep up to 1 on (1.5, 2], 1 on (2, 6], a cosine
// taper down to 0 on (6, 8], 0 beyond.
template <typename T>
KESTRANE_API T f_switch_t(const T* xyz);

// The 15 variables of each fit into v (6 intramolecular, then 9
// intermolecular) and the switching factor into s.
template <typename T>
KESTRANE_API void cart_to_vars_fourth_t(const T* xyz, T* v, T& s);
template <typename T>
KESTRANE_API void cart_to_vars_fifth_t(const T* xyz, T* v, T& s);

// Two-body energy s * sum(c_i * mono_i) + baseline, of each fit.
template <typename T>
KESTRANE_API T value_fourth_t(const T* xyz);
template <typename T>
KESTRANE_API T value_fifth_t(const T* xyz);

KESTRANE_API double f_switch(const double* xyz);
KESTRANE_API void cart_to_vars_fourth(const double* xyz, double* v, double& s);
KESTRANE_API void cart_to_vars_fifth(const double* xyz, double* v, double& s);
KESTRANE_API double value_fourth(const double* xyz);
KESTRANE_API double value_fifth(const double* xyz);

} // namespace x2b
