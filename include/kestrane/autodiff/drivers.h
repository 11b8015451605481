// Forward-mode drivers: gradient with first-order numbers, Hessian with
// second-order dual numbers, and the wrt/at argument wrappers.
#pragma once

#include <tuple>

#include <Eigen/Core>

#include "dual.h"
#include "eigen.h"
#include "real.h"

namespace autodiff {
namespace detail {

// The variables of differentiation.
template <typename... Args>
struct Wrt {
    std::tuple<Args&...> args;
};

// The point of evaluation.
template <typename... Args>
struct At {
    std::tuple<Args&...> args;
};

template <typename... Args>
Wrt<Args...> wrt(Args&... args)
{
    return Wrt<Args...>{std::tie(args...)};
}

template <typename... Args>
At<Args...> at(Args&... args)
{
    return At<Args...>{std::tie(args...)};
}

// Resets a seed on every way out, exceptions included, so the caller's
// vector is left without derivative parts.
template <typename Reset>
class SeedGuard {
public:
    explicit SeedGuard(Reset reset) : reset_(reset) {}
    SeedGuard(const SeedGuard&) = delete;
    SeedGuard& operator=(const SeedGuard&) = delete;
    ~SeedGuard() { reset_(); }

private:
    Reset reset_;
};

// Gradient of f at x with respect to x by n evaluations: for i = 0..n-1 the
// derivative part of x[i] is 1 during evaluation i and 0 otherwise.
template <typename F, typename X, typename P>
Eigen::VectorXd gradient(const F& f, Wrt<X> w, At<P> a)
{
    X& x = std::get<0>(w.args);
    const P& point = std::get<0>(a.args);
    const Eigen::Index n = x.size();
    Eigen::VectorXd g(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        x[i][1] = 1.0;
        SeedGuard reset([&x, i] { x[i][1] = 0.0; });
        const auto u = f(point);
        g[i] = u[1];
    }
    return g;
}

// Hessian of f at x with second-order dual numbers, one evaluation per pair
// j >= i: x[i] gets the second-pair seed (x[i].grad = (1, 0)) and x[j] the
// first-pair seed (x[j].val.grad = 1). The result u then holds the value,
// d/dx_j, d/dx_i and d2/dx_i dx_j. g[i] receives d/dx_i; M is mirrored
// exactly. n(n+1)/2 evaluations.
template <typename F, typename X, typename P, typename U, typename G>
Eigen::MatrixXd hessian(const F& f, Wrt<X> w, At<P> a, U& u, G& g)
{
    X& x = std::get<0>(w.args);
    const P& point = std::get<0>(a.args);
    const Eigen::Index n = x.size();
    g.resize(n);
    Eigen::MatrixXd m(n, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = i; j < n; ++j) {
            x[i].grad.val = 1.0;
            x[j].val.grad = 1.0;
            SeedGuard reset([&x, i, j] {
                x[i].grad.val = 0.0;
                x[j].val.grad = 0.0;
            });
            u = f(point);
            g[i] = u.grad.val;
            m(j, i) = u.grad.grad;
            m(i, j) = m(j, i);
        }
    }
    return m;
}

} // namespace detail
} // namespace autodiff
