// Gradients and Hessians of the six energy families, through the exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engines/drivers.h"
#include "families.h"
#include "kestrane.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x2b.h>

#include "worked.h"

namespace {

using Energy = double (*)(const double*);
using Derivative = void (*)(const double*, double*);

// One row per energy family: its size n (9 for the one-body family, 18 for the two-body ones) and
// four exports. The three derivative exports write n or n*n doubles.
struct Family {
    const char* name;
    int n;
    Energy energy;
    Derivative gradient;
    Derivative hessian_rev;
    Derivative hessian_fwd;
};

// Each family's name is stringized, and these names are the keys that
// CoincidentAtomsWithinAMolecule looks up with map::at.
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#family, n, family, gradient, hessian_rev, hessian_fwd},
const Family families[] = {KESTRANE_FAMILIES(X)};
#undef X

using worked::pair_close;
using worked::pair_far;
using worked::pair_near;

// The one-body family is tried on both molecules of the near pair; the molecule B coordinates
// start at offset 9. The two-body families are tried on three separations.
std::vector<const double*> inputs(const Family& f)
{
    if (f.n == 9) {
        return {pair_near, pair_near + 9};
    }
    return {pair_near, pair_far, pair_close};
}

// Central difference of f along coordinate i of x (n values).
template <typename F>
double central(F f, const double* x, int n, int i, double h)
{
    // The perturbation goes into a copy, so x itself is never changed. Coordinate i is moved by +h
    // and then -h, and the truncation error of the central difference is of order h squared.
    std::vector<double> y(x, x + n);
    y[i] = x[i] + h;
    const double up = f(y.data());
    y[i] = x[i] - h;
    const double down = f(y.data());
    return (up - down) / (2 * h);
}

TEST(Gradients, AgreeWithCentralDifferencesAndAreTranslationInvariant)
{
    for (const Family& f : families) {
        for (const double* x : inputs(f)) {
            // Slot n holds -1.0 so that a write past the n outputs is caught. The NaN in the first
            // n slots makes EXPECT_NEAR fail on any component left unwritten.
            std::vector<double> g(f.n + 1, std::numeric_limits<double>::quiet_NaN());
            g[f.n] = -1.0;
            f.gradient(x, g.data());
            EXPECT_EQ(g[f.n], -1.0) << f.name << ": nothing past n is written";
            // The scale is never below 1, so small gradients get an absolute tolerance. For
            // example, if the largest |g| is 250, the tolerance is 2.5e-5.
            double scale = 1.0;
            for (int i = 0; i < f.n; ++i) {
                scale = std::max(scale, std::fabs(g[i]));
            }
            for (int i = 0; i < f.n; ++i) {
                // A step of 1e-5 leaves an error of order 1e-9 of the scale.
                EXPECT_NEAR(g[i], central(f.energy, x, f.n, i, 1e-5), 1e-7 * scale)
                    << f.name << " coordinate " << i;
            }
            // Moving every atom by the same vector leaves the energy unchanged, so the gradient
            // components along each axis sum to zero over the n/3 atoms.
            for (int d = 0; d < 3; ++d) {
                double sum = 0.0;
                for (int atom = 0; atom < f.n / 3; ++atom) {
                    sum += g[3 * atom + d];
                }
                EXPECT_NEAR(sum, 0.0, 1e-11 * scale) << f.name << " direction " << d;
            }
        }
    }
}

TEST(Hessians, ForwardIsSymmetricReverseAgreesBothMatchTheGradient)
{
    for (const Family& f : families) {
        for (const double* x : inputs(f)) {
            const int n = f.n;
            const double sentinel = std::numeric_limits<double>::quiet_NaN();
            // Any element left unwritten stays NaN, and the isfinite assertion below then stops
            // the test.
            std::vector<double> rev(n * n, sentinel), fwd(n * n, sentinel);
            f.hessian_rev(x, rev.data());
            f.hessian_fwd(x, fwd.data());
            double scale = 1.0;
            for (double h : fwd) {
                scale = std::max(scale, std::fabs(h));
            }
            for (int j = 0; j < n; ++j) {
                for (int k = 0; k < n; ++k) {
                    const double h = fwd[n * j + k];
                    ASSERT_TRUE(std::isfinite(h)) << f.name << " every element is written";
                    // The forward Hessian must be exactly symmetric, bit for bit. The reverse
                    // Hessian is only held to a tolerance here.
                    EXPECT_EQ(h, fwd[n * k + j]) << f.name;
                    // Two different arithmetics of the same derivatives.
                    EXPECT_NEAR(rev[n * j + k], h, 1e-9 * scale) << f.name << " " << j << "," << k;
                }
                // Row j against a central difference of the gradient.
                for (int k = 0; k < n; ++k) {
                    // Component j of the gradient, differenced along coordinate k, approximates
                    // H[j][k], which is stored row-major at n*j+k.
                    auto component = [&](const double* y) {
                        std::vector<double> g(n);
                        f.gradient(y, g.data());
                        return g[j];
                    };
                    EXPECT_NEAR(fwd[n * j + k], central(component, x, n, k, 1e-5), 1e-6 * scale)
                        << f.name << " " << j << "," << k;
                }
                // Row j is the derivative of gradient component j, and translation invariance
                // holds for it as well: its entries along each axis sum to zero.
                for (int d = 0; d < 3; ++d) {
                    double sum_rev = 0.0, sum_fwd = 0.0;
                    for (int atom = 0; atom < n / 3; ++atom) {
                        sum_rev += rev[n * j + 3 * atom + d];
                        sum_fwd += fwd[n * j + 3 * atom + d];
                    }
                    EXPECT_NEAR(sum_rev, 0.0, 1e-10 * scale) << f.name;
                    EXPECT_NEAR(sum_fwd, 0.0, 1e-10 * scale) << f.name;
                }
            }
        }
    }
}

// The fifth-degree reverse Hessian on the near pair is held to exact symmetry over all 18 by 18
// entries.
TEST(Hessians, FifthDegreeReverseIsMirroredExactly)
{
    std::vector<double> h(324);
    p2b_hessian_5_rev(pair_near, h.data());
    for (int p = 0; p < 18; ++p) {
        for (int q = 0; q < 18; ++q) {
            EXPECT_EQ(h[18 * p + q], h[18 * q + p]);
        }
    }
}

// The counter is atomic because counted may be called from any thread.
std::atomic<int> evaluations{0};

// This wrapper counts each evaluation and then calls the wrapped model unchanged.
template <typename T, T (*Model)(const T*)>
T counted(const T* x)
{
    ++evaluations;
    return Model(x);
}

// The drivers' numbers are internal to the library: a model of the test's
// own stands in for the library's. Its derivatives are exact: 2 x_i and 2 on
// the diagonal.
template <typename T>
T squares(const T* x)
{
    // With a sum of squares, the derivatives 2 x_i and the diagonal 2 come out exactly in floating
    // point, which is why the checks below use EXPECT_EQ.
    T sum = 0.0;
    for (int i = 0; i < 18; ++i) {
        sum = sum + x[i] * x[i];
    }
    return sum;
}

TEST(Drivers, EvaluateTheModelOnce)
{
    std::vector<double> g(18), h(324);
    evaluations = 0;
    // All 18 gradient components must come from a single call of the model, not from one call per
    // coordinate.
    kestrane::internal::gradient_of<18, counted<kestrane::internal::grad18, squares<kestrane::internal::grad18>>>(pair_near, g.data());
    EXPECT_EQ(evaluations, 1);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(g[i], 2 * pair_near[i]) << i;
    }
    evaluations = 0;
    kestrane::internal::hessian_fwd_of<18, counted<kestrane::internal::hess18, squares<kestrane::internal::hess18>>>(pair_near, h.data());
    EXPECT_EQ(evaluations, 1);
    for (int i = 0; i < 18; ++i) {
        for (int j = 0; j < 18; ++j) {
            EXPECT_EQ(h[18 * i + j], i == j ? 2.0 : 0.0) << i << "," << j;
        }
    }
    evaluations = 0;
    // Only the number of evaluations is checked for the reverse driver; the Hessian it writes is
    // not compared.
    kestrane::internal::hessian_rev_of<18, counted<kestrane::internal::recorded, squares<kestrane::internal::recorded>>>(pair_near, h.data());
    EXPECT_EQ(evaluations, 1);
}

