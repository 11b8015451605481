// The functions with C linkage: size queries, the banner, and each energy
// family's energy, gradient and Hessians. An export names its model and its
// size; the three derivative patterns are written once below.
#include "kestrane.h"

#include "export.h"
#include "kit.h"
#include "numbers.h"
#include "x1b.h"

// Every version of the kit's inline templates is part of the interface.
#define X(T)                                                        \
    template KESTRANE_API T kit::distance<T>(const T*, const T*);   \
    template KESTRANE_API T kit::distance_short_t<T>(const T*);     \
    template KESTRANE_API T kit::tang_toennies_t<T>(int, const T&);
KIT_FOR_EACH_NUMBER(X)
#undef X

namespace {

constexpr char version_banner[] = "VORNIX_AUTODIFF 0.5.2 (2026-04-12)";

} // namespace

extern "C" {

KESTRANE_API int getN(void) { return 6; }
KESTRANE_API int get_p1b_dim(void) { return 9; }
KESTRANE_API int get_p2b_dim(void) { return 18; }
KESTRANE_API int get_p2b_4_dim(void) { return 18; }
KESTRANE_API int get_p2b_5_dim(void) { return 18; }
KESTRANE_API int get_sapt_dim(void) { return 18; }
KESTRANE_API const char* get_version(void) { return version_banner; }

KESTRANE_API double p1b(const double* xyz) { return x1b::value(xyz); }

} // extern "C"
