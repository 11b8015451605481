/*
 * Builds the per-geometry design of one coefficient table, then fits its free coefficients by
 * weighted ridge regression. make_design must run before fit_table: column_scale fills d.scale
 * before cancelling_prior reads it, and rhs subtracts the prior found there. fit_table makes a
 * Ridge (one SVD) per row set, picks lambda by cross-validation, raises it until validation
 * accepts, and refits on all rows; each Ridge holds a reference to the Design, which must outlive
 * it.
 */
#include "regression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <kestrane/kit.h>
#include <kestrane/sapt-s.h>
#include <kestrane/x2b.h>

#include "sampling.h"
#include "models/x2b-energy.h"

namespace fit {

using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

constexpr double kDelta = 5.0;        // kcal/mol, width of the low-energy weight
constexpr double kPriorRidge = 1e-12; // small ridge of the cancelling prior
// The fixed seed makes the prior, and so every fit built on it, repeat from run to run.
constexpr std::uint64_t kPriorSeed = 1;

// Root mean square of each free switched monomial over the rows.
VectorXd column_scale(const Design& d, const std::vector<int>& rows)
{
    const int p = static_cast<int>(d.free.size());
    VectorXd scale(p);
    for (int q = 0; q < p; ++q) {
        double ss = 0.0;
        for (int j : rows) {
            const double a = d.s(j) * d.mono(j, d.free[q]);
            ss += a * a;
        }
        const double rms = std::sqrt(ss / static_cast<double>(rows.size()));
        scale(q) = rms > 0.0 ? rms : 1.0;
    }
    return scale;
}

// The free coefficients (scaled) whose polynomial cancels the fixed part
// s * sum_fixed c_k mono_k best over random geometries of the sampled domain
// (least squares with a small ridge, by QR).
VectorXd cancelling_prior(const Design& d, int count, std::uint64_t seed, PriorQuality& quality)
{
    const FitKind& kind = *d.kind;
    const int p = static_cast<int>(d.free.size());
    // Scaling each sampled row by 1/sqrt(count) turns the squared residual into a mean over the
    // geometries, so the ridge rows below weigh the same whatever count is.
    const double row_weight = 1.0 / std::sqrt(static_cast<double>(count));
    MatrixXd a(count + p, p);
    VectorXd b(count + p);
    Random rng(seed);
    std::vector<double> v(x2b::num_vars), mono(kind.n);
    double x[18];
    for (int k = 0; k < count; ++k) {
        random_pair(rng, rng.uniform(1.6, 8.0), x);
        double s = 0.0;
        kind.vars(x, v.data(), s);
        kind.eval(v.data(), mono.data());
        for (int q = 0; q < p; ++q) {
            // The unknown is the scaled coefficient z_q = c_q * scale(q), hence the division;
            // Ridge::solve and make_design divide by the scale again to get c.
            a(k, q) = row_weight * s * mono[d.free[q]] / d.scale(q);
        }
        double fixed = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.index] * mono[f.index];
        }
        b(k) = -row_weight * s * fixed;
    }
    // Appending sqrt(kPriorRidge) times the identity with zero targets adds kPriorRidge * |z|^2 to
    // the objective, keeping the QR solve determined when columns are nearly dependent.
    a.bottomRows(p) = std::sqrt(kPriorRidge) * MatrixXd::Identity(p, p);
    b.tail(p).setZero();
    const VectorXd z = a.householderQr().solve(b);

    double ss_fixed = 0.0, ss_left = 0.0, worst = 0.0;
    // The check continues the same generator, so these 1000 geometries differ from the fitting
    // ones; left is what remains of the switched fixed part once the prior is added.
    const int fresh = 1000;
    for (int k = 0; k < fresh; ++k) {
        random_pair(rng, rng.uniform(1.6, 8.0), x);
        double s = 0.0;
        kind.vars(x, v.data(), s);
        kind.eval(v.data(), mono.data());
        double fixed = 0.0, prior = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.index] * mono[f.index];
        }
        for (int q = 0; q < p; ++q) {
            prior += z(q) / d.scale(q) * mono[d.free[q]];
        }
        ss_fixed += s * fixed * s * fixed;
        const double left = s * (fixed + prior);
        ss_left += left * left;
        worst = std::max(worst, std::fabs(left));
    }
    quality.geometries = fresh;
    quality.fixed_rms = std::sqrt(ss_fixed / fresh);
    quality.left_rms = std::sqrt(ss_left / fresh);
    quality.left_max = worst;
    return z;
}

