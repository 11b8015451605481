// One call of the two-body monomial evaluators per number type. For the
// reverse-mode variables a call includes building the expression graph and
// releasing the previous call's graph when the outputs are reassigned.
#include <array>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include <kestrane/autodiff/autodiff.h>

#include <kestrane/x2b.h>

namespace {

using Real1 = autodiff::detail::Real<1, double>;
using Real2 = autodiff::detail::Real<2, double>;
using Dual2 = autodiff::detail::Dual<autodiff::detail::Dual<double, double>,
                                     autodiff::detail::Dual<double, double>>;
using Var = autodiff::reverse::detail::Variable<double>;

template <typename T, int N, void (*Eval)(T*, T*)>
void run(benchmark::State& state)
{
    std::array<T, x2b::num_vars> x;
    for (int j = 0; j < x2b::num_vars; ++j) {
        x[j] = T(std::exp(-0.1 * j) / (1.0 + j)); // typical two-body variables: positive, below 1
    }
    std::vector<T> mono(N);
    for (auto _ : state) {
        Eval(x.data(), mono.data());
        benchmark::DoNotOptimize(mono.data());
        benchmark::ClobberMemory();
    }
}

template <typename T>
void BM_eval_fourth(benchmark::State& state)
{
    run<T, x2b::num_linear_params_fourth, x2b::eval_fourth_t<T>>(state);
}

template <typename T>
void BM_eval_fifth(benchmark::State& state)
{
    run<T, x2b::num_linear_params_fifth, x2b::eval_fifth_t<T>>(state);
}

BENCHMARK_TEMPLATE(BM_eval_fourth, double);
BENCHMARK_TEMPLATE(BM_eval_fourth, Real1);
BENCHMARK_TEMPLATE(BM_eval_fourth, Real2);
BENCHMARK_TEMPLATE(BM_eval_fourth, Dual2);
BENCHMARK_TEMPLATE(BM_eval_fourth, Var);
BENCHMARK_TEMPLATE(BM_eval_fifth, double);
BENCHMARK_TEMPLATE(BM_eval_fifth, Real1);
BENCHMARK_TEMPLATE(BM_eval_fifth, Real2);
BENCHMARK_TEMPLATE(BM_eval_fifth, Dual2);
BENCHMARK_TEMPLATE(BM_eval_fifth, Var);

} // namespace
