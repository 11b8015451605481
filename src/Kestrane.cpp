// The functions with C linkage: size queries, the banner, and each energy
// family's energy, gradient and Hessians. An export names its model and its
// size; the three derivative patterns are written once below.
#include "kestrane.h"

#include "engines/drivers.h"
#include <kestrane/export.h>
#include <kestrane/kit.h>
#include "engines/numbers.h"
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

using kestrane::internal::gradient_of;
using kestrane::internal::hessian_fwd_of;
using kestrane::internal::hessian_rev_of;
using kestrane::internal::Mirror;

namespace {

constexpr char version_banner[] = "VORNIX_AUTODIFF 0.5.2 (2026-04-12)";

// Atoms of the pair; coordinates of one molecule and of the pair.
constexpr int atoms = 6;
constexpr int monomer = 9;
constexpr int dimer = 18;

// cm^-1 per kcal/mol, exactly this two-decimal value.
constexpr double wavenumbers_per_kcal_mol = 349.75;

} // namespace

extern "C" {

KESTRANE_API int getN(void) { return atoms; }
KESTRANE_API int get_p1b_dim(void) { return monomer; }
KESTRANE_API int get_p2b_dim(void) { return dimer; }
KESTRANE_API int get_p2b_4_dim(void) { return dimer; }
KESTRANE_API int get_p2b_5_dim(void) { return dimer; }
KESTRANE_API int get_sapt_dim(void) { return dimer; }
KESTRANE_API const char* get_version(void) { return version_banner; }

KESTRANE_API double p1b(const double* xyz) { return x1b::value(xyz); }
KESTRANE_API double p2b_4(const double* xyz) { return x2b::value_fourth(xyz); }
KESTRANE_API double p2b_5(const double* xyz) { return x2b::value_fifth(xyz); }
KESTRANE_API double sapt(const double* xyz) { return x2b::sapt_s(xyz); }
KESTRANE_API double sapt_sr(const double* xyz) { return x2b::sapt_sr(xyz); }
KESTRANE_API double sapt_lr(const double* xyz) { return x2b::sapt_lr(xyz); }

// Total energy of the pair in cm^-1: the two one-body energies first, then
// the two-body energy (which already holds the baseline), then the factor.
KESTRANE_API double calcSurface(double* xyz, void* /* never read */)
{
    double a[monomer];
    double b[monomer];
    for (int i = 0; i < monomer; ++i) {
        a[i] = xyz[i];
        b[i] = xyz[monomer + i];
    }
    const double e_a = x1b::value(a);
    const double e_b = x1b::value(b);
    const double e1 = e_a + e_b;
    const double e = e1 + x2b::value_fifth(xyz);
    return wavenumbers_per_kcal_mol * e;
}

// Gradients: one evaluation carrying every direction.
KESTRANE_API void p1b_gradient(const double* x, double* g) { gradient_of<monomer, x1b::value_t>(x, g); }
KESTRANE_API void p2b_gradient_4(const double* x, double* g) { gradient_of<dimer, x2b::value_fourth_t>(x, g); }
KESTRANE_API void p2b_gradient_5(const double* x, double* g) { gradient_of<dimer, x2b::value_fifth_t>(x, g); }
KESTRANE_API void sapt_gradient(const double* x, double* g) { gradient_of<dimer, x2b::sapt_s_t>(x, g); }
KESTRANE_API void sapt_sr_gradient(const double* x, double* g) { gradient_of<dimer, x2b::sapt_sr_t>(x, g); }
KESTRANE_API void sapt_lr_gradient(const double* x, double* g) { gradient_of<dimer, x2b::sapt_lr_t>(x, g); }

// Hessians from one recorded reverse-mode evaluation.
KESTRANE_API void p1b_hessian_rev(const double* x, double* h) { hessian_rev_of<monomer, x1b::value_t>(x, h); }
KESTRANE_API void p2b_hessian_4_rev(const double* x, double* h) { hessian_rev_of<dimer, x2b::value_fourth_t>(x, h); }
KESTRANE_API void p2b_hessian_5_rev(const double* x, double* h)
{
    hessian_rev_of<dimer, x2b::value_fifth_t, Mirror::lower>(x, h);
}
KESTRANE_API void sapt_hessian_rev(const double* x, double* h) { hessian_rev_of<dimer, x2b::sapt_s_t>(x, h); }
KESTRANE_API void sapt_sr_hessian_rev(const double* x, double* h) { hessian_rev_of<dimer, x2b::sapt_sr_t>(x, h); }
KESTRANE_API void sapt_lr_hessian_rev(const double* x, double* h) { hessian_rev_of<dimer, x2b::sapt_lr_t>(x, h); }

// Hessians in second-order dual numbers: one evaluation carrying every pair of
// directions.
KESTRANE_API void p1b_hessian_fwd(const double* x, double* h) { hessian_fwd_of<monomer, x1b::value_t>(x, h); }
KESTRANE_API void p2b_hessian_4_fwd(const double* x, double* h) { hessian_fwd_of<dimer, x2b::value_fourth_t>(x, h); }
KESTRANE_API void p2b_hessian_5_fwd(const double* x, double* h) { hessian_fwd_of<dimer, x2b::value_fifth_t>(x, h); }
KESTRANE_API void sapt_hessian_fwd(const double* x, double* h) { hessian_fwd_of<dimer, x2b::sapt_s_t>(x, h); }
KESTRANE_API void sapt_sr_hessian_fwd(const double* x, double* h) { hessian_fwd_of<dimer, x2b::sapt_sr_t>(x, h); }
KESTRANE_API void sapt_lr_hessian_fwd(const double* x, double* h) { hessian_fwd_of<dimer, x2b::sapt_lr_t>(x, h); }

} // extern "C"
