// Fits the coefficient tables of the two two-body fits to reference
// interaction energies and writes them as a C++ header.
//
//   fit-x2b DATA.tsv [--out HEADER] [--check] [--scan N]
//
// The model is E = s * sum_i c_i * mono_i + B: the 15 variables, the switching
// factor s, the monomials and the baseline B all come from the library's own
// double functions, so the fitted model is exactly the evaluated one. The
// coefficients fixed by the model's definition are kept bit for bit and their
// contribution moves to the right-hand side; the others are fitted by weighted
// ridge regression on column-scaled monomials:
//
//   minimise  sum_j w_j r_j^2 / sum_j w_j  +  lambda * sum_i (d_i (c_i - p_i))^2
//   w_j = (delta / (E_j - E_min + delta))^2 * s_j^4,  delta = 5 kcal/mol.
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
// - s^4 fades out the geometries where the switch hands the energy over to
//   the baseline: near s = 0 the correction s*P can only follow E - B with a
//   polynomial of size (E - B)/s, which would bend it everywhere else.
//
// With ~200 geometries against up to 2260 free coefficients the problem is
// underdetermined; the ridge term makes it well posed. It is solved through
// the SVD of the scaled, weighted design matrix (one SVD gives every lambda).
// lambda comes from 5-fold cross-validation on the training geometries; the
// geometries whose id is a multiple of 5 are held out for validation (an id
// keeps its side as the data file grows). If a fit is less accurate than the
// baseline alone in some energy band of the validation geometries (RMSE or
// largest error), lambda is raised until it is not. The written tables are
// refit on all geometries with the chosen lambda.
//
// --check refits and checks that the library's tables (the committed ones) give
// the energies of the fresh tables: the coefficients of this underdetermined
// problem move with the processor and the math library, the energies do not.
// --scan looks for holes: the lowest two-body energy over N random geometries
// of the sampled domain.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include <kestrane/poly-2b.h>
#include <kestrane/sapt-s.h>
#include <kestrane/x2b.h>

#include "x2b-energy.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double kDelta = 5.0;       // kcal/mol, width of the low-energy weight
constexpr int kFolds = 5;            // cross-validation folds
constexpr int kValidationEvery = 5;  // ids that are multiples of 5 validate
constexpr double kHoleFloor = -3.0;  // kcal/mol; the true minimum is near -1.5
constexpr long kCheckCount = 10000;  // random geometries of the refit check
constexpr double kCheckTolerance = 1e-6; // kcal/mol: refits elsewhere moved energies <= 2.4e-10; fit errors >= 1e-2
constexpr double kPriorRidge = 1e-12; // small ridge of the cancelling prior
constexpr std::uint64_t kPriorSeed = 1;
constexpr std::uint64_t kScanSeed = 20260412;
constexpr std::uint64_t kCheckSeed = 7;

struct Geometry {
    long id = 0;
    std::string kind;
    double x[18] = {};
    double e = 0.0; // reference interaction energy, kcal/mol
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fit-x2b: %s\n", what.c_str());
    std::exit(2);
}

std::vector<Geometry> read_data(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        fail("cannot read " + path);
    }
    std::string line;
    std::getline(in, line); // header
    std::vector<Geometry> data;
    int lineno = 1;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) {
            cols.push_back(col);
        }
        if (cols.size() != 21) {
            fail(path + ":" + std::to_string(lineno) + ": expected 21 columns");
        }
        Geometry g;
        char* end = nullptr;
        g.id = std::strtol(cols[0].c_str(), &end, 10);
        g.kind = cols[1];
        for (int k = 0; k < 19; ++k) {
            const char* s = cols[2 + k].c_str();
            const double value = std::strtod(s, &end);
            if (end == s || !std::isfinite(value)) {
                fail(path + ":" + std::to_string(lineno) + ": bad number");
            }
            (k < 18 ? g.x[k] : g.e) = value;
        }
        data.push_back(g);
    }
    std::stable_sort(data.begin(), data.end(),
                     [](const Geometry& a, const Geometry& b) { return a.id < b.id; });
    for (std::size_t j = 1; j < data.size(); ++j) {
        if (data[j].id == data[j - 1].id) {
            fail(path + ": duplicate id " + std::to_string(data[j].id));
        }
    }
    if (data.size() < 2 * kFolds * kValidationEvery) {
        fail(path + ": too few geometries");
    }
    return data;
}

