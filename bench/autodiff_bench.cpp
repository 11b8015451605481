// Cost of the differentiation layer: expression nodes built and released,
// and the three drivers on a function of a few thousand operations shaped
// like a two-body energy (distances, Morse-type variables, a polynomial).
#include <kestrane/autodiff/autodiff.h>

#include "worked.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using autodiff::detail::Dual;
using autodiff::detail::Real;
using autodiff::reverse::detail::Variable;
using R1 = Real<1, double>;
using D1 = Dual<double, double>;
using D2 = Dual<D1, D1>;
using V = Variable<double>;

using worked::pair_near;

// 15 distances -> 15 variables -> 600 products of four variables: about
// 2,600 operations.
template <typename T>
T energy(const T* x)
{
    using std::exp;
    using std::sqrt;
    T v[15];
    int k = 0;
    for (int i = 0; i < 6; ++i) {
        for (int j = i + 1; j < 6; ++j, ++k) {
            const T dx = x[3 * i] - x[3 * j];
            const T dy = x[3 * i + 1] - x[3 * j + 1];
            const T dz = x[3 * i + 2] - x[3 * j + 2];
            const T r = sqrt((dx * dx + dy * dy) + dz * dz);
            v[k] = exp(T(0.9) * (T(2.1) - r)) / r;
        }
    }
    T sum = T(0.0);
    for (int t = 0; t < 600; ++t) {
        const T term = v[t % 15] * v[(t * 7 + 3) % 15] * v[(t * 11 + 5) % 15] * v[(t / 15) % 15];
        sum = sum + T(1e-3 * (t % 17 - 8)) * term;
    }
    return sum;
}

void BM_NodesBuildAndRelease(benchmark::State& state)
{
    const V a(1.5), b(0.25);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        V y = a;
        for (int i = 0; i < n / 2; ++i) y = y * a + b; // two nodes per turn
        benchmark::DoNotOptimize(y.value());
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NodesBuildAndRelease)->Arg(1 << 16);

// The 18 coordinates of the pair as numbers of a differentiation vector.
template <typename Vector>
Vector coordinates()
{
    Vector x(18);
    for (int i = 0; i < 18; ++i) x[i] = pair_near[i];
    return x;
}

// The energy of a differentiation vector, as the exports' model adapter
// takes it: copied into a local array first.
template <typename T, typename Vector>
T energy_of(const Vector& v)
{
    T y[18];
    for (int i = 0; i < 18; ++i) y[i] = v[i];
    return energy(y);
}

void BM_Gradient(benchmark::State& state)
{
    using Vector = Eigen::Array<R1, -1, 1>;
    for (auto _ : state) {
        Vector x = coordinates<Vector>();
        const Eigen::VectorXd g = autodiff::detail::gradient(
            energy_of<R1, Vector>, autodiff::detail::wrt(x), autodiff::detail::at(x));
        benchmark::DoNotOptimize(g.data());
    }
}
BENCHMARK(BM_Gradient)->Unit(benchmark::kMicrosecond);

void BM_HessianForward(benchmark::State& state)
{
    using Vector = Eigen::Matrix<D2, -1, 1>;
    for (auto _ : state) {
        Vector x = coordinates<Vector>();
        D2 u;
        Eigen::Matrix<D1, -1, 1> g;
        const Eigen::MatrixXd h = autodiff::detail::hessian(
            energy_of<D2, Vector>, autodiff::detail::wrt(x), autodiff::detail::at(x), u, g);
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_HessianForward)->Unit(benchmark::kMicrosecond);

using Leaves = Eigen::Matrix<V, -1, 1>;

// Graph recording, Hessian and release, as one reverse-mode export does.
void BM_HessianReverse(benchmark::State& state)
{
    for (auto _ : state) {
        const Leaves x = coordinates<Leaves>();
        const V e = energy_of<V>(x);
        Eigen::VectorXd g;
        const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(e, x, g);
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_HessianReverse)->Unit(benchmark::kMicrosecond);

// The Hessian alone, on a recorded graph.
void BM_HessianReverseSweepsOnly(benchmark::State& state)
{
    const Leaves x = coordinates<Leaves>();
    const V e = energy_of<V>(x);
    for (auto _ : state) {
        Eigen::VectorXd g;
        const Eigen::MatrixXd h = autodiff::reverse::detail::hessian(e, x, g);
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_HessianReverseSweepsOnly)->Unit(benchmark::kMicrosecond);

} // namespace
