// Two-body monomial evaluators. The oracle reads data/x2b-monomials.txt and
// builds each entry's images itself, from the atom pairs behind the
// variables; at inputs that are multiples of 1/16 every product and sum of a
// value or derivative is exact in doubles, so the evaluators must match it bit
// for bit whatever their order of images and factors.
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrane/autodiff/autodiff.h>

#include <kestrane/poly-2b.h>

#include "worked.h"

namespace {

constexpr int nv = 15;
constexpr int n4 = 596;
constexpr int n5 = 2269;

using Real1 = autodiff::detail::Real<1, double>;
using Real2 = autodiff::detail::Real<2, double>;
using Dual1 = autodiff::detail::Dual<double, double>;
using Dual2 = autodiff::detail::Dual<Dual1, Dual1>;
using Var = autodiff::reverse::detail::Variable<double>;

using Exponents = std::array<int, nv>;
struct Entry {
    int degree = 0;
    std::vector<Exponents> images;
};
using Vars = std::array<double, nv>;

// Atoms C_A, O1_A, O2_A, C_B, O1_B, O2_B = 0..5; variable i is pairs[i].
constexpr std::array<std::array<int, 2>, nv> pairs = {{{0, 1}, {0, 2}, {1, 2}, {3, 4}, {3, 5},
    {4, 5}, {0, 3}, {0, 4}, {0, 5}, {3, 1}, {3, 2}, {1, 4}, {1, 5}, {2, 4}, {2, 5}}};

// The eight like-atom permutations, as permutations of the variables.
std::vector<std::array<int, nv>> variable_permutations()
{
    using Atoms = std::array<int, 6>;
    const Atoms id = {0, 1, 2, 3, 4, 5}, a_swap = {0, 2, 1, 3, 4, 5},
                b_swap = {0, 1, 2, 3, 5, 4}, exchange = {3, 4, 5, 0, 1, 2};
    std::vector<std::array<int, nv>> perms;
    for (const Atoms& a : {id, a_swap}) {
        for (const Atoms& b : {id, b_swap}) {
            for (const Atoms& e : {id, exchange}) {
                std::array<int, nv> p{};
                for (int i = 0; i < nv; ++i) {
                    const int u = e[b[a[pairs[i][0]]]], v = e[b[a[pairs[i][1]]]];
                    for (int j = 0; j < nv; ++j) {
                        if ((pairs[j][0] == u && pairs[j][1] == v) || (pairs[j][0] == v && pairs[j][1] == u)) {
                            p[i] = j;
                        }
                    }
                }
                perms.push_back(p);
            }
        }
    }
    return perms;
}

std::vector<Entry> read_table()
{
    const auto perms = variable_permutations();
    std::ifstream in(KESTRANE_SOURCE_DIR "/data/x2b-monomials.txt");
    std::vector<Entry> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        int index = -1;
        std::string rep;
        fields >> index >> rep;
        EXPECT_EQ(index, static_cast<int>(table.size()));
        Exponents e{};
        std::istringstream factors(rep);
        std::string f;
        while (std::getline(factors, f, '*')) {
            const auto caret = f.find('^');
            e[std::stoi(f.substr(1, caret))] += caret == std::string::npos ? 1 : std::stoi(f.substr(caret + 1));
        }
        Entry entry;
        for (const auto& p : perms) {
            Exponents img{};
            for (int i = 0; i < nv; ++i) {
                img[p[i]] = e[i];
            }
            bool seen = false;
            for (const auto& other : entry.images) {
                seen = seen || other == img;
            }
            if (!seen) {
                entry.images.push_back(img);
            }
        }
        for (int c : e) {
            entry.degree += c;
        }
        table.push_back(entry);
    }
    EXPECT_EQ(table.size(), static_cast<std::size_t>(n5));
    return table;
}

const std::vector<Entry>& table()
{
    static const std::vector<Entry> t = read_table(); // read-only after first use
    return t;
}

