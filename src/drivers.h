// The three ways the exports differentiate a model: a gradient in
// first-order forward numbers, a Hessian from one recorded reverse-mode
// evaluation, and a Hessian in second-order dual numbers. Each is written
// once; an export names its model and its size.
#pragma once

#include <vector>

#include <Eigen/Core>

#include "numbers.h"
#include "recorded-hessian.h"
#include "recorded.h"

namespace kit {

// The model adapter: copies the differentiation vector (value and seeds, or
// shared reverse-mode leaves) into a local array and evaluates the model.
template <int N, typename Number, Number (*Model)(const Number*)>
struct ModelAdapter {
    template <typename Vector>
    Number operator()(const Vector& x) const
    {
        Number y[N] = {};
        for (int i = 0; i < N; ++i) {
            y[i] = x[i];
        }
        return Model(y);
    }
};

// N evaluations, coordinate i seeded in evaluation i.
template <int N, real1 (*Model)(const real1*)>
void gradient_of(const double* xyz, double* out)
{
    Eigen::Array<real1, -1, 1> x(N);
    for (int i = 0; i < N; ++i) {
        x[i] = xyz[i];
    }
    const Eigen::VectorXd g = autodiff::detail::gradient(
        ModelAdapter<N, real1, Model>{}, autodiff::detail::wrt(x), autodiff::detail::at(x));
    for (int j = 0; j < N; ++j) {
        out[j] = g[j];
    }
}

// Whether the reverse-mode Hessian is copied as computed, or its lower
// triangle mirrored so that the output is exactly symmetric.
enum class Mirror { none, lower };

// One evaluation recorded in the call's arena, differentiated twice. The
// graph and the Hessian's bits are those of the public reverse-mode variable
// and Hessian on the same model.
template <int N, recorded (*Model)(const recorded*), Mirror mirror = Mirror::none>
void hessian_rev_of(const double* xyz, double* out)
{
    recording::Arena arena;
    recorded x[N];
    for (int i = 0; i < N; ++i) {
        x[i] = arena.leaf(xyz[i], i + 1);
    }
    const recorded energy = Model(x);
    std::vector<double> m(N * N);
    recorded_hessian<N>(energy, m.data());
    for (int j = 0; j < N; ++j) {
        for (int k = 0; k < N; ++k) {
            out[N * j + k] = m[N * j + k];
            if (mirror == Mirror::lower) {
                out[N * k + j] = m[N * j + k];
            }
        }
    }
}

// N(N+1)/2 evaluations in second-order dual numbers; exactly symmetric.
template <int N, dual2 (*Model)(const dual2*)>
void hessian_fwd_of(const double* xyz, double* out)
{
    Eigen::Matrix<dual2, -1, 1> x(N);
    for (int i = 0; i < N; ++i) {
        x[i] = xyz[i];
    }
    dual2 energy{};
    Eigen::Matrix<autodiff::detail::Dual<double, double>, -1, 1> g;
    const Eigen::MatrixXd m = autodiff::detail::hessian(ModelAdapter<N, dual2, Model>{},
                                                        autodiff::detail::wrt(x),
                                                        autodiff::detail::at(x), energy, g);
    for (int j = 0; j < N; ++j) {
        for (int k = 0; k < N; ++k) {
            out[N * j + k] = m(j, k);
        }
    }
}

} // namespace kit
