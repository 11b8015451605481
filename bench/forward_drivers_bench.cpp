// The forward derivative exports next to the one-direction-at-a-time
// algorithm (one Real<1,double> evaluation per coordinate, one nested-dual
// evaluation per pair of coordinates), run on the exported templates: both in
// one run. Compare each with the family's
// energy in exports_bench.cpp.
#include <benchmark/benchmark.h>

#include "by_direction.h"
#include "families.h"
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

#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror)                            \
    BENCHMARK(gradient_by_direction<n, model>)->Name(#family "/gradient/by_direction");            \
    BENCHMARK(timed::derivative<gradient, n>)->Name(#family "/gradient/one_pass");                 \
    BENCHMARK(hessian_by_pair<n, model>)                                                           \
        ->Name(#family "/hessian_fwd/by_pair")                                                     \
        ->Unit(benchmark::kMicrosecond);                                                           \
    BENCHMARK(timed::derivative<hessian_fwd, n * n>)                                               \
        ->Name(#family "/hessian_fwd/one_pass")                                                    \
        ->Unit(benchmark::kMicrosecond);
KESTRANE_FAMILIES(X)
#undef X

BENCHMARK(timed::derivative<x1b::gradient, 9>)->Name("x1b::gradient/one_pass");

} // namespace
