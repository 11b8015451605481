/*
 * The energy families of the library, one row each. Every list of families
 * (the exports, the host, the tests, the fuzz target, the benchmarks) is made
 * from this one with an X macro:
 *
 *   X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror)
 *
 *   family       the export that returns the energy (kcal/mol)
 *   gradient, hessian_rev, hessian_fwd
 *                the exports of its derivatives
 *   n            the coordinates it takes: 9 for one molecule, 18 for a pair
 *   model        the model template that the exports evaluate (C++ only)
 *   mirror       how the reverse-mode Hessian is written: as computed (none)
 *                or with its lower triangle mirrored, exactly symmetric
 *                (lower) (C++ only)
 *
 * C code includes it too and reads the first five columns.
 */
#ifndef KESTRANE_FAMILIES_H
#define KESTRANE_FAMILIES_H

/* clang-format off */
#define KESTRANE_FAMILIES(X) \
    X(p1b,     p1b_gradient,     p1b_hessian_rev,     p1b_hessian_fwd,     9,  x1b::value_t,        none)  \
    X(p2b_4,   p2b_gradient_4,   p2b_hessian_4_rev,   p2b_hessian_4_fwd,   18, x2b::value_fourth_t, none)  \
    X(p2b_5,   p2b_gradient_5,   p2b_hessian_5_rev,   p2b_hessian_5_fwd,   18, x2b::value_fifth_t,  lower) \
    X(sapt,    sapt_gradient,    sapt_hessian_rev,    sapt_hessian_fwd,    18, x2b::sapt_s_t,       none)  \
    X(sapt_sr, sapt_sr_gradient, sapt_sr_hessian_rev, sapt_sr_hessian_fwd, 18, x2b::sapt_sr_t,      none)  \
    X(sapt_lr, sapt_lr_gradient, sapt_lr_hessian_rev, sapt_lr_hessian_fwd, 18, x2b::sapt_lr_t,      none)
/* clang-format on */

#endif /* KESTRANE_FAMILIES_H */
