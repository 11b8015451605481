// The functions with C linkage: size queries, the banner, the total energy,
// and each energy family's energy, gradient and Hessians, made from the one
// list of families: an export names its model, its size and a driver.
#include "kestrane.h"

#include "engines/drivers.h"
#include "engines/numbers.h"
#include "families.h"
#include <kestrane/export.h>
#include <kestrane/kit.h>
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

// Every version of the kit's inline templates is part of the interface
// (those over recorded stay hidden).
#define X(T)                                           \
    template T kit::distance<T>(const T*, const T*);   \
    template T kit::distance_short_t<T>(const T*);     \
    template T kit::tang_toennies_t<T>(int, const T&);
KESTRANE_FOR_EACH_NUMBER(X)
#undef X

namespace {

using kestrane::internal::Mirror;

constexpr char version_banner[] = "VORNIX_AUTODIFF 0.5.2 (2026-04-12)";

// Atoms of the pair.
constexpr int atoms = 6;

// The coordinates each family takes: p1b_size, sapt_size, ...
enum FamilySize : int {
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) family##_size = n,
    KESTRANE_FAMILIES(X)
#undef X
};

// cm^-1 per kcal/mol, exactly this two-decimal value.
constexpr double wavenumbers_per_kcal_mol = 349.75;

} // namespace

extern "C" {

KESTRANE_API int getN(void) { return atoms; }
KESTRANE_API int get_p1b_dim(void) { return p1b_size; }
KESTRANE_API int get_p2b_dim(void) { return p2b_4_size; }
KESTRANE_API int get_p2b_4_dim(void) { return p2b_4_size; }
KESTRANE_API int get_p2b_5_dim(void) { return p2b_5_size; }
KESTRANE_API int get_sapt_dim(void) { return sapt_size; }
KESTRANE_API const char* get_version(void) { return version_banner; }

// Per family: the energy in plain doubles; the gradient from one evaluation
// carrying every direction; the Hessian from one recorded reverse-mode
// evaluation; and the Hessian in second-order dual numbers, one evaluation
// carrying every pair of directions.
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror)                        \
    KESTRANE_API double family(const double* xyz) { return model<double>(xyz); }              \
    KESTRANE_API void gradient(const double* xyz, double* grad)                               \
    {                                                                                          \
        kestrane::internal::gradient_of<n, model>(xyz, grad);                                  \
    }                                                                                          \
    KESTRANE_API void hessian_rev(const double* xyz, double* hess)                            \
    {                                                                                          \
        kestrane::internal::hessian_rev_of<n, model, Mirror::mirror>(xyz, hess);               \
    }                                                                                          \
    KESTRANE_API void hessian_fwd(const double* xyz, double* hess)                            \
    {                                                                                          \
        kestrane::internal::hessian_fwd_of<n, model>(xyz, hess);                               \
    }
KESTRANE_FAMILIES(X)
#undef X

// Total energy of the pair in cm^-1: the two one-body energies first, then
// the two-body energy (which already holds the baseline), then the factor.
KESTRANE_API double calcSurface(double* xyz, void* /* never read */)
{
    double a[p1b_size];
    double b[p1b_size];
    for (int i = 0; i < p1b_size; ++i) {
        a[i] = xyz[i];
        b[i] = xyz[p1b_size + i];
    }
    const double e_a = x1b::value(a);
    const double e_b = x1b::value(b);
    const double e1 = e_a + e_b;
    const double e = e1 + x2b::value_fifth(xyz);
    return wavenumbers_per_kcal_mol * e;
}

} // extern "C"
