// Every export on a thread with a small stack, as hosts start worker threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "instrumented.h"
#include "families.h"
#include "kestrane.h"

namespace {

const double pair[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                         0.31, 0.22, 3.62, 1.12, 0.93, 3.95, -0.61, -0.43, 3.31};
double out[324];
double result;

// Exports by name, each called once on the pair (its first half for p1b).
struct Export {
    const char* name;
    void (*call)();
};

#define CALL(f, ...) {#f, [] { __VA_ARGS__; }}
#define DERIVATIVE(f, x) CALL(f, f(x, out))
const Export exports[] = {
    CALL(getN, result = getN()),
    CALL(get_p1b_dim, result = get_p1b_dim()),
    CALL(get_p2b_dim, result = get_p2b_dim()),
    CALL(get_p2b_4_dim, result = get_p2b_4_dim()),
    CALL(get_p2b_5_dim, result = get_p2b_5_dim()),
    CALL(get_sapt_dim, result = get_sapt_dim()),
    CALL(get_version, result = get_version()[0]),
#define ENERGY(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) CALL(family, result = family(pair)),
    KESTRANE_FAMILIES(ENERGY)
#undef ENERGY
    CALL(calcSurface, double copy[18]; std::memcpy(copy, pair, sizeof copy);
         result = calcSurface(copy, nullptr)),
#define FAMILY(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    DERIVATIVE(gradient, pair), DERIVATIVE(hessian_rev, pair), DERIVATIVE(hessian_fwd, pair),
    KESTRANE_FAMILIES(FAMILY)
};
#undef FAMILY
#undef DERIVATIVE
#undef CALL

constexpr unsigned char paint = 0xa5;

struct Job {
    void (*call)();
    std::size_t used; // bytes of the thread's stack that were touched
};

// Paints the unused part of this thread's stack, below the current frame
// with a margin for the calls made from here.
__attribute__((noinline)) void paint_stack(char* low)
{
    char* here = static_cast<char*>(__builtin_frame_address(0));
    std::memset(low, paint, static_cast<std::size_t>(here - 256 - low));
}

void* run(void* argument)
{
    Job& job = *static_cast<Job*>(argument);
    pthread_attr_t attr;
    void* address = nullptr;
    std::size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    char* low = static_cast<char*>(address);
    paint_stack(low);
    job.call();
    const char* touched = low;
    while (touched < low + size && static_cast<unsigned char>(*touched) == paint) {
        ++touched;
    }
    job.used = static_cast<std::size_t>(low + size - touched);
    return nullptr;
}

// Runs call on a new thread with a 64 KiB stack; returns the bytes of that
// stack it touched, thread start included.
std::size_t stack_used(void (*call)())
{
    Job job{call, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, run, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started || pthread_join(thread, nullptr) != 0) {
        ADD_FAILURE() << "no thread";
    }
    return job.used;
}

TEST(SmallStacks, EveryExportRunsOnA64KiBThread)
{
#ifdef KESTRANE_INSTRUMENTED
    GTEST_SKIP() << "sanitizers enlarge every frame; the stack need is that of the plain build";
#endif
    // What a host can count on: the whole need, thread start included, well
    // inside 64 KiB.
    constexpr std::size_t limit = 48 * 1024;
    const std::size_t empty = stack_used([] {});
    for (const Export& e : exports) {
        // Once on this thread first: the dynamic linker binds the symbol on
        // its first call, with a stack need of its own.
        e.call();
        const std::size_t used = stack_used(e.call);
        std::printf("%-20s %6zu bytes of stack, %6zu above an empty thread\n", e.name, used,
                    used - empty);
        EXPECT_LE(used, limit) << e.name;
    }
}

} // namespace
