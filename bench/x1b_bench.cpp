#include <benchmark/benchmark.h>

#include "kestrane.h"
#include <kestrane/x1b.h>

namespace {

const double molecule[9] = {0.1, 0.05, 0, 1.2, 0.1, 0, -1.1, -0.2, 0.05};

void BM_p1b(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(p1b(molecule));
    }
}
BENCHMARK(BM_p1b);

void BM_x1b_value(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(x1b::value(molecule));
    }
}
BENCHMARK(BM_x1b_value);

} // namespace