// The ridge solutions on the given rows for many lambdas, from one SVD.
class Ridge {
public:
    // Weights each row by sqrt(w_j / sum w) and decomposes the scaled design once; the minimiser
    // of |Az - b|^2 + lambda |z|^2 is V diag(sigma / (sigma^2 + lambda)) U^T b, so each lambda
    // then costs p divisions and one matrix-vector product.
    Ridge(const Design& d, const std::vector<int>& rows) : d_(d)
    {
        const int m = static_cast<int>(rows.size());
        const int p = static_cast<int>(d.free.size());
        double wsum = 0.0;
        for (int j : rows) {
            wsum += d.w(j);
        }
        MatrixXd a(m, p);
        VectorXd b(m);
        for (int r = 0; r < m; ++r) {
            const int j = rows[r];
            const double sw = std::sqrt(d.w(j) / wsum);
            for (int q = 0; q < p; ++q) {
                a(r, q) = sw * d.s(j) * d.mono(j, d.free[q]) / d.scale(q);
            }
            // rhs already has the prior's polynomial removed, so the solution here is the
            // deviation from the prior and lambda pulls it towards zero.
            b(r) = sw * d.rhs(j);
        }
        Eigen::BDCSVD<MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
        sigma_ = svd.singularValues();
        v_ = svd.matrixV();
        utb_ = svd.matrixU().transpose() * b;
    }

    // Full coefficient table (fixed entries in place) for lambda.
    std::vector<double> solve(double lambda) const
    {
        VectorXd f(sigma_.size());
        for (int k = 0; k < sigma_.size(); ++k) {
            // Example: with sigma = 1 and lambda = 1 the component is half the plain least-squares
            // value utb; components with sigma far below sqrt(lambda) nearly vanish.
            f(k) = sigma_(k) / (sigma_(k) * sigma_(k) + lambda) * utb_(k);
        }
        const VectorXd z = d_.prior + v_ * f;
        std::vector<double> c = d_.c0;
        for (std::size_t q = 0; q < d_.free.size(); ++q) {
            c[d_.free[q]] = z(static_cast<int>(q)) / d_.scale(static_cast<int>(q));
        }
        return c;
    }

private:
    const Design& d_;
    VectorXd sigma_;
    MatrixXd v_;
    VectorXd utb_;
};

std::vector<double> predictions(const Design& d, const std::vector<double>& c,
                                const std::vector<int>& rows)
{
    std::vector<double> pred;
    for (int j : rows) {
        pred.push_back(predict(d, c, j));
    }
    return pred;
}

std::vector<double> baseline(const Design& d, const std::vector<int>& rows)
{
    std::vector<double> pred;
    for (int j : rows) {
        pred.push_back(d.base(j));
    }
    return pred;
}

std::vector<double> lambda_grid()
{
    std::vector<double> grid;
    // 73 values 10^(k/4), four per decade from 1e-16 up to 100; index 64 is lambda = 1.
    for (int k = -64; k <= 8; ++k) {
        grid.push_back(std::pow(10.0, k / 4.0));
    }
    return grid;
}

} // namespace

Design make_design(const FitKind& kind, const std::vector<Geometry>& data,
                   const std::vector<int>& train, double e_min, PriorQuality& quality)
{
    Design d;
    d.kind = &kind;
    const int m = static_cast<int>(data.size());
    d.mono.resize(m, kind.n);
    d.s.resize(m);
    d.base.resize(m);
    d.e.resize(m);
    d.w.resize(m);
    std::vector<double> v(x2b::num_vars), mono(kind.n);
    for (int j = 0; j < m; ++j) {
        double s = 0.0;
        kind.vars(data[j].x, v.data(), s);
        kind.eval(v.data(), mono.data());
        for (int i = 0; i < kind.n; ++i) {
            d.mono(j, i) = mono[i];
        }
        d.s(j) = s;
        d.base(j) = x2b::sapt_s(data[j].x);
        d.e[j] = data[j].e;
        // Example: at E = e_min the factor q is 1, at 5 kcal/mol above it 0.5 (q^2 = 0.25), at 45
        // above it 0.1 (q^2 = 0.01).
        const double q = kDelta / (data[j].e - e_min + kDelta);
        // Beyond m_r2i_long on the shortest distance the fade is 1, inside it s, so w = q^2 * s^4;
        // s = 0.5 at E = e_min gives w = 0.0625.
        const double fade = kit::distance_short_t<double>(data[j].x) > x2b::m_r2i_long ? 1.0 : s;
        const double f2 = fade * fade;
        d.w(j) = q * q * f2 * f2;
    }
    d.c0 = fixed_rows(kind);
    std::vector<bool> is_fixed(kind.n, false);
    for (const auto& f : kind.fixed) {
        is_fixed[f.index] = true;
    }
    for (int i = 0; i < kind.n; ++i) {
        if (!is_fixed[i]) {
            d.free.push_back(i);
        }
    }
    const int p = static_cast<int>(d.free.size());
    d.scale = column_scale(d, train);
    // At least 4000 sampled rows and never fewer than three per free coefficient; this call needs
    // d.free, d.c0 and d.scale already set.
    d.prior = cancelling_prior(d, std::max(4000, 3 * p), kPriorSeed, quality);
    d.rhs.resize(m);
    for (int j = 0; j < m; ++j) {
        double fixed = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.index] * d.mono(j, f.index);
        }
        for (int q = 0; q < p; ++q) {
            fixed += d.prior(q) / d.scale(q) * d.mono(j, d.free[q]);
        }
        // Subtracting the prior's polynomial here and adding d.prior back in Ridge::solve makes
        // the regression solve only for the deviation from the prior.
        d.rhs(j) = d.e[j] - d.base(j) - d.s(j) * fixed;
    }
    return d;
}