TEST(OneBodyGradient, WorkedValues)
{
    const struct {
        double xyz[9];
        double g[9];
    } cases[] = {
        {{0.1, 0.05, 0, 1.2, 0.1, 0, -1.1, -0.2, 0.05},
         {263.5316802836993, 59.60296194978803, -12.182947472228392, -163.52486518777226,
          -23.78177992397942, 4.182259222555522, -100.00681509592835, -35.82118202580894,
          8.000688249672848}},
        // Coincident C and O1: a zero distance carries zero derivative parts.
        {{0, 0, 0, 0, 0, 0, -1.16, 0, 0},
         {32064.29807241302, 0, 0, -34364.261043424645, 0, 0, 2299.962971011577, 0, 0}},
    };
    // The tolerance is relative to each expected value, so an expected zero must come out as
    // exactly zero.
    for (const auto& c : cases) {
        double g[9];
        p1b_gradient(c.xyz, g);
        for (int i = 0; i < 9; ++i) {
            // The last bits of a derivative depend on how each rule is written.
            EXPECT_NEAR(g[i], c.g[i], 1e-12 * std::fabs(c.g[i])) << i;
        }
    }
    // On the x axis: y and z exactly zero, oxygens opposite to twelve digits.
    const double axis[9] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0};
    double g[9];
    p1b_gradient(axis, g);
    for (int atom = 0; atom < 3; ++atom) {
        EXPECT_EQ(g[3 * atom + 1], 0.0);
        EXPECT_EQ(g[3 * atom + 2], 0.0);
    }
    // The tolerance is 1e-12 relative to a magnitude of about 5.6. The two oxygen components have
    // opposite signs.
    EXPECT_NEAR(g[3], -5.585987388997182, 1e-12 * 5.6);
    EXPECT_NEAR(g[6], 5.585987388999683, 1e-12 * 5.6);
    EXPECT_NEAR(g[0], 0.0, 1e-12);
}