double power(double x, int k)
{
    double r = 1;
    for (int i = 0; i < k; ++i) {
        r *= x;
    }
    return r;
}

// An entry's value at x, or its first derivative in x_j (j >= 0), or its
// second derivative in x_j and x_l (l >= 0), summed over its images.
double oracle(const Entry& e, const Vars& x, int j = -1, int l = -1)
{
    double sum = 0;
    for (Exponents img : e.images) {
        double c = 1;
        for (int d : {j, l}) {
            if (d >= 0) {
                c *= img[d];
                img[d] = img[d] > 0 ? img[d] - 1 : 0;
            }
        }
        double term = c;
        for (int i = 0; i < nv; ++i) {
            term *= power(x[i], img[i]);
        }
        sum += term;
    }
    return sum;
}

Vars sixteenths()
{
    Vars x{};
    for (int j = 0; j < nv; ++j) {
        x[j] = (j + 1) / 16.0;
    }
    return x;
}

// Positive values with full mantissas over a decade, as the two-body
// variables have; set s of many. Over the 32 sets the sums of the entries
// with a known reference order come out right only in that order.
Vars varied(int s = 0)
{
    Vars x{};
    for (int j = 0; j < nv; ++j) {
        x[j] = std::exp(-2.5 * (0.5 + 0.5 * std::sin(1.7 * j + 0.9 * s + 0.3)));
    }
    return x;
}

std::vector<double> fifth(Vars x)
{
    std::vector<double> mono(n5);
    x2b::eval_fifth(x.data(), mono.data());
    return mono;
}

using worked::bits;

TEST(Poly2b, EveryEntryIsItsOrbitSum)
{
    // At multiples of 1/16 the results are exact: a missing, extra or
    // misplaced image anywhere changes an element.
    const Vars x = sixteenths();
    const auto mono = fifth(x);
    double sum = 0;
    for (int k = 0; k < n5; ++k) {
        ASSERT_EQ(mono[k], oracle(table()[k], x)) << "entry " << k;
        sum += mono[k];
    }
    EXPECT_EQ(sum, 805208001.0 / 1048576.0);
    const std::vector<std::pair<int, double>> listed = {{0, 3.375}, {1, 2.375}, {2, 0.4375},
        {3, 1.8984375}, {596, 0.0366363525390625}, {1527, 0.016028404235839844},
        {2268, 0.08437252044677734}};
    for (const auto& [k, v] : listed) {
        EXPECT_EQ(mono[k], v) << "entry " << k;
    }
}

TEST(Poly2b, AllOnesCountImages)
{
    Vars x;
    x.fill(1.0);
    const auto mono = fifth(x);
    double sum = 0;
    for (int k = 0; k < n5; ++k) {
        ASSERT_EQ(mono[k], static_cast<double>(table()[k].images.size())) << "entry " << k;
        sum += mono[k];
    }
    EXPECT_EQ(sum, 15042.0);
    for (int k : {0, 1, 2268}) {
        EXPECT_EQ(mono[k], 4.0);
    }
    for (int k : {2, 23, 596}) {
        EXPECT_EQ(mono[k], 1.0);
    }
    EXPECT_EQ(mono[3], 8.0);
}

TEST(Poly2b, DegreeBlocksScaleByPowersOfTwo)
{
    const Vars x = varied();
    Vars x2;
    for (int j = 0; j < nv; ++j) {
        x2[j] = 2 * x[j];
    }
    const auto mono = fifth(x), mono2 = fifth(x2);
    const std::array<int, 6> starts = {0, 3, 24, 134, 597, n5};
    for (int d = 1; d <= 5; ++d) {
        for (int k = starts[d - 1]; k < starts[d]; ++k) {
            ASSERT_EQ(table()[k].degree, d) << "entry " << k;
            ASSERT_EQ(mono2[k], std::ldexp(mono[k], d)) << "entry " << k;
        }
    }
}

