// The forward derivative exports next to the one-direction-at-a-time
// algorithm they replaced (one Real<1,double> evaluation per coordinate, one
// nested-dual evaluation per pair of coordinates), run on the exported
// templates: before and after in one run. Compare each with the family's
// energy in exports_bench.cpp.
#include <benchmark/benchmark.h>

#include "by_direction.h"
#include "kestrane.h"
#include "timed_derivative.h"
#include "worked.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

namespace {

template <int N, kestrane::internal::real1 (*Model)(const kestrane::internal::real1*)>
void gradient_by_direction(benchmark::State& state)
{
    for (auto _ : state) {
        const Eigen::VectorXd g = by_direction::gradient<N, Model>(worked::pair_near);
        benchmark::DoNotOptimize(g.data());
    }
}

template <int N, kestrane::internal::dual2 (*Model)(const kestrane::internal::dual2*)>
void hessian_by_pair(benchmark::State& state)
{
    for (auto _ : state) {
        const Eigen::MatrixXd m = by_direction::hessian<N, Model>(worked::pair_near);
        benchmark::DoNotOptimize(m.data());
    }
}

#define FAMILY(name, model, g, hf, n)                                                      \
    BENCHMARK(gradient_by_direction<n, model>)->Name(name "/gradient/by_direction");       \
    BENCHMARK(timed::derivative<g, n>)->Name(name "/gradient/one_pass");                   \
    BENCHMARK(hessian_by_pair<n, model>)                                                   \
        ->Name(name "/hessian_fwd/by_pair")                                                \
        ->Unit(benchmark::kMicrosecond);                                                   \
    BENCHMARK(timed::derivative<hf, n * n>)                                                \
        ->Name(name "/hessian_fwd/one_pass")                                               \
        ->Unit(benchmark::kMicrosecond);

FAMILY("p1b", x1b::value_t, p1b_gradient, p1b_hessian_fwd, 9)
FAMILY("sapt_sr", x2b::sapt_sr_t, sapt_sr_gradient, sapt_sr_hessian_fwd, 18)
FAMILY("sapt_lr", x2b::sapt_lr_t, sapt_lr_gradient, sapt_lr_hessian_fwd, 18)
FAMILY("sapt", x2b::sapt_s_t, sapt_gradient, sapt_hessian_fwd, 18)
FAMILY("p2b_4", x2b::value_fourth_t, p2b_gradient_4, p2b_hessian_4_fwd, 18)
FAMILY("p2b_5", x2b::value_fifth_t, p2b_gradient_5, p2b_hessian_5_fwd, 18)
BENCHMARK(timed::derivative<x1b::gradient, 9>)->Name("x1b::gradient/one_pass");

} // namespace
