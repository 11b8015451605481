// The two fits of the two-body model, each described once: its degree, its
// monomials, the public templates that evaluate it (its x2b::num_vars
// variables, its monomials, its energy), its range factors, the coefficients
// its definition fixes and its table. The library's energies, the lane code
// of the derivative drivers and the fit program all read these descriptions.
#pragma once

#include <cstdint>
#include <iterator>

#include <kestrane/poly-2b.h>
#include <kestrane/x2b.h>

namespace kestrane::internal {

// Range factors k (1/angstrom) of the five kinds of atom pairs.
struct RangeFactors {
    double co_intra, oo_intra, cc_inter, co_inter, oo_inter;
};

// A coefficient that the model's definition fixes: kept bit for bit by every
// refit.
struct FixedRow {
    int index;
    std::uint64_t bits;
};

// The fixed rows of one fit, in index order.
struct FixedRows {
    const FixedRow* first;
    const FixedRow* last;
    constexpr const FixedRow* begin() const { return first; }
    constexpr const FixedRow* end() const { return last; }
};

inline constexpr FixedRow fixed_rows_fourth[] = {
    {0, 0xc015c91af4ef239aULL}, {1, 0x405cdf2da863a58aULL}, {2, 0xc059a1a8daa10ea8ULL},
    {3, 0xc0600a5cf2e02abeULL}, {4, 0xc067e6a8b1119c18ULL}, {5, 0x404c13291bc54feeULL},
    {595, 0x403be01717d5e85bULL},
};

inline constexpr FixedRow fixed_rows_fifth[] = {
    {0, 0xc02aac234b4e1388ULL},   {1, 0x4020a930f23dbfa8ULL},    {2, 0x402a1479ad5fb3dcULL},
    {3, 0xc055098133d46ecaULL},   {4, 0xc0487d0b7e3ff232ULL},    {5, 0xc01b697983068f02ULL},
    {596, 0x403365af357a1b23ULL}, {2267, 0xc01c82d3f3d77d46ULL}, {2268, 0x0000000000000000ULL},
};

// The fit of degree 4 or 5.
template <int Degree>
struct Fit {
    static_assert(Degree == 4 || Degree == 5, "the two-body fits are of fourth and fifth degree");
    static constexpr bool fourth = Degree == 4;

    static constexpr int degree = Degree;
    static constexpr const char* name = fourth ? "fourth" : "fifth";
    static constexpr int monomials = fourth ? x2b::num_linear_params_fourth : x2b::num_linear_params_fifth;
    static constexpr RangeFactors range =
        fourth ? RangeFactors{x2b::m_k_CO_intra_fourth, x2b::m_k_OO_intra_fourth, x2b::m_k_CC_inter_fourth,
                              x2b::m_k_CO_inter_fourth, x2b::m_k_OO_inter_fourth}
               : RangeFactors{x2b::m_k_CO_intra_fifth, x2b::m_k_OO_intra_fifth, x2b::m_k_CC_inter_fifth,
                              x2b::m_k_CO_inter_fifth, x2b::m_k_OO_inter_fifth};
    static constexpr const double* table = fourth ? x2b::poly_fourth : x2b::poly_fifth;
    static constexpr FixedRows fixed = fourth ? FixedRows{std::begin(fixed_rows_fourth), std::end(fixed_rows_fourth)}
                                              : FixedRows{std::begin(fixed_rows_fifth), std::end(fixed_rows_fifth)};

    // The variables and the switching factor, the monomials, and the energy
    // with the committed table: the fit's public templates.
    template <typename T>
    static void variables(const T* xyz, T* v, T& s)
    {
        if constexpr (fourth) x2b::cart_to_vars_fourth_t<T>(xyz, v, s);
        else x2b::cart_to_vars_fifth_t<T>(xyz, v, s);
    }
    template <typename T>
    static void evaluate(T* v, T* mono)
    {
        if constexpr (fourth) x2b::eval_fourth_t<T>(v, mono);
        else x2b::eval_fifth_t<T>(v, mono);
    }
    template <typename T>
    static T energy(const T* xyz)
    {
        if constexpr (fourth) return x2b::value_fourth_t<T>(xyz);
        else return x2b::value_fifth_t<T>(xyz);
    }
};

using FourthDegree = Fit<4>;
using FifthDegree = Fit<5>;

// X(F) for each fit.
#define KESTRANE_FOR_EACH_FIT(X) X(kestrane::internal::FourthDegree) X(kestrane::internal::FifthDegree)

} // namespace kestrane::internal
