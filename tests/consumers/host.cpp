// A C++ host built against an installed kestrane through its CMake package:
// the namespaced functions and their templates over the differentiation
// layer's number types. Exits 1 unless every answer is the expected one.
#include <kestrane.h>
#include <kestrane/autodiff/autodiff.h>
#include <kestrane/x1b.h>
#include <kestrane/x2b.h>

#include <cstdio>

int main()
{
    const double t_shape[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                                0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
    bool ok = x2b::sapt_s(t_shape) == -1.1071234264662753;

    // One seeded direction of the one-body energy is that element of the
    // exported gradient, bit for bit.
    using autodiff::detail::Real;
    Real<1, double> a[9];
    for (int i = 0; i < 9; ++i) {
        a[i] = t_shape[i];
    }
    a[3][1] = 1.0;
    double gradient[9];
    p1b_gradient(t_shape, gradient);
    ok = ok && x1b::value_t(a)[1] == gradient[3];

    // A graph recorded through the library, its value the double energy.
    using autodiff::reverse::detail::Variable;
    Variable<double> x[18];
    for (int i = 0; i < 18; ++i) {
        x[i] = t_shape[i];
    }
    const Variable<double> e = x2b::sapt_s_t(x);
    ok = ok && e.value() == x2b::sapt_s(t_shape);

    std::printf("%s\nsapt %.17g\ndp1b/dx(O1) %.17g\n", get_version(), e.value(), gradient[3]);
    return ok ? 0 : 1;
}
