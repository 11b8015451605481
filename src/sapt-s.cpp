// Physical two-body baseline. The reference energies are bit-exact, so
// every pair order, argument order and association of sums below is fixed:
// each group is one left-to-right sum of its terms, and the groups are
// combined left to right.
#include <kestrane/sapt-s.h>

#include <cmath>
#include <type_traits>

#include <kestrane/kit.h>
#include "numbers.h"

namespace x2b {

namespace {

// Exponent of the power function in the dispersion terms, a number of the
// type without derivative parts: made from the double for double and the
// forward numbers, from the int for the dual and reverse types. The value
// is the same either way.
template <typename T>
T exponent(int n)
{
    if constexpr (std::is_same_v<T, kit::dual2> || std::is_same_v<T, kit::var>) {
        return T(n);
    } else {
        return T(static_cast<double>(n));
    }
}

// Distance of two sites, first minus second, with the arithmetic of
// kit::distance; every term measures its own.
template <typename T>
T separation(const T* p, const T* q)
{
    using std::sqrt;
    const T dx = p[0] - q[0];
    const T dy = p[1] - q[1];
    const T dz = p[2] - q[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// (C * f_n(delta r)) / r^n: the coefficient times the damping first, then
// divided by the power of the distance.
template <typename T>
T dispersion(const T* p, const T* q, const T& delta, const T& coefficient, int n)
{
    using std::pow;
    const T r = separation(p, q);
    const T arg = delta * r;
    const T f = kit::tang_toennies_t<T>(n, arg);
    return coefficient * f / pow(r, exponent<T>(n));
}

} // namespace

template <typename T>
T exponential_t(const T* p, const T* q, const T& a, const T& b)
{
    using std::exp;
    const T r = separation(p, q);
    return exp(a - b * r);
}

template <typename T>
T sapt_sr_t(const T* x)
{
    const T a_oo = T(11.210441);
    const T b_oo = T(4.0202795);
    const T a_co = T(11.333682);
    const T b_co = T(4.5074401);
    const T a_cc = T(11.399839);
    const T b_cc = T(5.0932632);

    const T* c_a = x;
    const T* o1_a = x + 3;
    const T* o2_a = x + 6;
    const T* c_b = x + 9;
    const T* o1_b = x + 12;
    const T* o2_b = x + 15;

    const T oo = exponential_t<T>(o1_a, o1_b, a_oo, b_oo)
                 + exponential_t<T>(o1_a, o2_b, a_oo, b_oo)
                 + exponential_t<T>(o2_a, o1_b, a_oo, b_oo)
                 + exponential_t<T>(o2_a, o2_b, a_oo, b_oo);

    // Oxygen first in every mixed pair, for both molecules.
    const T co = exponential_t<T>(o1_a, c_b, a_co, b_co)
                 + exponential_t<T>(o2_a, c_b, a_co, b_co)
                 + exponential_t<T>(o1_b, c_a, a_co, b_co)
                 + exponential_t<T>(o2_b, c_a, a_co, b_co);

    const T cc = exponential_t<T>(c_a, c_b, a_cc, b_cc);

    return oo + co + cc;
}

template <typename T>
void site_t(const T* c, const T* o, T* out)
{
    using std::sqrt;
    const T d = T(0.8456);
    const T dx = o[0] - c[0];
    const T dy = o[1] - c[1];
    const T dz = o[2] - c[2];
    const T r = sqrt(dx * dx + dy * dy + dz * dz);
    // Unit vector first, then scaled: 0.8456*dx/r differs in the last bit.
    const T ux = dx / r;
    const T uy = dy / r;
    const T uz = dz / r;
    out[0] = c[0] + d * ux;
    out[1] = c[1] + d * uy;
    out[2] = c[2] + d * uz;
}

template <typename T>
T qq_t(const T* p, const T* q, const T& delta, const T& qa, const T& qb)
{
    const T r = separation(p, q);
    const T arg = delta * r;
    const T f = kit::tang_toennies_t<T>(1, arg);
    return f * qa * qb / r;
}

template <typename T>
T xC6_t(const T* p, const T* q, const T& delta, const T& c6)
{
    return dispersion(p, q, delta, c6, 6);
}

template <typename T>
T xC8_t(const T* p, const T* q, const T& delta, const T& c8)
{
    return dispersion(p, q, delta, c8, 8);
}

template <typename T>
T sapt_lr_t(const T* x)
{
    // Charges as fitted: q_a*q_b/r in angstrom is already kcal/mol.
    const T q_o = T(4.334530771454755);
    const T q_c = T(29.7333485513013);
    const T q_m = T(-19.201205958236596);

    const T d_qq_oo = T(1.4968485);
    const T d_qq_oc = T(1.8797629);
    const T d_qq_cc = T(2.1958809);
    const T d_qq_om = T(1.9648279);
    const T d_qq_cm = T(2.6032461);
    const T d_qq_mm = T(5.2350982);

    const T d_c6_oo = T(2.5924278);
    const T d_c6_oc = T(1.8139783);
    const T d_c6_cc = T(1.7584847);
    const T c6_oo = T(1042.6642);
    const T c6_oc = T(-1383.4479);
    const T c6_cc = T(3480.8543);

    const T d_c8_oo = T(1.0769328);
    const T d_c8_oc = T(0.67472291);
    const T d_c8_cc = T(3.0176726);
    const T c8_oo = T(-13516.797);
    const T c8_oc = T(20217.414);
    const T c8_cc = T(-26899.552);

    const T* c_a = x;
    const T* o1_a = x + 3;
    const T* o2_a = x + 6;
    const T* c_b = x + 9;
    const T* o1_b = x + 12;
    const T* o2_b = x + 15;

    T m1_a[3];
    T m2_a[3];
    T m1_b[3];
    T m2_b[3];
    site_t<T>(c_a, o1_a, m1_a);
    site_t<T>(c_a, o2_a, m2_a);
    site_t<T>(c_b, o1_b, m1_b);
    site_t<T>(c_b, o2_b, m2_b);

    // Charge-charge terms over all intermolecular pairs of charged sites;
    // the first charge always belongs to the first site.
    const T qq_oo = qq_t<T>(o1_a, o1_b, d_qq_oo, q_o, q_o)
                    + qq_t<T>(o1_a, o2_b, d_qq_oo, q_o, q_o)
                    + qq_t<T>(o2_a, o1_b, d_qq_oo, q_o, q_o)
                    + qq_t<T>(o2_a, o2_b, d_qq_oo, q_o, q_o);

    const T qq_oc = qq_t<T>(o1_a, c_b, d_qq_oc, q_o, q_c)
                    + qq_t<T>(o2_a, c_b, d_qq_oc, q_o, q_c)
                    + qq_t<T>(o1_b, c_a, d_qq_oc, q_o, q_c)
                    + qq_t<T>(o2_b, c_a, d_qq_oc, q_o, q_c);

    const T qq_cc = qq_t<T>(c_a, c_b, d_qq_cc, q_c, q_c);

    const T qq_om = qq_t<T>(o1_a, m1_b, d_qq_om, q_o, q_m)
                    + qq_t<T>(o1_a, m2_b, d_qq_om, q_o, q_m)
                    + qq_t<T>(o2_a, m1_b, d_qq_om, q_o, q_m)
                    + qq_t<T>(o2_a, m2_b, d_qq_om, q_o, q_m)
                    + qq_t<T>(o1_b, m1_a, d_qq_om, q_o, q_m)
                    + qq_t<T>(o1_b, m2_a, d_qq_om, q_o, q_m)
                    + qq_t<T>(o2_b, m1_a, d_qq_om, q_o, q_m)
                    + qq_t<T>(o2_b, m2_a, d_qq_om, q_o, q_m);

    const T qq_cm = qq_t<T>(c_a, m1_b, d_qq_cm, q_c, q_m)
                    + qq_t<T>(c_a, m2_b, d_qq_cm, q_c, q_m)
                    + qq_t<T>(c_b, m1_a, d_qq_cm, q_c, q_m)
                    + qq_t<T>(c_b, m2_a, d_qq_cm, q_c, q_m);

    const T qq_mm = qq_t<T>(m1_a, m1_b, d_qq_mm, q_m, q_m)
                    + qq_t<T>(m1_a, m2_b, d_qq_mm, q_m, q_m)
                    + qq_t<T>(m2_a, m1_b, d_qq_mm, q_m, q_m)
                    + qq_t<T>(m2_a, m2_b, d_qq_mm, q_m, q_m);

    // Dispersion over the nine atom pairs only: bond sites carry charge and
    // nothing else.
    const T c6oo = xC6_t<T>(o1_a, o1_b, d_c6_oo, c6_oo)
                   + xC6_t<T>(o1_a, o2_b, d_c6_oo, c6_oo)
                   + xC6_t<T>(o2_a, o1_b, d_c6_oo, c6_oo)
                   + xC6_t<T>(o2_a, o2_b, d_c6_oo, c6_oo);

    const T c6oc = xC6_t<T>(o1_a, c_b, d_c6_oc, c6_oc)
                   + xC6_t<T>(o2_a, c_b, d_c6_oc, c6_oc)
                   + xC6_t<T>(o1_b, c_a, d_c6_oc, c6_oc)
                   + xC6_t<T>(o2_b, c_a, d_c6_oc, c6_oc);

    const T c6cc = xC6_t<T>(c_a, c_b, d_c6_cc, c6_cc);

    const T c8oo = xC8_t<T>(o1_a, o1_b, d_c8_oo, c8_oo)
                   + xC8_t<T>(o1_a, o2_b, d_c8_oo, c8_oo)
                   + xC8_t<T>(o2_a, o1_b, d_c8_oo, c8_oo)
                   + xC8_t<T>(o2_a, o2_b, d_c8_oo, c8_oo);

    const T c8oc = xC8_t<T>(o1_a, c_b, d_c8_oc, c8_oc)
                   + xC8_t<T>(o2_a, c_b, d_c8_oc, c8_oc)
                   + xC8_t<T>(o1_b, c_a, d_c8_oc, c8_oc)
                   + xC8_t<T>(o2_b, c_a, d_c8_oc, c8_oc);

    const T c8cc = xC8_t<T>(c_a, c_b, d_c8_cc, c8_cc);

    // A small difference of sums of several hundred: strictly left to right.
    return qq_oo + qq_oc + qq_cc + qq_om + qq_cm + qq_mm
           - c6oo - c6oc - c6cc - c8oo - c8oc - c8cc;
}

template <typename T>
T sapt_s_t(const T* x)
{
    return sapt_sr_t<T>(x) + sapt_lr_t<T>(x);
}

double sapt_sr(const double* x)
{
    return sapt_sr_t<double>(x);
}

double sapt_lr(const double* x)
{
    return sapt_lr_t<double>(x);
}

double sapt_s(const double* x)
{
    return sapt_s_t<double>(x);
}

#define X(T)                                                              \
    template T exponential_t<T>(const T*, const T*, const T&, const T&);  \
    template T sapt_sr_t<T>(const T*);                                    \
    template void site_t<T>(const T*, const T*, T*);                      \
    template T qq_t<T>(const T*, const T*, const T&, const T&, const T&); \
    template T xC6_t<T>(const T*, const T*, const T&, const T&);          \
    template T xC8_t<T>(const T*, const T*, const T&, const T&);          \
    template T sapt_lr_t<T>(const T*);                                    \
    template T sapt_s_t<T>(const T*);
KIT_FOR_EACH_NUMBER(X)
#undef X

} // namespace x2b
