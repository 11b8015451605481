// Energy, gradient and both Hessians of every family through the exports;
// compare the times of one family within one run (gradient / energy etc.).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "families.h"
#include "kestrane.h"
#include "timed_derivative.h"
#include "worked.h"

namespace {

// The same pair geometry from worked.h is passed unchanged to every energy call, so the energies
// of the families are timed on one input.
const double* const pair = worked::pair_near;

// Each family's energy function is a template argument, so every family gets its own benchmark and
// the call in the loop is direct.
template <double (*Energy)(const double*)>
void energy(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Energy(pair));
    }
}

void total(benchmark::State& state)
{
    // calcSurface takes a non-const pointer, so the pair is copied once into a local array,
    // outside the timed loop.
    double x[18];
    std::copy(pair, pair + 18, x);
    for (auto _ : state) {
        benchmark::DoNotOptimize(calcSurface(x, nullptr));
    }
}

// Each family row registers four benchmarks named after it; the Hessians write n * n values, e.g.
// 324 for an 18-coordinate family, and report microseconds.
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror)                            \
    BENCHMARK(energy<family>)->Name(#family "/energy");                                            \
    BENCHMARK(timed::derivative<gradient, n>)->Name(#family "/gradient");                          \
    BENCHMARK(timed::derivative<hessian_rev, n * n>)                                               \
        ->Name(#family "/hessian_rev")                                                             \
        ->Unit(benchmark::kMicrosecond);                                                           \
    BENCHMARK(timed::derivative<hessian_fwd, n * n>)                                               \
        ->Name(#family "/hessian_fwd")                                                             \
        ->Unit(benchmark::kMicrosecond);
KESTRANE_FAMILIES(X)
#undef X
BENCHMARK(total)->Name("calcSurface");

} // namespace