double from_bits(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// --- random geometries of the sampled domain --------------------------------

// Deterministic uniform and normal numbers from a fully specified engine.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    double normal()
    {
        const double u1 = 1.0 - uniform(); // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937_64 engine_;
};

// A uniformly distributed unit vector of n components: a normalised
// Gaussian draw.
void random_unit(Random& rng, double* v, int n)
{
    double norm = 0.0;
    do {
        norm = 0.0;
        for (int i = 0; i < n; ++i) {
            v[i] = rng.normal();
            norm += v[i] * v[i];
        }
    } while (norm < 1e-12);
    norm = std::sqrt(norm);
    for (int i = 0; i < n; ++i) {
        v[i] /= norm;
    }
}

// Uniform random rotation from a normalised Gaussian quaternion.
void random_rotation(Random& rng, double r[3][3])
{
    double q[4];
    random_unit(rng, q, 4);
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    r[0][0] = 1 - 2 * (y * y + z * z);
    r[0][1] = 2 * (x * y - w * z);
    r[0][2] = 2 * (x * z + w * y);
    r[1][0] = 2 * (x * y + w * z);
    r[1][1] = 1 - 2 * (x * x + z * z);
    r[1][2] = 2 * (y * z - w * x);
    r[2][0] = 2 * (x * z - w * y);
    r[2][1] = 2 * (y * z + w * x);
    r[2][2] = 1 - 2 * (x * x + y * y);
}

// A molecule of the sampled domain, carbon at the origin: bonds 1.07-1.26 A,
// bend 150-180 degrees, random orientation.
void random_molecule(Random& rng, double* x)
{
    const double r1 = rng.uniform(1.07, 1.26);
    const double r2 = rng.uniform(1.07, 1.26);
    const double bend = rng.uniform(150.0, 180.0) * 3.141592653589793 / 180.0;
    const double local[3][3] = {
        {0.0, 0.0, 0.0}, {r1, 0.0, 0.0}, {r2 * std::cos(bend), r2 * std::sin(bend), 0.0}};
    double rot[3][3];
    random_rotation(rng, rot);
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < 3; ++k) {
            x[3 * a + k] = rot[k][0] * local[a][0] + rot[k][1] * local[a][1] + rot[k][2] * local[a][2];
        }
    }
}

// Molecule B moved from A's carbon along a random direction until the
// shortest intermolecular distance is r: per atom pair the larger root t of
// |d + t u| = r; beyond the largest of them every pair is at least r apart.
void random_pair(Random& rng, double r, double* x)
{
    random_molecule(rng, x);
    random_molecule(rng, x + 9);
    double u[3];
    random_unit(rng, u, 3);
    double t = -std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        for (int b = 3; b < 6; ++b) {
            double d[3], du = 0.0, dd = 0.0;
            for (int k = 0; k < 3; ++k) {
                d[k] = x[3 * b + k] - x[3 * a + k];
                du += d[k] * u[k];
                dd += d[k] * d[k];
            }
            const double disc = du * du - dd + r * r;
            if (disc >= 0.0) {
                t = std::max(t, -du + std::sqrt(disc));
            }
        }
    }
    for (int b = 3; b < 6; ++b) {
        for (int k = 0; k < 3; ++k) {
            x[3 * b + k] += t * u[k];
        }
    }
}

// One of the two fits: its evaluators, its energy for any table and with the
// library's own table, and the coefficients that its definition fixes
// (index, 64-bit pattern).
struct FitKind {
    const char* name;
    int n;
    void (*vars)(const double*, double*, double&);
    void (*eval)(double*, double*);
    double (*energy)(const double* xyz, const double* poly);
    double (*library)(const double* xyz);
    std::vector<std::pair<int, std::uint64_t>> fixed;
};

const FitKind kFourth{
    "fourth", 596, x2b::cart_to_vars_fourth, x2b::eval_fourth,
    x2b::detail::energy<596, double, x2b::cart_to_vars_fourth_t<double>, x2b::eval_fourth_t<double>>,
    x2b::value_fourth,
    {{0, 0xc015c91af4ef239aULL},
     {1, 0x405cdf2da863a58aULL},
     {2, 0xc059a1a8daa10ea8ULL},
     {3, 0xc0600a5cf2e02abeULL},
     {4, 0xc067e6a8b1119c18ULL},
     {5, 0x404c13291bc54feeULL},
     {595, 0x403be01717d5e85bULL}}};

