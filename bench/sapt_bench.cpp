// Cost of one evaluation of the baseline and its parts, in double and in
// each differentiation number type (one seeded direction for the forward
// types, graph construction only for the reverse type).
#include <benchmark/benchmark.h>

#include "engines/numbers.h"
#include <kestrane/sapt-s.h>
#include "worked.h"

namespace {

using worked::t_shape;

template <double (*F)(const double*)>
void BM_SaptDouble(benchmark::State& state)
{
    double x[18];
    for (int k = 0; k < 18; ++k) {
        x[k] = t_shape[k];
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(F(x));
    }
}

BENCHMARK_TEMPLATE(BM_SaptDouble, x2b::sapt_sr)->Name("sapt_sr/double");
BENCHMARK_TEMPLATE(BM_SaptDouble, x2b::sapt_lr)->Name("sapt_lr/double");
BENCHMARK_TEMPLATE(BM_SaptDouble, x2b::sapt_s)->Name("sapt_s/double");

template <typename T>
void BM_SaptNumber(benchmark::State& state)
{
    T x[18];
    for (int k = 0; k < 18; ++k) {
        x[k] = T(t_shape[k]);
    }
    for (auto _ : state) {
        T e = x2b::sapt_s_t<T>(x);
        benchmark::DoNotOptimize(e);
    }
}

BENCHMARK_TEMPLATE(BM_SaptNumber, kestrane::internal::real1)->Name("sapt_s/real1");
BENCHMARK_TEMPLATE(BM_SaptNumber, kestrane::internal::real2)->Name("sapt_s/real2");
BENCHMARK_TEMPLATE(BM_SaptNumber, kestrane::internal::dual2)->Name("sapt_s/dual2");
BENCHMARK_TEMPLATE(BM_SaptNumber, kestrane::internal::var)->Name("sapt_s/var");

} // namespace
