// Physical two-body baseline. The reference energies are bit-exact, so
// every pair order, argument order and association of sums below is fixed:
// each group is one left-to-right sum of its terms, and the groups are
// combined left to right.
#include <kestrane/sapt-s.h>

#include <cmath>

#include <kestrane/kit.h>
#include "engines/numbers.h"

namespace x2b {

namespace {

// The nine intermolecular atom pairs in their three groups, each pair as
// (first point, second point): O-O, O-C with the oxygen first for both
// molecules, and C-C. term(p, q, group) gives one term; each group is one
// sum from its first pair, left to right.
enum Group { oo, oc, cc };

template <typename T>
struct AtomGroups {
    T oo, oc, cc;
};

template <typename T, typename Term>
AtomGroups<T> over_atom_pairs(const T* x, const Term& term)
{
    const auto [c_a, o1_a, o2_a, c_b, o1_b, o2_b] = kit::detail::pair_atoms(x);
    // Braces: the groups are evaluated in this order.
    return {term(o1_a, o1_b, oo) + term(o1_a, o2_b, oo) + term(o2_a, o1_b, oo)
                + term(o2_a, o2_b, oo),
            term(o1_a, c_b, oc) + term(o2_a, c_b, oc) + term(o1_b, c_a, oc)
                + term(o2_b, c_a, oc),
            term(c_a, c_b, cc)};
}

// (C * f_n(delta r)) / r^n: the coefficient times the damping first, then
// divided by the power of the distance.
template <typename T>
T dispersion(const T* p, const T* q, const T& delta, const T& coefficient, int n)
{
    using std::pow;
    const T r = kit::distance(p, q);
    const T arg = delta * r;
    const T f = kit::tang_toennies_t<T>(n, arg);
    return coefficient * f / pow(r, static_cast<double>(n));
}

} // namespace

template <typename T>
T exponential_t(const T* p, const T* q, const T& a, const T& b)
{
    using std::exp;
    const T r = kit::distance(p, q);
    return exp(a - b * r);
}

template <typename T>
T sapt_sr_t(const T* x)
{
    // A and b of each group, converted once per evaluation.
    const T a[3] = {T(11.210441), T(11.333682), T(11.399839)};
    const T b[3] = {T(4.0202795), T(4.5074401), T(5.0932632)};
    const AtomGroups<T> e = over_atom_pairs(x, [&](const T* p, const T* q, Group g) {
        return exponential_t<T>(p, q, a[g], b[g]);
    });
    return e.oo + e.oc + e.cc;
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
    const T r = kit::distance(p, q);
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

    // Damping constants of the charge-charge pairs between atoms (O-O, O-C,
    // C-C), then with bond sites.
    const T d_qq[3] = {T(1.4968485), T(1.8797629), T(2.1958809)};
    const T d_qq_om = T(1.9648279);
    const T d_qq_cm = T(2.6032461);
    const T d_qq_mm = T(5.2350982);

    // Damping constants and coefficients of the dispersion terms (O-O, O-C,
    // C-C).
    const T d_c6[3] = {T(2.5924278), T(1.8139783), T(1.7584847)};
    const T c6[3] = {T(1042.6642), T(-1383.4479), T(3480.8543)};
    const T d_c8[3] = {T(1.0769328), T(0.67472291), T(3.0176726)};
    const T c8[3] = {T(-13516.797), T(20217.414), T(-26899.552)};

    const auto [c_a, o1_a, o2_a, c_b, o1_b, o2_b] = kit::detail::pair_atoms(x);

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
    const T q_first[3] = {q_o, q_o, q_c};
    const T q_second[3] = {q_o, q_c, q_c};
    const AtomGroups<T> qq = over_atom_pairs(x, [&](const T* p, const T* q, Group g) {
        return qq_t<T>(p, q, d_qq[g], q_first[g], q_second[g]);
    });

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
    const AtomGroups<T> e6 = over_atom_pairs(x, [&](const T* p, const T* q, Group g) {
        return xC6_t<T>(p, q, d_c6[g], c6[g]);
    });
    const AtomGroups<T> e8 = over_atom_pairs(x, [&](const T* p, const T* q, Group g) {
        return xC8_t<T>(p, q, d_c8[g], c8[g]);
    });

    // A small difference of sums of several hundred: strictly left to right.
    return qq.oo + qq.oc + qq.cc + qq_om + qq_cm + qq_mm
           - e6.oo - e6.oc - e6.cc - e8.oo - e8.oc - e8.cc;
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
KESTRANE_FOR_EACH_NUMBER(X)
KESTRANE_FOR_EACH_PAIR_LANES(X)
#undef X

} // namespace x2b