const FitKind kFifth{
    "fifth", 2269, x2b::cart_to_vars_fifth, x2b::eval_fifth,
    x2b::detail::energy<2269, double, x2b::cart_to_vars_fifth_t<double>, x2b::eval_fifth_t<double>>,
    x2b::value_fifth,
    {{0, 0xc02aac234b4e1388ULL},
     {1, 0x4020a930f23dbfa8ULL},
     {2, 0x402a1479ad5fb3dcULL},
     {3, 0xc055098133d46ecaULL},
     {4, 0xc0487d0b7e3ff232ULL},
     {5, 0xc01b697983068f02ULL},
     {596, 0x403365af357a1b23ULL},
     {2267, 0xc01c82d3f3d77d46ULL},
     {2268, 0x0000000000000000ULL}}};

// Monomials, switching factor and baseline of every geometry for one fit.
struct Design {
    const FitKind* kind;
    MatrixXd mono; // geometry x monomial
    VectorXd s, base, e, w;
    std::vector<int> free;  // indices of the fitted coefficients
    std::vector<double> c0; // fixed coefficients in place, zeros elsewhere
    VectorXd scale;         // column scale of each free coefficient
    VectorXd prior;         // scaled free coefficients that cancel the fixed part
    VectorXd rhs;           // e - base - s * (fixed part + prior part)
};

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
// (least squares with a small ridge, by QR). The fixed rows alone are a
// polynomial of hundreds of kcal/mol there; regularising the data fit towards
// this prior rather than towards zero makes strong regularisation tend to the
// baseline, and keeps the polynomial small where there are no data.
VectorXd cancelling_prior(const Design& d, int count, std::uint64_t seed)
{
    const FitKind& kind = *d.kind;
    const int p = static_cast<int>(d.free.size());
    const double row_weight = 1.0 / std::sqrt(static_cast<double>(count));
    MatrixXd a(count + p, p);
    VectorXd b(count + p);
    Random rng(seed);
    std::vector<double> v(15), mono(kind.n);
    double x[18];
    for (int k = 0; k < count; ++k) {
        random_pair(rng, rng.uniform(1.6, 8.0), x);
        double s = 0.0;
        kind.vars(x, v.data(), s);
        kind.eval(v.data(), mono.data());
        for (int q = 0; q < p; ++q) {
            a(k, q) = row_weight * s * mono[d.free[q]] / d.scale(q);
        }
        double fixed = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.first] * mono[f.first];
        }
        b(k) = -row_weight * s * fixed;
    }
    a.bottomRows(p) = std::sqrt(kPriorRidge) * MatrixXd::Identity(p, p);
    b.tail(p).setZero();
    const VectorXd z = a.householderQr().solve(b);

    // How well the prior cancels the fixed rows on fresh geometries.
    double ss_fixed = 0.0, ss_left = 0.0, worst = 0.0;
    const int fresh = 1000;
    for (int k = 0; k < fresh; ++k) {
        random_pair(rng, rng.uniform(1.6, 8.0), x);
        double s = 0.0;
        kind.vars(x, v.data(), s);
        kind.eval(v.data(), mono.data());
        double fixed = 0.0, prior = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.first] * mono[f.first];
        }
        for (int q = 0; q < p; ++q) {
            prior += z(q) / d.scale(q) * mono[d.free[q]];
        }
        ss_fixed += s * fixed * s * fixed;
        const double left = s * (fixed + prior);
        ss_left += left * left;
        worst = std::max(worst, std::fabs(left));
    }
    std::printf("%s-degree fit: the fixed rows are %.1f kcal/mol RMS over the domain; with "
                "the prior, %.3f (largest %.3f) on %d fresh geometries\n",
                kind.name, std::sqrt(ss_fixed / fresh), std::sqrt(ss_left / fresh), worst, fresh);
    return z;
}

