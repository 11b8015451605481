/*
 * Potential energy surface of two carbon dioxide molecules: the functions
 * with C linkage of libkestrane.
 *
 * Coordinates are in angstrom, three per atom (x, y, z), atoms of a molecule
 * in the order C, O, O. A monomer takes 9 values, a pair 18 (molecule A, then
 * molecule B). Energies are in kcal/mol, gradients in kcal/mol/angstrom,
 * Hessians in kcal/mol/angstrom^2, stored row by row (element n*j + k is the
 * second derivative with respect to coordinates j and k). Only calcSurface
 * converts, to cm^-1.
 *
 * Every function is reentrant: no state is kept between calls, and any
 * function may run on any number of threads at once, given distinct output
 * arrays. Nothing is checked: the input must hold as many values as the size
 * query of its family states, and a coincidence of atoms of the two
 * molecules yields infinities or NaNs rather than an error.
 */
#ifndef KESTRANE_H
#define KESTRANE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes and identity. */
int getN(void);          /* atoms of the pair: 6 */
int get_p1b_dim(void);   /* coordinates of the one-body family: 9 */
int get_p2b_dim(void);   /* coordinates of both two-body families: 18 */
int get_p2b_4_dim(void); /* 18 */
int get_p2b_5_dim(void); /* 18 */
int get_sapt_dim(void);  /* coordinates of sapt, sapt_sr and sapt_lr: 18 */
const char* get_version(void); /* static banner; never freed or changed */

/* Energies (kcal/mol). */
double p1b(const double* xyz);     /* one-body energy of one molecule (9 values) */
double p2b_4(const double* xyz);   /* two-body energy, fourth-degree fit */
double p2b_5(const double* xyz);   /* two-body energy, fifth-degree fit */
double sapt(const double* xyz);    /* physical two-body baseline */
double sapt_sr(const double* xyz); /* its short-range part */
double sapt_lr(const double* xyz); /* its long-range part */

/* Total energy of the pair in cm^-1: 349.75 * ((p1b(A) + p1b(B)) + p2b_5).
 * The second argument is never read. */
double calcSurface(double* xyz, void* unused);

/* Gradients (n values: 9 for p1b, 18 for the others), from first-order
 * forward differentiation. The energy itself is not returned. */
void p1b_gradient(const double* xyz, double* grad);
void p2b_gradient_4(const double* xyz, double* grad);
void p2b_gradient_5(const double* xyz, double* grad);
void sapt_gradient(const double* xyz, double* grad);
void sapt_sr_gradient(const double* xyz, double* grad);
void sapt_lr_gradient(const double* xyz, double* grad);

/* Hessians (n*n values) from one reverse-mode evaluation. Symmetric up to
 * rounding; p2b_hessian_5_rev mirrors its lower triangle and is exactly
 * symmetric. */
void p1b_hessian_rev(const double* xyz, double* hess);
void p2b_hessian_4_rev(const double* xyz, double* hess);
void p2b_hessian_5_rev(const double* xyz, double* hess);
void sapt_hessian_rev(const double* xyz, double* hess);
void sapt_sr_hessian_rev(const double* xyz, double* hess);
void sapt_lr_hessian_rev(const double* xyz, double* hess);

/* Hessians (n*n values) from forward differentiation in second-order dual
 * numbers: one evaluation carries every pair of coordinates at once. Exactly
 * symmetric. */
void p1b_hessian_fwd(const double* xyz, double* hess);
void p2b_hessian_4_fwd(const double* xyz, double* hess);
void p2b_hessian_5_fwd(const double* xyz, double* hess);
void sapt_hessian_fwd(const double* xyz, double* hess);
void sapt_sr_hessian_fwd(const double* xyz, double* hess);
void sapt_lr_hessian_fwd(const double* xyz, double* hess);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
