// The fit of one coefficient table: weighted ridge regression towards a prior,
// solved by SVD, the ridge parameter chosen by cross-validation and raised
// until the fit is at least as accurate as the baseline in every energy band
// of the validation geometries.
//
// The model is E = s * sum_i c_i * mono_i + B, evaluated by the library's own
// formula. The coefficients fixed by the model's definition are kept bit for
// bit and their contribution moves to the right-hand side; the others are
// fitted on column-scaled monomials:
//
//   minimise  sum_j w_j r_j^2 / sum_j w_j  +  lambda * sum_i (d_i (c_i - p_i))^2
//   w_j = (delta / (E_j - E_min + delta))^2 * f_j^4,  delta = 5 kcal/mol,
//   f_j = s_j, or 1 where the shortest distance is in the outer taper (> 6 A).
//
// - d_i is the root mean square of the switched monomial s*mono_i over the
//   training geometries, so that the penalty weighs every monomial by its
//   energy contribution (unscaled, the small high-degree monomials would be
//   penalised hardest).
// - p is the prior: the free coefficients whose polynomial cancels the fixed
//   ones over random geometries of the sampled domain. The fixed rows alone
//   make a polynomial of hundreds of kcal/mol there; towards p, strong
//   regularisation tends to the baseline instead, and so does the fit far
//   from the data.
// - f^4 fades out the close contacts where the switch hands the energy over
//   to the baseline: near s = 0 the correction s*P can only follow E - B with
//   a polynomial of size (E - B)/s, which would bend it everywhere else. In the
//   outer taper E - B is a few thousandths of a kcal/mol and (E - B)/s stays
//   small: those geometries keep their full weight, which brings the fits
//   about 0.001 kcal/mol closer to the data at 7-8.5 A at no cost elsewhere.
//
// Each ingredient earns its place on the validation geometries (RMSE below
// 0 kcal/mol, fourth/fifth degree, with 1056 geometries): 0.017/0.021 as
// written; 0.043/0.044 without the energy weight; 0.021/0.023 with f^2 and
// 0.028/0.031 without the fade; 0.018/0.023 with ridge towards zero instead of
// the prior (and 0.060 instead of 0.037 from 0 to 5 kcal/mol for the fifth).
// Plain least squares fails cross-validation even for the fourth degree,
// which has more rows than unknowns: 0.66 kcal/mol against 0.036.
//
// The geometries whose id is a multiple of 5 are held out for validation (an
// id keeps its side as the data file grows); lambda comes from 5-fold
// cross-validation on the others. The final table is refit on all geometries
// with the chosen lambda.
#pragma once

#include <vector>

#include <Eigen/Dense>

#include "bands.h"
#include "fits.h"
#include "reference.h"

namespace fit {

constexpr int kFolds = 5;           // cross-validation folds
constexpr int kValidationEvery = 5; // ids that are multiples of 5 validate

// Monomials, switching factor, baseline and weight of every geometry for one
// fit, the free coefficients, their scales and the prior.
struct Design {
    const FitKind* kind = nullptr;
    // geometry x monomial; a geometry's monomials lie side by side, as the
    // energy formula sums them.
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> mono;
    Eigen::VectorXd s, base, w;
    std::vector<double> e;   // reference energies
    std::vector<int> free;   // indices of the fitted coefficients
    std::vector<double> c0;  // fixed coefficients in place, zeros elsewhere
    Eigen::VectorXd scale;   // column scale of each free coefficient
    Eigen::VectorXd prior;   // scaled free coefficients that cancel the fixed part
    Eigen::VectorXd rhs;     // e - base - s * (fixed part + prior part)
};

// How well the prior cancels the fixed rows on fresh random geometries
// (kcal/mol, switched).
struct PriorQuality {
    int geometries = 0;
    double fixed_rms = 0.0; // the fixed rows alone
    double left_rms = 0.0;  // fixed rows plus prior
    double left_max = 0.0;
};

// The design of one fit; e_min is the lowest reference energy, which sets
// the energy weights.
Design make_design(const FitKind& kind, const std::vector<Geometry>& data,
                   const std::vector<int>& train, double e_min, PriorQuality& quality);

// The energy of geometry j with the full table c, by the library's formula.
double predict(const Design& d, const std::vector<double>& c, int j);

struct Rejected {
    double lambda;
    int band;
    BandStats valid;
};

struct FitResult {
    std::vector<double> grid, cv_rmse; // weighted cross-validation RMSE per lambda
    std::size_t best = 0;              // index of the cross-validation optimum
    std::vector<Rejected> rejected;    // lambdas from the optimum up that validation refused
    bool accepted = false;             // some lambda passed validation
    double lambda_cv = 0.0;
    double lambda = 0.0;
    std::vector<double> split_coeffs; // fitted on the training geometries
    std::vector<double> coeffs;       // refit on all geometries
    BandStats train, valid, base_train, base_valid, all, base_all;
};

FitResult fit_table(const Design& d, const std::vector<int>& train, const std::vector<int>& valid,
                    const std::vector<int>& all);

} // namespace fit