Design make_design(const FitKind& kind, const std::vector<Geometry>& data, double e_min,
                   const std::vector<int>& train)
{
    Design d;
    d.kind = &kind;
    const int m = static_cast<int>(data.size());
    d.mono.resize(m, kind.n);
    d.s.resize(m);
    d.base.resize(m);
    d.e.resize(m);
    d.w.resize(m);
    std::vector<double> v(15), mono(kind.n);
    for (int j = 0; j < m; ++j) {
        double s = 0.0;
        kind.vars(data[j].x, v.data(), s);
        kind.eval(v.data(), mono.data());
        for (int i = 0; i < kind.n; ++i) {
            d.mono(j, i) = mono[i];
        }
        d.s(j) = s;
        d.base(j) = x2b::sapt_s(data[j].x);
        d.e(j) = data[j].e;
        const double q = kDelta / (data[j].e - e_min + kDelta);
        const double s2 = s * s;
        d.w(j) = q * q * s2 * s2;
    }
    d.c0.assign(kind.n, 0.0);
    std::vector<bool> is_fixed(kind.n, false);
    for (const auto& f : kind.fixed) {
        d.c0[f.first] = from_bits(f.second);
        is_fixed[f.first] = true;
    }
    for (int i = 0; i < kind.n; ++i) {
        if (!is_fixed[i]) {
            d.free.push_back(i);
        }
    }
    const int p = static_cast<int>(d.free.size());
    d.scale = column_scale(d, train);
    d.prior = cancelling_prior(d, std::max(4000, 3 * p), kPriorSeed);
    d.rhs.resize(m);
    for (int j = 0; j < m; ++j) {
        double fixed = 0.0;
        for (const auto& f : kind.fixed) {
            fixed += d.c0[f.first] * d.mono(j, f.first);
        }
        for (int q = 0; q < p; ++q) {
            fixed += d.prior(q) / d.scale(q) * d.mono(j, d.free[q]);
        }
        d.rhs(j) = d.e(j) - d.base(j) - d.s(j) * fixed;
    }
    return d;
}

// The ridge solutions on the given rows for many lambdas, from one SVD.
class Ridge {
public:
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
            f(k) = sigma_(k) / (sigma_(k) * sigma_(k) + lambda) * utb_(k);
        }
        const VectorXd z = d_.prior + v_ * f;
        std::vector<double> c = d_.c0;
        for (std::size_t q = 0; q < d_.free.size(); ++q) {
            c[d_.free[q]] = z(static_cast<int>(q)) / d_.scale(static_cast<int>(q));
        }
        return c;
    }

    double sigma_max() const { return sigma_.size() > 0 ? sigma_(0) : 0.0; }

private:
    const Design& d_;
    VectorXd sigma_;
    MatrixXd v_;
    VectorXd utb_;
};

double predict(const Design& d, const std::vector<double>& c, int j)
{
    const int n = d.kind->n;
    std::vector<double> mono(n);
    for (int i = 0; i < n; ++i) {
        mono[i] = d.mono(j, i);
    }
    double sum = 0.0;
    x2b::detail::add_terms(sum, c.data(), mono.data(), n);
    return x2b::detail::switched_plus_baseline(d.s(j), sum, d.base(j));
}

// Energy bands of the report and the acceptance test (kcal/mol).
constexpr int kBands = 4;
const char* const kBandName[kBands] = {"E < 0", "0 <= E < 5", "5 <= E < 20", "E >= 20"};

int band_of(double e)
{
    return e < 0.0 ? 0 : e < 5.0 ? 1 : e < 20.0 ? 2 : 3;
}

struct BandStats {
    int n[kBands] = {};
    double rmse[kBands] = {};
    double max_abs[kBands] = {};
};

BandStats band_stats(const std::vector<int>& rows, const VectorXd& ref,
                     const std::vector<double>& pred)
{
    BandStats st;
    double ss[kBands] = {};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int j = rows[r];
        const int b = band_of(ref(j));
        const double err = pred[r] - ref(j);
        ++st.n[b];
        ss[b] += err * err;
        st.max_abs[b] = std::max(st.max_abs[b], std::fabs(err));
    }
    for (int b = 0; b < kBands; ++b) {
        st.rmse[b] = st.n[b] > 0 ? std::sqrt(ss[b] / st.n[b]) : 0.0;
    }
    return st;
}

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

// The first populated band where the fit is less accurate than the baseline
// (RMSE or largest error), or -1.
int worse_band(const BandStats& fit, const BandStats& base)
{
    for (int b = 0; b < kBands; ++b) {
        if (fit.n[b] > 0 && (fit.rmse[b] > base.rmse[b] || fit.max_abs[b] > base.max_abs[b])) {
            return b;
        }
    }
    return -1;
}

