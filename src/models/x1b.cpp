#include <kestrane/x1b.h>

#include <cmath>

#include "engines/drivers.h"
#include <kestrane/kit.h>
#include "engines/numbers.h"

namespace x1b {

template <typename T>
T var_intra_t(const T& d0, const T& k, const T& r)
{
    using std::exp;
    const T t = d0 - r;
    const T u = k * t;
    return exp(u);
}

// Plain doubles measure with kit::distance's non-template overload, the
// other number types with its template: overload resolution picks them.
template <typename T>
void cart_to_vars_t(const T* xyz, T* v)
{
    const T* c = xyz;
    const T* o1 = xyz + 3;
    const T* o2 = xyz + 6;

    T r = kit::distance(c, o1);
    v[0] = var_intra_t(T(d0_intra_CO), T(m_k_CO_intra), r);
    r = kit::distance(c, o2);
    v[1] = var_intra_t(T(d0_intra_CO), T(m_k_CO_intra), r);
    r = kit::distance(o1, o2);
    v[2] = var_intra_t(T(d0_intra_OO), T(m_k_OO_intra), r);
}

template <typename T>
T value_t(const T* xyz)
{
    T v[num_vars];
    cart_to_vars_t(xyz, v);

    T e = T(0);
    T mono[num_linear_params];
    eval_t(v, mono);
    // Strictly left to right from +0: the reference values depend on it.
    for (int i = 0; i < num_linear_params; ++i) {
        e = e + T(poly[i]) * mono[i];
    }
    return e;
}

void cart_to_vars(const double* xyz, double* v)
{
    cart_to_vars_t<double>(xyz, v);
}

double value(const double* xyz)
{
    return value_t<double>(xyz);
}

void gradient(const double* xyz, double* grad)
{
    kestrane::internal::gradient_of<9, value_t<kestrane::internal::grad9>>(xyz, grad);
}

#define X(T)                                                \
    template T var_intra_t<T>(const T&, const T&, const T&); \
    template void cart_to_vars_t<T>(const T*, T*);          \
    template T value_t<T>(const T*);
KESTRANE_FOR_EACH_NUMBER(X)
KESTRANE_FOR_EACH_MONOMER_LANES(X)
#undef X

// The two-body model's intramolecular variables, in the pair drivers' numbers.
#define X(T) template T var_intra_t<T>(const T&, const T&, const T&);
KESTRANE_FOR_EACH_PAIR_LANES(X)
#undef X

} // namespace x1b
