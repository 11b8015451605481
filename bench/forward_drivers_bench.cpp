// The forward derivative exports next to the one-direction-at-a-time
// algorithm they replaced (one Real<1,double> evaluation per coordinate, one
// nested-dual evaluation per pair of coordinates), run on the exported
// templates: before and after in one run. Compare each with the family's
// energy in exports_bench.cpp.
#include <benchmark/benchmark.h>

#include <vector>

#include "drivers.h"
#include "kestrane.h"
#include <kestrane/sapt-s.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

namespace {

const double pair[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                         0.31, 0.22, 3.62, 1.12, 0.93, 3.95, -0.61, -0.43, 3.31};

template <int N, kit::real1 (*Model)(const kit::real1*)>
void gradient_by_direction(benchmark::State& state)
{
    for (auto _ : state) {
        Eigen::Array<kit::real1, -1, 1> x(N);
        for (int i = 0; i < N; ++i) x[i] = pair[i];
        const Eigen::VectorXd g = autodiff::detail::gradient(
            kit::ModelAdapter<N, kit::real1, Model>{}, autodiff::detail::wrt(x), autodiff::detail::at(x));
        benchmark::DoNotOptimize(g.data());
    }
}

template <int N, kit::dual2 (*Model)(const kit::dual2*)>
void hessian_by_pair(benchmark::State& state)
{
    for (auto _ : state) {
        Eigen::Matrix<kit::dual2, -1, 1> x(N);
        for (int i = 0; i < N; ++i) x[i] = pair[i];
        kit::dual2 energy{};
        Eigen::Matrix<autodiff::detail::Dual<double, double>, -1, 1> g;
        const Eigen::MatrixXd m = autodiff::detail::hessian(kit::ModelAdapter<N, kit::dual2, Model>{},
                                                            autodiff::detail::wrt(x),
                                                            autodiff::detail::at(x), energy, g);
        benchmark::DoNotOptimize(m.data());
    }
}

template <void (*Derivative)(const double*, double*), int Size>
void one_pass(benchmark::State& state)
{
    std::vector<double> out(Size);
    for (auto _ : state) {
        Derivative(pair, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

#define FAMILY(name, model, g, hf, n)                                                              \
    BENCHMARK(gradient_by_direction<n, model>)->Name(name "/gradient/by_direction");               \
    BENCHMARK(one_pass<g, n>)->Name(name "/gradient/one_pass");                                    \
    BENCHMARK(hessian_by_pair<n, model>)->Name(name "/hessian_fwd/by_pair")->Unit(benchmark::kMicrosecond); \
    BENCHMARK(one_pass<hf, n * n>)->Name(name "/hessian_fwd/one_pass")->Unit(benchmark::kMicrosecond);

FAMILY("p1b", x1b::value_t, p1b_gradient, p1b_hessian_fwd, 9)
FAMILY("sapt_sr", x2b::sapt_sr_t, sapt_sr_gradient, sapt_sr_hessian_fwd, 18)
FAMILY("sapt_lr", x2b::sapt_lr_t, sapt_lr_gradient, sapt_lr_hessian_fwd, 18)
FAMILY("sapt", x2b::sapt_s_t, sapt_gradient, sapt_hessian_fwd, 18)
FAMILY("p2b_4", x2b::value_fourth_t, p2b_gradient_4, p2b_hessian_4_fwd, 18)
FAMILY("p2b_5", x2b::value_fifth_t, p2b_gradient_5, p2b_hessian_5_fwd, 18)
BENCHMARK(one_pass<x1b::gradient, 9>)->Name("x1b::gradient/one_pass");

} // namespace
