/*
 * Builds the two FitKind records from the library's fit descriptions and makes coefficient tables
 * that hold only the fixed coefficients.
 */
#include "fits.h"

#include <cstring>

#include "models/x2b-energy.h"

namespace fit {

namespace {

template <typename F>
FitKind kind_of()
{
    // energy evaluates the library's formula with any given table, while library evaluates the fit
    // with its committed table.
    return {F::name,
            F::monomials,
            F::template variables<double>,
            F::template evaluate<double>,
            kestrane::internal::energy<F, double>,
            F::template energy<double>,
            {F::fixed.begin(), F::fixed.end()}};
}

} // namespace

const FitKind kFourth = kind_of<kestrane::internal::FourthDegree>();
const FitKind kFifth = kind_of<kestrane::internal::FifthDegree>();

std::vector<double> fixed_rows(const FitKind& kind)
{
    std::vector<double> c(kind.n, 0.0);
    for (const auto& f : kind.fixed) {
        // Copies the stored bits into the double unchanged, so each fixed coefficient is exact to
        // the bit.
        std::memcpy(&c[f.index], &f.bits, sizeof(double));
    }
    return c;
}

} // namespace fit