std::vector<double> lambda_grid()
{
    std::vector<double> grid;
    for (int k = -64; k <= 8; ++k) {
        grid.push_back(std::pow(10.0, k / 4.0));
    }
    return grid;
}

struct FitResult {
    double lambda_cv = 0.0;
    double lambda = 0.0;
    std::vector<double> split_coeffs; // fitted on the training geometries
    std::vector<double> coeffs;       // refit on all geometries
    BandStats train, valid, base_train, base_valid, all, base_all;
};

FitResult fit(Design& d, const std::vector<int>& train, const std::vector<int>& valid,
              const std::vector<int>& all)
{
    FitResult res;
    const std::vector<double> grid = lambda_grid();

    // Cross-validation on the training geometries, folds by position.
    std::vector<double> cv(grid.size(), 0.0);
    double wsum = 0.0;
    for (int f = 0; f < kFolds; ++f) {
        std::vector<int> fit_rows, held;
        for (std::size_t r = 0; r < train.size(); ++r) {
            (static_cast<int>(r % kFolds) == f ? held : fit_rows).push_back(train[r]);
        }
        const Ridge ridge(d, fit_rows);
        for (std::size_t g = 0; g < grid.size(); ++g) {
            const std::vector<double> c = ridge.solve(grid[g]);
            for (int j : held) {
                const double err = predict(d, c, j) - d.e(j);
                cv[g] += d.w(j) * err * err;
            }
        }
    }
    for (int j : train) {
        wsum += d.w(j);
    }
    std::size_t best = 0;
    for (std::size_t g = 0; g < grid.size(); ++g) {
        if (cv[g] < cv[best]) {
            best = g;
        }
    }
    res.lambda_cv = grid[best];
    std::printf("%s-degree fit: weighted CV RMSE by lambda (kcal/mol)\n", d.kind->name);
    for (std::size_t g = 0; g < grid.size(); g += 4) {
        std::printf("  lambda %-8.0e %10.4f%s\n", grid[g], std::sqrt(cv[g] / wsum),
                    g == best ? "  <- best" : "");
    }
    if (best % 4 != 0) {
        std::printf("  lambda %-8.2e %10.4f  <- best\n", grid[best], std::sqrt(cv[best] / wsum));
    }

    // Raise lambda from the CV optimum until validation accepts the fit.
    const Ridge ridge(d, train);
    res.base_train = band_stats(train, d.e, baseline(d, train));
    res.base_valid = band_stats(valid, d.e, baseline(d, valid));
    std::size_t g = best;
    for (; g < grid.size(); ++g) {
        res.split_coeffs = ridge.solve(grid[g]);
        res.valid = band_stats(valid, d.e, predictions(d, res.split_coeffs, valid));
        const int b = worse_band(res.valid, res.base_valid);
        if (b < 0) {
            break;
        }
        std::printf("  lambda %-8.2e worse than the baseline on validation, %s: RMSE %.3f "
                    "(%.3f), largest %.3f (%.3f)\n",
                    grid[g], kBandName[b], res.valid.rmse[b], res.base_valid.rmse[b],
                    res.valid.max_abs[b], res.base_valid.max_abs[b]);
    }
    if (g == grid.size()) {
        fail(std::string(d.kind->name) +
             "-degree fit: no lambda makes it as accurate as the baseline on validation");
    }
    res.lambda = grid[g];
    res.train = band_stats(train, d.e, predictions(d, res.split_coeffs, train));

    const Ridge ridge_all(d, all);
    res.coeffs = ridge_all.solve(res.lambda);
    res.all = band_stats(all, d.e, predictions(d, res.coeffs, all));
    res.base_all = band_stats(all, d.e, baseline(d, all));
    return res;
}

void print_bands(const char* set, const BandStats& base, const BandStats& f4,
                 const BandStats& f5)
{
    for (int b = 0; b < kBands; ++b) {
        std::printf("  %-12s %-6s %4d   %8.3f %8.3f   %8.3f %8.3f   %8.3f %8.3f\n",
                    kBandName[b], set, base.n[b], base.rmse[b], base.max_abs[b], f4.rmse[b],
                    f4.max_abs[b], f5.rmse[b], f5.max_abs[b]);
    }
}

struct ScanResult {
    double e_min = std::numeric_limits<double>::infinity();
    double x[18] = {};
    double r_short = 0.0;
    double base_min = std::numeric_limits<double>::infinity(); // baseline alone
};