TEST(BaselineGradients, WorkedValuesOfTheTShape)
{
    const double sr[18] = {0, 0, 1.0396991632115622, -0.49536800827674754, 0, 1.2136116392159755,
                           0.49536800827674754, 0, 1.2136116392159755, 0, 0, -0.005735888781245127,
                           0, 0, -0.00036798778844129436, 0, 0, -3.4608185650738266};
    const double lr[18] = {0, 0, -4.7056911181279855, 0.8741053519022359, 0, 1.1929789799248571,
                           -0.8741053519022359, 0, 1.1929789799248571, 0, 0, 0.8100536265111855,
                           0, 0, -0.06387239750848074, 0, 0, 1.5735519292755795};
    // These are the eight indices where the total is nonzero: the z components of all six atoms
    // and the x components of molecule A's two oxygens. Every other element of expected stays 0.
    const int nonzero[8] = {2, 3, 5, 6, 8, 11, 14, 17};
    const double total[8] = {-3.6659919549164233, 0.3787373436254884, 2.4065906191408324,
                             -0.3787373436254884, 2.4065906191408324, 0.8043177377299404,
                             -0.06424038529692204, -1.887266635798247};
    double g_sr[18], g_lr[18], g[18];
    sapt_sr_gradient(worked::t_shape, g_sr);
    sapt_lr_gradient(worked::t_shape, g_lr);
    sapt_gradient(worked::t_shape, g);
    double expected[18] = {};
    for (int i = 0; i < 8; ++i) {
        expected[nonzero[i]] = total[i];
    }
    for (int i = 0; i < 18; ++i) {
        // These are exact comparisons, so any change in the last bit of an output fails.
        EXPECT_EQ(g_sr[i], sr[i]) << i;
        EXPECT_EQ(g_lr[i], lr[i]) << i;
        EXPECT_EQ(g[i], expected[i]) << i;
    }
}

TEST(BaselineGradients, CoincidentCarbonsGiveNaN)
{
    // Both carbons sit at the origin, so the carbon-carbon distance is zero.
    const double x[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 0, 0, 0, 0, 0, 1.16, 0, 0, -1.16};
    double g[18];
    sapt_lr_gradient(x, g);
    for (double v : g) {
        EXPECT_TRUE(std::isnan(v));
    }
    sapt_sr_gradient(x, g);
    for (double v : g) {
        EXPECT_TRUE(std::isfinite(v)) << "the short-range part stays finite";
    }
}

