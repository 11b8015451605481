// Energy, gradient and both Hessians of every family through the exports;
// compare the times of one family within one run (gradient / energy etc.).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "kestrane.h"
#include "timed_derivative.h"
#include "worked.h"

namespace {

const double* const pair = worked::pair_near;

template <double (*Energy)(const double*)>
void energy(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Energy(pair));
    }
}

void total(benchmark::State& state)
{
    double x[18];
    std::copy(pair, pair + 18, x);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calcSurface(x, nullptr));
    }
}

#define FAMILY(name, e, g, hr, hf, n)                                                                  \
    BENCHMARK(energy<e>)->Name(name "/energy");                                                        \
    BENCHMARK(timed::derivative<g, n>)->Name(name "/gradient");                                        \
    BENCHMARK(timed::derivative<hr, n * n>)->Name(name "/hessian_rev")->Unit(benchmark::kMicrosecond); \
    BENCHMARK(timed::derivative<hf, n * n>)->Name(name "/hessian_fwd")->Unit(benchmark::kMicrosecond);

FAMILY("p1b", p1b, p1b_gradient, p1b_hessian_rev, p1b_hessian_fwd, 9)
FAMILY("sapt_sr", sapt_sr, sapt_sr_gradient, sapt_sr_hessian_rev, sapt_sr_hessian_fwd, 18)
FAMILY("sapt_lr", sapt_lr, sapt_lr_gradient, sapt_lr_hessian_rev, sapt_lr_hessian_fwd, 18)
FAMILY("sapt", sapt, sapt_gradient, sapt_hessian_rev, sapt_hessian_fwd, 18)
FAMILY("p2b_4", p2b_4, p2b_gradient_4, p2b_hessian_4_rev, p2b_hessian_4_fwd, 18)
FAMILY("p2b_5", p2b_5, p2b_gradient_5, p2b_hessian_5_rev, p2b_hessian_5_fwd, 18)
BENCHMARK(total)->Name("calcSurface");

} // namespace