// The lowest two-body energy of the fit with coefficients c over `count`
// random geometries of the sampled domain, evaluated as the library does.
ScanResult scan(const FitKind& kind, const std::vector<double>& c, long count,
                std::uint64_t seed)
{
    Random rng(seed);
    ScanResult res;
    double x[18];
    for (long k = 0; k < count; ++k) {
        const double r = rng.uniform(1.6, 8.0);
        random_pair(rng, r, x);
        const double base = x2b::sapt_s(x);
        const double e = kind.energy(x, c.data());
        res.base_min = std::min(res.base_min, base);
        if (!(e >= res.e_min)) {
            res.e_min = e;
            std::copy(x, x + 18, res.x);
            res.r_short = r;
        }
    }
    return res;
}

// --- the header ------------------------------------------------------------

std::string format17(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    std::string s = buf;
    if (s.find_first_of(".en") == std::string::npos) {
        s += ".0";
    }
    return s;
}

void write_table(std::FILE* out, const char* name, const std::vector<double>& c)
{
    std::fprintf(out, "constexpr double %s[%zu] = {\n", name, c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        std::fprintf(out, "%s%s,%s", i % 4 == 0 ? "    " : "", format17(c[i]).c_str(),
                     i % 4 == 3 || i + 1 == c.size() ? "\n" : " ");
    }
    std::fprintf(out, "};\n");
}

void write_header(const std::string& path, const std::vector<double>& c4, double lambda4,
                  const std::vector<double>& c5, double lambda5, std::size_t geometries)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        fail("cannot write " + path);
    }
    std::fprintf(out,
                 "// Coefficient tables of the fourth- and fifth-degree two-body fits (kcal/mol):\n"
                 "// entry i multiplies two-body monomial i.\n"
                 "//\n"
                 "// Written by tools/fit-x2b.cpp from data/co2-dimer-mp2-cbs.tsv; do not edit by\n"
                 "// hand. After the data change, rebuild them with the build target 'fit'.\n"
                 "// Fit: %zu geometries, weights (5 / (E - E_min + 5))^2 * s^4, ridge towards\n"
                 "// the cancelling prior, lambda %.2g (fourth) and %.2g (fifth).\n"
                 "#pragma once\n\nnamespace x2b {\n\n",
                 geometries, lambda4, lambda5);
    write_table(out, "poly_fourth", c4);
    std::fprintf(out, "\n");
    write_table(out, "poly_fifth", c5);
    std::fprintf(out, "\n} // namespace x2b\n");
    if (std::fclose(out) != 0) {
        fail("cannot write " + path);
    }
}

// The largest difference between the library's two-body energy (its
// committed table) and the energy with the table c, over the reference
// geometries and `count` random geometries of the sampled domain.
struct CheckResult {
    double worst = 0.0;
    double library = 0.0, fresh = 0.0; // the two energies where it is largest
    std::string where;
};