// Two atoms of one molecule at one point. A zero distance carries zero first
// derivatives, so the one-body energy and gradient stay finite while its
// Hessians are NaN; a carbon on an oxygen puts that bond's site of the
// baseline at 0/0.
TEST(Derivatives, CoincidentAtomsWithinAMolecule)
{
    // finite means the energy, gradient and Hessians are all finite. nan_hessians means the energy
    // and gradient are finite but every Hessian element is NaN. all_nan means every output is NaN.
    enum Outcome { finite, nan_hessians, all_nan };
    const struct {
        const char* what;
        int moved, onto; // atoms of molecule A
        std::map<std::string, Outcome> outcome;
    } cases[] = {
        {"O1_A on C_A", 1, 0,
         {{"p1b", nan_hessians}, {"sapt", all_nan}, {"sapt_sr", finite}, {"sapt_lr", all_nan},
          {"p2b_4", all_nan}, {"p2b_5", all_nan}}},
        {"O2_A on O1_A", 2, 1,
         {{"p1b", nan_hessians}, {"sapt", finite}, {"sapt_sr", finite}, {"sapt_lr", finite},
          {"p2b_4", nan_hessians}, {"p2b_5", nan_hessians}}},
    };
    for (const auto& c : cases) {
        double x[18];
        std::copy(pair_near, pair_near + 18, x);
        // The three coordinates of atom onto are copied over those of atom moved; both atoms
        // belong to molecule A.
        std::copy(x + 3 * c.onto, x + 3 * c.onto + 3, x + 3 * c.moved);
        for (const Family& family : families) {
            const int n = family.n;
            std::vector<double> g(n), rev(n * n), fwd(n * n);
            family.gradient(x, g.data());
            family.hessian_rev(x, rev.data());
            family.hessian_fwd(x, fwd.data());
            // map::at throws if a family is missing from the map, so each case must name every
            // family.
            const Outcome expected = c.outcome.at(family.name);
            // An infinity passes neither branch: it is neither NaN nor finite.
            const auto is = [&](double v, bool nan) { return nan ? std::isnan(v) : std::isfinite(v); };
            const bool nan_first = expected == all_nan;
            // all_nan also implies NaN Hessians, so only finite leaves the second derivatives
            // finite.
            const bool nan_second = expected != finite;
            SCOPED_TRACE(std::string(c.what) + ", " + family.name);
            EXPECT_TRUE(is(family.energy(x), nan_first));
            for (double v : g) {
                EXPECT_TRUE(is(v, nan_first));
            }
            for (int k = 0; k < n * n; ++k) {
                EXPECT_TRUE(is(rev[k], nan_second)) << k;
                EXPECT_TRUE(is(fwd[k], nan_second)) << k;
            }
        }
    }
}

// Every export from many threads at once gives the serial results bit for bit.
TEST(Concurrency, ThreadsReproduceSerialResults)
{
    struct Result {
        std::vector<double> values;
    };
    // This lambda flattens every family's energy, gradient and both Hessians on every input into
    // one vector, in a fixed order, and ends with calcSurface on a local copy of the near pair.
    auto compute = [](Result& r) {
        r.values.clear();
        for (const Family& f : families) {
            for (const double* x : inputs(f)) {
                r.values.push_back(f.energy(x));
                std::vector<double> g(f.n), h(f.n * f.n), k(f.n * f.n);
                f.gradient(x, g.data());
                f.hessian_rev(x, h.data());
                f.hessian_fwd(x, k.data());
                r.values.insert(r.values.end(), g.begin(), g.end());
                r.values.insert(r.values.end(), h.begin(), h.end());
                r.values.insert(r.values.end(), k.begin(), k.end());
            }
        }
        double copy[18];
        std::copy(pair_near, pair_near + 18, copy);
        r.values.push_back(calcSurface(copy, nullptr));
    };
    // The serial run is the reference. The results vector is sized before any thread starts, so
    // the references handed to the threads stay valid; std::ref makes each thread fill its own
    // element rather than a copy.
    Result serial;
    compute(serial);
    std::vector<Result> results(4);
    std::vector<std::thread> threads;
    for (Result& r : results) {
        threads.emplace_back(compute, std::ref(r));
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const Result& r : results) {
        ASSERT_EQ(r.values.size(), serial.values.size());
        // NaN never compares equal to itself, so NaNs are matched by testing for NaN on both
        // sides.
        for (std::size_t i = 0; i < r.values.size(); ++i) {
            // Same bits, NaN included.
            EXPECT_TRUE(r.values[i] == serial.values[i] ||
                        (std::isnan(r.values[i]) && std::isnan(serial.values[i])))
                << i;
        }
    }
}

} // namespace