double predict(const Design& d, const std::vector<double>& c, int j)
{
    double sum = 0.0;
    // Row j of d.mono is contiguous because the matrix is row-major, so its address serves as the
    // monomial array of geometry j.
    kestrane::internal::add_terms(sum, c.data(), &d.mono(j, 0), d.kind->n);
    return kestrane::internal::switched_plus_baseline(d.s(j), sum, d.base(j));
}

FitResult fit_table(const Design& d, const std::vector<int>& train, const std::vector<int>& valid,
                    const std::vector<int>& all)
{
    FitResult res;
    res.grid = lambda_grid();
    const std::vector<double>& grid = res.grid;

    // Cross-validation on the training geometries, folds by position.
    std::vector<double> cv(grid.size(), 0.0);
    for (int f = 0; f < kFolds; ++f) {
        std::vector<int> fit_rows, held;
        // Training row r goes to fold r % kFolds by its position in train, so each training
        // geometry is held out exactly once over the folds.
        for (std::size_t r = 0; r < train.size(); ++r) {
            (static_cast<int>(r % kFolds) == f ? held : fit_rows).push_back(train[r]);
        }
        const Ridge ridge(d, fit_rows);
        for (std::size_t g = 0; g < grid.size(); ++g) {
            const std::vector<double> c = ridge.solve(grid[g]);
            for (int j : held) {
                const double err = predict(d, c, j) - d.e[j];
                // cv sums the weighted squared errors of held-out rows; divided by the training
                // weight sum below it becomes a weighted mean square.
                cv[g] += d.w(j) * err * err;
            }
        }
    }
    double wsum = 0.0;
    for (int j : train) {
        wsum += d.w(j);
    }
    for (std::size_t g = 0; g < grid.size(); ++g) {
        // Strict less-than keeps the smallest lambda among equal cross-validation errors.
        if (cv[g] < cv[res.best]) {
            res.best = g;
        }
        res.cv_rmse.push_back(std::sqrt(cv[g] / wsum));
    }
    res.lambda_cv = grid[res.best];

    // Raise lambda from the CV optimum until validation accepts the fit.
    const Ridge ridge(d, train);
    res.base_train = band_stats(train, d.e, baseline(d, train));
    res.base_valid = band_stats(valid, d.e, baseline(d, valid));
    std::size_t g = res.best;
    // Lambda only grows from the cross-validation optimum; each refused value is kept with the
    // band that worse_band reported.
    for (; g < grid.size(); ++g) {
        res.split_coeffs = ridge.solve(grid[g]);
        res.valid = band_stats(valid, d.e, predictions(d, res.split_coeffs, valid));
        const int b = worse_band(res.valid, res.base_valid);
        if (b < 0) {
            break;
        }
        res.rejected.push_back({grid[g], b, res.valid});
    }
    // No lambda up to 100 passed: the result returns with accepted false, split_coeffs and valid
    // from the last grid value, and no refit on all geometries.
    if (g == grid.size()) {
        return res;
    }
    res.accepted = true;
    res.lambda = grid[g];
    res.train = band_stats(train, d.e, predictions(d, res.split_coeffs, train));

    const Ridge ridge_all(d, all);
    res.coeffs = ridge_all.solve(res.lambda);
    res.all = band_stats(all, d.e, predictions(d, res.coeffs, all));
    res.base_all = band_stats(all, d.e, baseline(d, all));
    return res;
}

} // namespace fit
