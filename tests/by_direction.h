// The one-direction-at-a-time algorithm of forward differentiation, on the
// exported model templates: one Real<1,double> evaluation
// per coordinate (coordinate i seeded in evaluation i) for the gradient, one
// nested-dual evaluation per pair j >= i, mirrored, for the Hessian. The
// oracle of the forward-driver tests and the baseline of their benchmarks.
#pragma once

#include <Eigen/Core>

#include "engines/drivers.h"

namespace by_direction {

// Copies the differentiation vector (value and seeds) into a local array and
// evaluates the model.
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

template <int N, kestrane::internal::real1 (*Model)(const kestrane::internal::real1*)>
Eigen::VectorXd gradient(const double* xyz)
{
    Eigen::Array<kestrane::internal::real1, -1, 1> x(N);
    for (int i = 0; i < N; ++i) x[i] = xyz[i];
    return autodiff::detail::gradient(ModelAdapter<N, kestrane::internal::real1, Model>{},
                                      autodiff::detail::wrt(x), autodiff::detail::at(x));
}

template <int N, kestrane::internal::dual2 (*Model)(const kestrane::internal::dual2*)>
Eigen::MatrixXd hessian(const double* xyz)
{
    Eigen::Matrix<kestrane::internal::dual2, -1, 1> x(N);
    for (int i = 0; i < N; ++i) x[i] = xyz[i];
    kestrane::internal::dual2 energy{};
    Eigen::Matrix<autodiff::detail::Dual<double, double>, -1, 1> g;
    return autodiff::detail::hessian(ModelAdapter<N, kestrane::internal::dual2, Model>{}, autodiff::detail::wrt(x),
                                     autodiff::detail::at(x), energy, g);
}

} // namespace by_direction
