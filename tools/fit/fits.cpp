#include "fits.h"

#include <cstring>

#include <kestrane/poly-2b.h>
#include <kestrane/x2b.h>

#include "models/x2b-energy.h"

namespace fit {

const FitKind kFourth{
    "fourth", x2b::num_linear_params_fourth, x2b::cart_to_vars_fourth, x2b::eval_fourth,
    kestrane::internal::energy<x2b::num_linear_params_fourth, double, x2b::cart_to_vars_fourth_t<double>, x2b::eval_fourth_t<double>>,
    x2b::value_fourth,
    {{0, 0xc015c91af4ef239aULL},
     {1, 0x405cdf2da863a58aULL},
     {2, 0xc059a1a8daa10ea8ULL},
     {3, 0xc0600a5cf2e02abeULL},
     {4, 0xc067e6a8b1119c18ULL},
     {5, 0x404c13291bc54feeULL},
     {595, 0x403be01717d5e85bULL}}};

const FitKind kFifth{
    "fifth", x2b::num_linear_params_fifth, x2b::cart_to_vars_fifth, x2b::eval_fifth,
    kestrane::internal::energy<x2b::num_linear_params_fifth, double, x2b::cart_to_vars_fifth_t<double>, x2b::eval_fifth_t<double>>,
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

std::vector<double> fixed_rows(const FitKind& kind)
{
    std::vector<double> c(kind.n, 0.0);
    for (const auto& f : kind.fixed) {
        std::memcpy(&c[f.first], &f.second, sizeof(double));
    }
    return c;
}

} // namespace fit