TEST(Poly2b, SpecialInputs)
{
    // Intermolecular variables zero: every image holds one, so all vanish.
    Vars intra{};
    for (int j = 0; j < 6; ++j) {
        intra[j] = 1.7 + j;
    }
    for (double m : fifth(intra)) {
        ASSERT_EQ(m, 0.0);
    }

    // x6 alone: only its powers survive, at the end of the first four
    // blocks and at 1527.
    Vars cc{};
    cc[6] = 1.5;
    const auto mono = fifth(cc);
    for (int k = 0; k < n5; ++k) {
        const int p = k == 2 ? 1 : k == 23 ? 2 : k == 133 ? 3 : k == 596 ? 4 : k == 1527 ? 5 : 0;
        ASSERT_EQ(mono[k], p ? std::pow(1.5, p) : 0.0) << "entry " << k;
    }

    // A NaN poisons exactly the entries that hold its class (x7..x10 map onto
    // each other, so an entry with one of them has an image with x7).
    Vars ones;
    ones.fill(1.0);
    ones[7] = std::nan("");
    const auto poisoned = fifth(ones);
    for (int k = 0; k < n5; ++k) {
        const Exponents& e = table()[k].images.front();
        if (e[7] + e[8] + e[9] + e[10] > 0) {
            ASSERT_TRUE(std::isnan(poisoned[k])) << "entry " << k;
        } else {
            ASSERT_EQ(poisoned[k], static_cast<double>(table()[k].images.size())) << "entry " << k;
        }
    }
}

TEST(Poly2b, FourthIsFifthStoppedAtEntry595)
{
    Vars x = varied();
    const Vars before = x;
    std::vector<double> m4(n4 + 8, std::nan("")), m5(n5 + 8, std::nan(""));
    x2b::eval_fourth(x.data(), m4.data());
    x2b::eval_fifth(x.data(), m5.data());
    for (int k = 0; k < n4; ++k) {
        ASSERT_EQ(bits(m4[k]), bits(m5[k])) << "entry " << k;
    }
    for (int k = 0; k < n5; ++k) {
        ASSERT_FALSE(std::isnan(m5[k])) << "entry " << k << " not written";
    }
    for (int k = n4; k < n4 + 8; ++k) {
        EXPECT_TRUE(std::isnan(m4[k])) << "fourth wrote past 595";
    }
    for (int k = n5; k < n5 + 8; ++k) {
        EXPECT_TRUE(std::isnan(m5[k])) << "fifth wrote past 2268";
    }
    EXPECT_EQ(x, before);
}

TEST(Poly2b, ReferenceOrderOfImagesAndFactors)
{
    // Entries whose reference order of images and factors is known, written
    // out left-deep; at full-mantissa inputs another order changes bits for
    // some of the input sets.
    for (int set = 0; set < 32; ++set) {
        SCOPED_TRACE("input set " + std::to_string(set));
        Vars v = varied(set);
        const double* x = v.data();
        const auto mono = fifth(v);
        EXPECT_EQ(bits(mono[0]), bits(x[11] + x[14] + x[12] + x[13]));
        EXPECT_EQ(bits(mono[1]), bits(x[9] + x[7] + x[10] + x[8]));
        EXPECT_EQ(bits(mono[2]), bits(x[6]));
        EXPECT_EQ(bits(mono[3]), bits(x[14] * x[2] + x[12] * x[5] + x[13] * x[2] + x[14] * x[5]
                                      + x[13] * x[5] + x[12] * x[2] + x[11] * x[5] + x[11] * x[2]));
        EXPECT_EQ(bits(mono[24]), bits(x[6] * x[8] * x[9] + x[10] * x[6] * x[8] + x[6] * x[7] * x[9]
                                       + x[10] * x[6] * x[7]));
        EXPECT_EQ(bits(mono[109]), bits(x[12] * x[14] * x[6] + x[11] * x[12] * x[6]
                                        + x[13] * x[14] * x[6] + x[11] * x[13] * x[6]));
        EXPECT_EQ(bits(mono[134]),
                  bits(x[4] * x[8] * x[9] * x[9] + x[10] * x[10] * x[4] * x[8]
                       + x[0] * x[7] * x[7] * x[9] + x[0] * x[8] * x[8] * x[9]
                       + x[10] * x[1] * x[8] * x[8] + x[3] * x[7] * x[9] * x[9]
                       + x[10] * x[1] * x[7] * x[7] + x[10] * x[10] * x[3] * x[7]));
        EXPECT_EQ(bits(mono[302]), bits(x[0] * x[10] * x[1] * x[2] + x[3] * x[4] * x[5] * x[7]
                                        + x[3] * x[4] * x[5] * x[8] + x[0] * x[1] * x[2] * x[9]));
        EXPECT_EQ(bits(mono[370]), bits(x[13] * x[14] * x[2] * x[5] + x[12] * x[14] * x[2] * x[5]
                                        + x[11] * x[12] * x[2] * x[5] + x[11] * x[13] * x[2] * x[5]));
        EXPECT_EQ(bits(mono[587]), bits(x[10] * x[7] * x[8] * x[9]));
        EXPECT_EQ(bits(mono[596]), bits(x[6] * x[6] * x[6] * x[6]));
        EXPECT_EQ(bits(mono[1527]), bits(x[6] * x[6] * x[6] * x[6] * x[6]));
        EXPECT_EQ(bits(mono[2268]),
                  bits(x[3] * x[7] * x[7] * x[7] * x[7] + x[4] * x[8] * x[8] * x[8] * x[8]
                       + x[10] * x[10] * x[10] * x[10] * x[1] + x[0] * x[9] * x[9] * x[9] * x[9]));
    }
}

