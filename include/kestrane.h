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
double p1b(const double* xyz); /* one-body energy of one molecule (9 values) */

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