CheckResult check(const FitKind& kind, const std::vector<double>& c,
                  const std::vector<Geometry>& data, long count, std::uint64_t seed)
{
    CheckResult res;
    const auto visit = [&](const double* x, const std::string& where) {
        const double library = kind.library(x);
        const double fresh = kind.energy(x, c.data());
        const double diff = std::fabs(library - fresh);
        if (!(diff <= res.worst) && !std::isnan(res.worst)) { // a NaN sticks
            res.worst = diff;
            res.library = library;
            res.fresh = fresh;
            res.where = where;
        }
    };
    for (const Geometry& g : data) {
        visit(g.x, "reference id " + std::to_string(g.id));
    }
    Random rng(seed);
    double x[18];
    for (long k = 0; k < count; ++k) {
        const double r = rng.uniform(1.6, 8.5);
        random_pair(rng, r, x);
        char where[64];
        std::snprintf(where, sizeof where, "random geometry %ld, shortest distance %.3f A", k, r);
        visit(x, where);
    }
    return res;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::string data_path, out_path;
    bool check_tables = false;
    long scan_count = 0;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--out" && a + 1 < argc) {
            out_path = argv[++a];
        } else if (arg == "--check") {
            check_tables = true;
        } else if (arg == "--scan" && a + 1 < argc) {
            scan_count = std::atol(argv[++a]);
        } else if (data_path.empty() && arg[0] != '-') {
            data_path = arg;
        } else {
            std::fprintf(stderr,
                         "usage: fit-x2b DATA.tsv [--out HEADER] [--check] [--scan N]\n");
            return 2;
        }
    }
    if (data_path.empty()) {
        std::fprintf(stderr, "usage: fit-x2b DATA.tsv [--out HEADER] [--check] [--scan N]\n");
        return 2;
    }

    const std::vector<Geometry> data = read_data(data_path);
    double e_min = data[0].e;
    for (const Geometry& g : data) {
        e_min = std::min(e_min, g.e);
    }
    std::vector<int> train, valid, all;
    for (std::size_t j = 0; j < data.size(); ++j) {
        all.push_back(static_cast<int>(j));
        (data[j].id % kValidationEvery == 0 ? valid : train).push_back(static_cast<int>(j));
    }
    std::printf("%zu geometries (%zu training, %zu validation), E_min %.4f kcal/mol\n\n",
                data.size(), train.size(), valid.size(), e_min);

    Design d4 = make_design(kFourth, data, e_min, train);
    Design d5 = make_design(kFifth, data, e_min, train);
    const FitResult f4 = fit(d4, train, valid, all);
    const FitResult f5 = fit(d5, train, valid, all);

    std::printf("\nlambda: fourth %.2e (CV %.2e), fifth %.2e (CV %.2e)\n", f4.lambda,
                f4.lambda_cv, f5.lambda, f5.lambda_cv);
    std::printf("\nerrors by band, fits on the training geometries (kcal/mol)\n");
    std::printf("  %-12s %-6s %4s   %-17s   %-17s   %-17s\n", "band", "set", "n",
                "baseline RMSE max", "fourth RMSE max", "fifth RMSE max");
    print_bands("train", f4.base_train, f4.train, f5.train);
    print_bands("valid", f4.base_valid, f4.valid, f5.valid);
    std::printf("errors by band, final fits on all geometries (kcal/mol)\n");
    print_bands("all", f4.base_all, f4.all, f5.all);

    bool ok = true;
    bool hole = false;
    if (scan_count > 0) {
        std::printf("\nhole scan: %ld random geometries per fit, shortest distance 1.6-8 A\n",
                    scan_count);
        const std::pair<const FitKind*, const std::vector<double>*> fits[2] = {
            {&kFourth, &f4.coeffs}, {&kFifth, &f5.coeffs}};
        for (const auto& f : fits) {
            const ScanResult r = scan(*f.first, *f.second, scan_count, kScanSeed);
            std::printf("  %s: lowest %.4f kcal/mol (baseline alone %.4f), shortest distance "
                        "%.3f A%s\n    at",
                        f.first->name, r.e_min, r.base_min, r.r_short,
                        r.e_min > kHoleFloor ? "" : ": HOLE");
            for (int k = 0; k < 18; ++k) {
                std::printf(" %.4f%s", r.x[k], k % 3 == 2 && k < 17 ? " |" : "");
            }
            std::printf("\n");
            hole = hole || !(r.e_min > kHoleFloor);
        }
        if (hole) {
            std::printf("a fit falls below %.1f kcal/mol: regularise more strongly\n", kHoleFloor);
            ok = false;
        }
    }

    if (check_tables) {
        std::printf("\nrefit check: the library's tables against the refit, on %zu reference and "
                    "%ld random geometries\n",
                    data.size(), kCheckCount);
        const std::pair<const FitKind*, const std::vector<double>*> fits[2] = {
            {&kFourth, &f4.coeffs}, {&kFifth, &f5.coeffs}};
        bool same = true;
        for (const auto& f : fits) {
            const CheckResult r = check(*f.first, *f.second, data, kCheckCount, kCheckSeed);
            std::printf("  %s: largest difference %.3e kcal/mol (%.6f against %.6f), %s\n",
                        f.first->name, r.worst, r.library, r.fresh, r.where.c_str());
            same = same && r.worst <= kCheckTolerance;
        }
        if (!same) {
            std::printf("include/kestrane/x2b-coefficients.h does not hold what the data give: "
                        "rerun the fit (cmake --build build --target fit)\n");
            ok = false;
        }
    }
    if (!out_path.empty() && !hole) {
        write_header(out_path, f4.coeffs, f4.lambda, f5.coeffs, f5.lambda, data.size());
        std::printf("wrote %s\n", out_path.c_str());
    }
    std::printf("%.1f s\n", seconds_since(t0));
    return ok ? 0 : 1;
}
