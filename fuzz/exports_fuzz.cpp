// libFuzzer target: every export on 18 doubles decoded from the input, bit
// patterns included (NaN payloads, infinities, denormals). Each call gets
// exact-size heap arrays, so the sanitizers see any access past them; every
// output element must be written and the input must stay as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "families.h"
#include "kestrane.h"

namespace {

// A signalling NaN: arithmetic never produces it, so an output element that
// still holds it was not written.
constexpr std::uint64_t canary = 0x7ff4dead0000beefull;

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

[[noreturn]] void fail(const char* name, const char* what, int index)
{
    std::fprintf(stderr, "%s: %s (element %d)\n", name, what, index);
    std::abort();
}

using Energy = double (*)(const double*);
using Derivative = void (*)(const double*, double*);

struct Family {
    int n;
    Energy energy;
    const char* energy_name;
    Derivative derivatives[3];
    const char* derivative_names[3];
};

#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {n, family, #family, {gradient, hessian_rev, hessian_fwd}, {#gradient, #hessian_rev, #hessian_fwd}},
const Family families[] = {KESTRANE_FAMILIES(X)};
#undef X

void expect_unchanged(const char* name, const double* in, const double* x, int n)
{
    for (int i = 0; i < n; ++i) {
        if (bits(in[i]) != bits(x[i])) {
            fail(name, "input changed", i);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    double x[18] = {};
    std::memcpy(x, data, size < sizeof x ? size : sizeof x);

    for (const Family& f : families) {
        std::unique_ptr<double[]> in(new double[f.n]);
        std::memcpy(in.get(), x, sizeof(double) * f.n);
        volatile double energy = f.energy(in.get());
        (void)energy;
        expect_unchanged(f.energy_name, in.get(), x, f.n);
        for (int d = 0; d < 3; ++d) {
            const int m = d == 0 ? f.n : f.n * f.n;
            std::unique_ptr<double[]> out(new double[m]);
            for (int i = 0; i < m; ++i) {
                std::memcpy(&out[i], &canary, sizeof canary);
            }
            f.derivatives[d](in.get(), out.get());
            for (int i = 0; i < m; ++i) {
                if (bits(out[i]) == canary) {
                    fail(f.derivative_names[d], "output element not written", i);
                }
            }
            expect_unchanged(f.derivative_names[d], in.get(), x, f.n);
        }
    }

    std::unique_ptr<double[]> copy(new double[18]);
    std::memcpy(copy.get(), x, sizeof x);
    volatile double total = calcSurface(copy.get(), nullptr);
    (void)total;
    expect_unchanged("calcSurface", copy.get(), x, 18);

    // The size queries and the banner take no input; they are called so that
    // every export runs under the sanitizers.
    const int sizes = getN() + get_p1b_dim() + get_p2b_dim() + get_p2b_4_dim() +
                      get_p2b_5_dim() + get_sapt_dim();
    if (sizes != 6 + 9 + 18 * 4 || std::strlen(get_version()) != 34) {
        fail("size queries", "unexpected answer", 0);
    }
    return 0;
}
