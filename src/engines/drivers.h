// The three ways the exports differentiate a model: a gradient in
// first-order forward numbers, a Hessian from one recorded reverse-mode
// evaluation, and a Hessian in second-order dual numbers. Each is written
// once; an export names its model and its size.
//
// The forward drivers evaluate the model once, in numbers that carry every
// direction (or every pair of directions) at once; each lane performs
// exactly the operations of one evaluation in Real<1,double> or in the nested
// dual with that direction (pair) seeded, so the results keep their bits.
#pragma once

#include <vector>

#include "numbers.h"
#include "engines/reverse/recorded-hessian.h"
#include "engines/reverse/recorded.h"

namespace kestrane::internal {

// One evaluation; tangent i is the seed of coordinate i.
template <int N, MultiReal<N> (*Model)(const MultiReal<N>*)>
void gradient_of(const double* xyz, double* out)
{
    MultiReal<N> x[N];
    for (int i = 0; i < N; ++i) {
        x[i] = xyz[i];
        x[i].d[i] = 1.0;
    }
    const MultiReal<N> e = Model(x);
    for (int j = 0; j < N; ++j) {
        out[j] = e.d[j];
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

// One evaluation; the lane of the pair i <= j is the nested dual seeded in
// x_i's outer and x_j's inner part, mirrored so that the output is exactly
// symmetric. Every lane lives in the call's own pool.
template <int N, MultiDual<N> (*Model)(const MultiDual<N>*)>
void hessian_fwd_of(const double* xyz, double* out)
{
    LanePool<N> pool;
    MultiDual<N> x[N];
    for (int i = 0; i < N; ++i) {
        x[i] = MultiDual<N>::variable(xyz[i], i, pool);
    }
    const MultiDual<N> e = Model(x);
    for (int i = 0; i < N; ++i) {
        for (int j = i; j < N; ++j) {
            const double h = e.second(i, j);
            out[N * j + i] = h;
            out[N * i + j] = h;
        }
    }
}

} // namespace kestrane::internal
