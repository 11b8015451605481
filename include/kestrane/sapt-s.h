// Physical two-body baseline of a CO2 pair: exponential short-range
// repulsion between atoms plus damped charge-charge, C6 and C8 long-range
// terms between atoms and bond sites.
//
// Dimer coordinates: 18 values, C_A, O1_A, O2_A, C_B, O1_B, O2_B (x, y, z
// each, in angstrom). Energies in kcal/mol.
//
// The templates are defined in src/models/sapt-s.cpp and exported for double
// and the four number types of the differentiation layer; the double versions
// give the reference values.
#pragma once

#include "export.h"

namespace x2b {

// exp(a - b*r), r the distance of the points p and q.
template <typename T>
KESTRANE_API T exponential_t(const T* p, const T* q, const T& a, const T& b);

// Short-range part: exponential repulsion over the nine intermolecular
// atom pairs.
template <typename T>
KESTRANE_API T sapt_sr_t(const T* x);

// Bond site on the ray from the carbon c through the oxygen o, 0.8456 A from
// the carbon; writes x, y, z to out.
template <typename T>
KESTRANE_API void site_t(const T* c, const T* o, T* out);

// Damped charge-charge term f1(delta*r)*qa*qb/r of the sites p and q.
template <typename T>
KESTRANE_API T qq_t(const T* p, const T* q, const T& delta, const T& qa,
                    const T& qb);

// Damped dispersion terms c6*f6(delta*r)/r^6 and c8*f8(delta*r)/r^8,
// returned with the sign of the coefficient (the caller subtracts them).
template <typename T>
KESTRANE_API T xC6_t(const T* p, const T* q, const T& delta, const T& c6);

template <typename T>
KESTRANE_API T xC8_t(const T* p, const T* q, const T& delta, const T& c8);

// Long-range part: 25 charge-charge terms over atoms and bond sites minus
// the C6 and C8 terms over the nine intermolecular atom pairs.
template <typename T>
KESTRANE_API T sapt_lr_t(const T* x);

// The baseline: sapt_sr_t(x) + sapt_lr_t(x).
template <typename T>
KESTRANE_API T sapt_s_t(const T* x);

// Plain double entries.
KESTRANE_API double sapt_sr(const double* x);
KESTRANE_API double sapt_lr(const double* x);
KESTRANE_API double sapt_s(const double* x);

} // namespace x2b
