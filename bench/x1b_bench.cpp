/*
 * Times one call of the p1b export and of x1b::value on the same bent molecule from worked.h, for
 * comparison within one run.
 */
#include <benchmark/benchmark.h>

#include "kestrane.h"
#include <kestrane/x1b.h>
#include "worked.h"

namespace {

const double* const molecule = worked::bent_molecule;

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
