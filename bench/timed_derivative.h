// The benchmark of one derivative export on the bent pair of worked.h, its
// output of Size values.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "worked.h"

namespace timed {

template <void (*Derivative)(const double*, double*), int Size>
void derivative(benchmark::State& state)
{
    std::vector<double> out(Size);
    for (auto _ : state) {
        Derivative(worked::pair_near, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace timed
