// The gradient and forward-Hessian exports against a second oracle: the
// library's own driver algorithms of one seeded evaluation per direction
// (Real<1,double>) and per pair of directions (the nested dual), run on the
// exported model templates. Bit for bit, on random pairs across the switching
// ranges, on the range ends, and where atoms coincide (infinities and NaN).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drivers.h"
#include "kestrane.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

namespace {

using Pair = std::array<double, 18>;
using Derivative = void (*)(const double*, double*);

// One evaluation per coordinate, coordinate i seeded in evaluation i.
template <int N, kit::real1 (*Model)(const kit::real1*)>
std::vector<double> gradient_oracle(const double* xyz)
{
    Eigen::Array<kit::real1, -1, 1> x(N);
    for (int i = 0; i < N; ++i) x[i] = xyz[i];
    const Eigen::VectorXd g = autodiff::detail::gradient(
        kit::ModelAdapter<N, kit::real1, Model>{}, autodiff::detail::wrt(x), autodiff::detail::at(x));
    return std::vector<double>(g.data(), g.data() + N);
}

// One evaluation per pair j >= i, mirrored.
template <int N, kit::dual2 (*Model)(const kit::dual2*)>
std::vector<double> hessian_oracle(const double* xyz)
{
    Eigen::Matrix<kit::dual2, -1, 1> x(N);
    for (int i = 0; i < N; ++i) x[i] = xyz[i];
    kit::dual2 energy{};
    Eigen::Matrix<autodiff::detail::Dual<double, double>, -1, 1> g;
    const Eigen::MatrixXd m = autodiff::detail::hessian(kit::ModelAdapter<N, kit::dual2, Model>{},
                                                        autodiff::detail::wrt(x),
                                                        autodiff::detail::at(x), energy, g);
    std::vector<double> out(N * N);
    for (int j = 0; j < N; ++j)
        for (int k = 0; k < N; ++k) out[N * j + k] = m(j, k);
    return out;
}

struct Checked {
    const char* name;
    int n;
    int outputs;
    Derivative exported;
    std::vector<double> (*oracle)(const double*);
};

const Checked checked[] = {
    {"p1b_gradient", 9, 9, p1b_gradient, gradient_oracle<9, x1b::value_t>},
    {"x1b::gradient", 9, 9, x1b::gradient, gradient_oracle<9, x1b::value_t>},
    {"p2b_gradient_4", 18, 18, p2b_gradient_4, gradient_oracle<18, x2b::value_fourth_t>},
    {"p2b_gradient_5", 18, 18, p2b_gradient_5, gradient_oracle<18, x2b::value_fifth_t>},
    {"sapt_gradient", 18, 18, sapt_gradient, gradient_oracle<18, x2b::sapt_s_t>},
    {"sapt_sr_gradient", 18, 18, sapt_sr_gradient, gradient_oracle<18, x2b::sapt_sr_t>},
    {"sapt_lr_gradient", 18, 18, sapt_lr_gradient, gradient_oracle<18, x2b::sapt_lr_t>},
    {"p1b_hessian_fwd", 9, 81, p1b_hessian_fwd, hessian_oracle<9, x1b::value_t>},
    {"p2b_hessian_4_fwd", 18, 324, p2b_hessian_4_fwd, hessian_oracle<18, x2b::value_fourth_t>},
    {"p2b_hessian_5_fwd", 18, 324, p2b_hessian_5_fwd, hessian_oracle<18, x2b::value_fifth_t>},
    {"sapt_hessian_fwd", 18, 324, sapt_hessian_fwd, hessian_oracle<18, x2b::sapt_s_t>},
    {"sapt_sr_hessian_fwd", 18, 324, sapt_sr_hessian_fwd, hessian_oracle<18, x2b::sapt_sr_t>},
    {"sapt_lr_hessian_fwd", 18, 324, sapt_lr_hessian_fwd, hessian_oracle<18, x2b::sapt_lr_t>},
};

// The bit pattern, every NaN as one: on x86 an operation on two NaNs returns
// the first operand's, and the compiler orders the operands of + and * as it
// likes at each place, so even the nested dual's inner and outer parts (one
// formula) may come out as NaNs of opposite sign. Any other difference, a
// zero's sign included, counts.
std::uint64_t bits(double x)
{
    if (std::isnan(x)) return 0x7ff8000000000000ull;
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double shortest(const Pair& p)
{
    double r = INFINITY;
    for (int a = 0; a < 3; ++a)
        for (int b = 3; b < 6; ++b) {
            double s = 0;
            for (int i = 0; i < 3; ++i) s += (p[3 * a + i] - p[3 * b + i]) * (p[3 * a + i] - p[3 * b + i]);
            r = std::min(r, std::sqrt(s));
        }
    return r;
}

// A bent molecule of the sampled domain, randomly oriented, carbon at c.
std::array<double, 9> random_molecule(std::mt19937_64& rng, const double* c)
{
    std::uniform_real_distribution<double> bond(1.07, 1.26), angle(150.0, 180.0);
    std::normal_distribution<double> normal;
    const double r1 = bond(rng), r2 = bond(rng), theta = angle(rng) * M_PI / 180.0;
    const double local[3][3] = {{0, 0, 0}, {r1, 0, 0}, {r2 * std::cos(theta), r2 * std::sin(theta), 0}};
    // Orthonormal frame from two random vectors (Gram-Schmidt).
    double e[3][3];
    for (auto& v : e)
        for (double& x : v) x = normal(rng);
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int k = 0; k < 2; ++k) {
        for (int m = 0; m < k; ++m) {
            const double d = dot(e[k], e[m]);
            for (int i = 0; i < 3; ++i) e[k][i] -= d * e[m][i];
        }
        const double n = std::sqrt(dot(e[k], e[k]));
        for (int i = 0; i < 3; ++i) e[k][i] /= n;
    }
    std::array<double, 9> out{};
    for (int atom = 0; atom < 3; ++atom)
        for (int i = 0; i < 3; ++i)
            out[3 * atom + i] = c[i] + local[atom][0] * e[0][i] + local[atom][1] * e[1][i];
    return out;
}

// Two random molecules, B moved along a random direction until the shortest
// intermolecular distance is d.
Pair random_pair(std::mt19937_64& rng, double d)
{
    const double origin[3] = {0, 0, 0};
    const auto a = random_molecule(rng, origin);
    const auto b = random_molecule(rng, origin);
    std::normal_distribution<double> normal;
    double u[3] = {normal(rng), normal(rng), normal(rng)};
    const double norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    auto place = [&](double t) {
        Pair p{};
        for (int i = 0; i < 9; ++i) {
            p[i] = a[i];
            p[9 + i] = b[i] + t * u[i % 3] / norm;
        }
        return p;
    };
    double lo = 0.0, hi = d + 4.0;
    for (int k = 0; k < 80; ++k) {
        const double mid = 0.5 * (lo + hi);
        (shortest(place(mid)) < d ? lo : hi) = mid;
    }
    return place(hi);
}

// Collinear molecules with unit bonds, the nearest oxygens exactly d apart.
Pair on_axis(double d)
{
    return {0, 0, 0, 1, 0, 0, -1, 0, 0, d + 2, 0, 0, d + 1, 0, 0, d + 3, 0, 0};
}

std::vector<std::pair<std::string, Pair>> geometries()
{
    std::vector<std::pair<std::string, Pair>> all;
    std::mt19937_64 rng(4711);
    const struct {
        const char* what;
        double from, to;
        int count;
    } ranges[] = {{"rising switch", 1.5, 2.0, 3}, {"switched on", 2.0, 6.0, 2},
                  {"cosine taper", 6.0, 8.0, 3}, {"switched off", 8.0, 9.0, 1}};
    for (const auto& r : ranges) {
        std::uniform_real_distribution<double> d(r.from, r.to);
        for (int k = 0; k < r.count; ++k) all.emplace_back(r.what, random_pair(rng, d(rng)));
    }
    for (const double d : {1.5, 2.0, 6.0, 8.0}) {
        all.emplace_back("range end " + std::to_string(d), on_axis(d));
    }
    const Pair t = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
    Pair c = t; // C_A on O1_A: a zero distance within a molecule
    for (int i = 0; i < 3; ++i) c[i] = c[3 + i];
    all.emplace_back("C_A on O1_A", c);
    Pair cc = t; // C_B on C_A: between the molecules
    for (int i = 9; i < 12; ++i) cc[i] = 0.0;
    all.emplace_back("C_B on C_A", cc);
    Pair oo = t; // O1_B on O1_A
    for (int i = 0; i < 3; ++i) oo[12 + i] = t[3 + i];
    all.emplace_back("O1_B on O1_A", oo);
    all.emplace_back("all atoms at one point", Pair{});
    return all;
}

TEST(ForwardDrivers, EqualTheOneDirectionAtATimeAlgorithmBitForBit)
{
    for (const auto& [what, pair] : geometries()) {
        for (const Checked& c : checked) {
            for (int offset = 0; offset + c.n <= 18; offset += c.n) {
                const double* x = pair.data() + offset;
                const std::vector<double> expected = c.oracle(x);
                std::vector<double> actual(c.outputs);
                c.exported(x, actual.data());
                for (int k = 0; k < c.outputs; ++k) {
                    ASSERT_EQ(bits(expected[k]), bits(actual[k]))
                        << c.name << " element " << k << " on " << what << " (offset " << offset
                        << "): " << expected[k] << " vs " << actual[k];
                }
            }
        }
    }
}

} // namespace