// ---- the differentiation number types ---------------------------------------

template <typename T, typename Seed>
std::vector<T> fifth_t(const Vars& v, Seed seed)
{
    std::vector<T> x(nv), mono(n5);
    for (int j = 0; j < nv; ++j) {
        x[j] = T(v[j]);
        seed(j, x[j]);
    }
    x2b::eval_fifth_t<T>(x.data(), mono.data());
    return mono;
}

template <typename T>
double value_of(const T& t)
{
    return autodiff::val(t);
}

TEST(Poly2bDerivatives, ValuePartsEqualDoubleResults)
{
    // The value part of every operation is the double operation, so at
    // positive inputs every number type reproduces the double entries.
    const auto none = [](int, auto&) {};
    for (int set : {0, 1, 2}) {
        SCOPED_TRACE("input set " + std::to_string(set));
        const Vars v = varied(set);
        const auto ref = fifth(v);
        const auto r1 = fifth_t<Real1>(v, none);
        const auto r2 = fifth_t<Real2>(v, none);
        const auto d2 = fifth_t<Dual2>(v, none);
        const auto var = fifth_t<Var>(v, none);
        for (int k = 0; k < n5; ++k) {
            ASSERT_EQ(bits(value_of(r1[k])), bits(ref[k])) << "Real1, entry " << k;
            ASSERT_EQ(bits(value_of(r2[k])), bits(ref[k])) << "Real2, entry " << k;
            ASSERT_EQ(bits(value_of(d2[k])), bits(ref[k])) << "Dual2, entry " << k;
            ASSERT_EQ(bits(value_of(var[k])), bits(ref[k])) << "Variable, entry " << k;
        }
    }
}

TEST(Poly2bDerivatives, ForwardPartsAreExactPartialDerivatives)
{
    // Seeding x_j gives d/dx_j (and d2/dx_j2) of every entry; at
    // sixteenths all of them are exact.
    const Vars v = sixteenths();
    for (int j = 0; j < nv; ++j) {
        SCOPED_TRACE("seeded x" + std::to_string(j));
        const auto r1 = fifth_t<Real1>(v, [j](int i, Real1& t) { t[1] = i == j; });
        const auto r2 = fifth_t<Real2>(v, [j](int i, Real2& t) { t[1] = i == j; });
        for (int k = 0; k < n5; ++k) {
            const Entry& e = table()[k];
            ASSERT_EQ(r1[k][1], oracle(e, v, j)) << "Real1, entry " << k;
            ASSERT_EQ(r2[k][0], oracle(e, v)) << "Real2, entry " << k;
            ASSERT_EQ(r2[k][1], oracle(e, v, j)) << "Real2, entry " << k;
            ASSERT_EQ(r2[k][2], oracle(e, v, j, j)) << "Real2, entry " << k;
        }
    }
}

TEST(Poly2bDerivatives, DualPartsAreExactMixedDerivatives)
{
    const Vars v = sixteenths();
    for (int j = 0; j < nv; ++j) {
        for (int l = j; l < nv; ++l) {
            const auto d = fifth_t<Dual2>(v, [j, l](int i, Dual2& t) {
                t.val.grad = i == j;
                t.grad.val = i == l;
            });
            for (int k = 0; k < n5; ++k) {
                const Entry& e = table()[k];
                ASSERT_EQ(d[k].val.val, oracle(e, v)) << "entry " << k;
                ASSERT_EQ(d[k].val.grad, oracle(e, v, j)) << "entry " << k << ", x" << j;
                ASSERT_EQ(d[k].grad.val, oracle(e, v, l)) << "entry " << k << ", x" << l;
                ASSERT_EQ(d[k].grad.grad, oracle(e, v, j, l)) << "entry " << k << ", x" << j << ", x" << l;
            }
        }
    }
}

TEST(Poly2bDerivatives, SeededPowersOfX6)
{
    // x6 = 2 with unit derivative parts, all else zero: only x6^p survive,
    // with p 2^(p-1) as first and p (p-1) 2^(p-2) as second derivatives.
    std::vector<Real2> r(nv), rm(n5);
    std::vector<Dual2> d(nv), dm(n5);
    r[6] = Real2(2.0, 1.0, 0.0);
    d[6] = Dual2(Dual1(2.0, 1.0), Dual1(1.0, 0.0));
    x2b::eval_fifth_t<Real2>(r.data(), rm.data());
    x2b::eval_fifth_t<Dual2>(d.data(), dm.data());
    const std::vector<std::array<double, 4>> powers = {
        {2, 2, 1, 0}, {23, 4, 4, 2}, {133, 8, 12, 12}, {596, 16, 32, 48}, {1527, 32, 80, 160}};
    for (const auto& [k, v, d1, d2] : powers) {
        const int i = static_cast<int>(k);
        EXPECT_EQ(rm[i][0], v);
        EXPECT_EQ(rm[i][1], d1);
        EXPECT_EQ(rm[i][2], d2);
        EXPECT_EQ(dm[i].val.val, v);
        EXPECT_EQ(dm[i].val.grad, d1);
        EXPECT_EQ(dm[i].grad.val, d1);
        EXPECT_EQ(dm[i].grad.grad, d2);
    }
    EXPECT_EQ(rm[0][0], 0.0);
    EXPECT_EQ(dm[2268].grad.grad, 0.0);
}

TEST(Poly2bDerivatives, ReverseGraphsGiveExactGradientsAndHessians)
{
    const Vars v = sixteenths();
    Eigen::Matrix<Var, Eigen::Dynamic, 1> x(nv);
    for (int j = 0; j < nv; ++j) {
        x[j] = Var(v[j]);
    }
    std::vector<Var> mono(n5);
    x2b::eval_fifth_t<Var>(x.data(), mono.data());
    EXPECT_TRUE(mono[2].expr == x[6].expr); // entry 2 is x6 itself
    Eigen::VectorXd g;
    for (int k = 0; k < n5; ++k) {
        const Entry& e = table()[k];
        const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(mono[k], x, g);
        for (int j = 0; j < nv; ++j) {
            ASSERT_EQ(g[j], oracle(e, v, j)) << "entry " << k << ", x" << j;
            for (int l = 0; l < nv; ++l) {
                ASSERT_EQ(h(j, l), oracle(e, v, j, l)) << "entry " << k << ", x" << j << ", x" << l;
            }
        }
    }
}

} // namespace
