// Allocation failure inside a derivative export: the k-th allocation of one
// p2b_hessian_5_rev call fails, for every k or a sample spread over the call;
// likewise for every allocation of the gradient and forward-Hessian exports.
// std::bad_alloc must leave the export, the output must be untouched and
// every block allocated so far must be freed again. This executable replaces
// the global operator new and delete to count and to fail; allocations that
// bypass them (Eigen's own aligned malloc) are not seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "instrumented.h"
#include "families.h"
#include "kestrane.h"
#include "worked.h"

namespace {

// The counters are live only while armed, around one export call on the
// test's own thread.
bool armed = false;
std::size_t attempts = 0;  // allocations asked for while armed
std::size_t fail_at = 0;   // the attempt that fails, 1-based; 0 for none
long long live = 0;        // blocks allocated while armed and not yet freed

void* allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    if (armed && ++attempts == fail_at) {
        if (nothrow) {
            return nullptr;
        }
        throw std::bad_alloc();
    }
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size ? size : 1);
    } else if (posix_memalign(&p, alignment, size ? size : 1) != 0) {
        p = nullptr;
    }
    if (!p) {
        if (nothrow) {
            return nullptr;
        }
        throw std::bad_alloc();
    }
    if (armed) {
        ++live;
    }
    return p;
}

void release(void* p)
{
    if (p) {
        if (armed) {
            --live;
        }
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t n) { return allocate(n, 0, false); }
void* operator new[](std::size_t n) { return allocate(n, 0, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, std::size_t(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, std::size_t(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(n, std::size_t(a), true);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(n, std::size_t(a), true);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

namespace {

const double pair[18] = {0.02, -0.03, 0.01, 1.17, 0.05, -0.02, -1.15, 0.04, 0.03,
                         0.31, 0.22, 3.62, 1.12, 0.93, 3.95, -0.61, -0.43, 3.31};

// A signalling NaN: arithmetic never produces it, so an element that still
// holds it was not written.
const std::uint64_t canary = 0x7ff4dead0000beefull;

enum class Outcome { returned, bad_alloc, other };

using Derivative = void (*)(const double*, double*);

// One armed call with the k-th allocation failing (0: none).
Outcome call(std::size_t k, std::vector<double>& out, Derivative f = p2b_hessian_5_rev,
             std::size_t outputs = 324)
{
    double fill;
    std::memcpy(&fill, &canary, sizeof fill);
    out.assign(outputs, fill);
    attempts = 0;
    live = 0;
    fail_at = k;
    Outcome outcome = Outcome::returned;
    armed = true;
    try {
        f(pair, out.data());
    } catch (const std::bad_alloc&) {
        outcome = Outcome::bad_alloc;
    } catch (...) {
        outcome = Outcome::other;
    }
    armed = false;
    return outcome;
}

std::size_t untouched(const std::vector<double>& out)
{
    std::size_t n = 0;
    for (double v : out) n += worked::bits(v) == canary;
    return n;
}

TEST(AllocationFailure, BadAllocLeavesTheOutputUntouchedAndNothingAllocated)
{
    std::vector<double> out;
    out.reserve(324);
    ASSERT_EQ(call(0, out), Outcome::returned);
    const std::size_t total = attempts;
    EXPECT_EQ(live, 0) << "a plain call frees what it allocates";
    EXPECT_EQ(untouched(out), 0u) << "a plain call writes every element";
    ASSERT_GT(total, 0u);

    // Every k while that is cheap, otherwise the first and last few and an
    // even spread between them (fewer under a sanitizer's slow allocator).
    std::vector<std::size_t> ks;
#ifdef KESTRANE_INSTRUMENTED
    constexpr std::size_t sample = 100;
#else
    constexpr std::size_t sample = 1000;
#endif
    if (total <= sample) {
        for (std::size_t k = 1; k <= total; ++k) {
            ks.push_back(k);
        }
    } else {
        for (std::size_t k = 1; k <= 20; ++k) {
            ks.push_back(k);
            ks.push_back(total + 1 - k);
        }
        for (std::size_t i = 1; i < sample - 40; ++i) {
            ks.push_back(20 + i * (total - 40) / (sample - 40));
        }
    }
    for (std::size_t k : ks) {
        const Outcome outcome = call(k, out);
        ASSERT_EQ(outcome, Outcome::bad_alloc) << "allocation " << k << " of " << total;
        EXPECT_EQ(live, 0) << "leak after failing allocation " << k << " of " << total;
        EXPECT_EQ(untouched(out), 324u) << "output written despite failing allocation " << k;
    }
    RecordProperty("allocations_per_call", static_cast<int>(total));
}

// The forward exports allocate a few blocks at most (their scratch and the
// lane pool's chunks): each one fails in turn.
TEST(AllocationFailure, ForwardExportsLeaveTheOutputUntouchedAndNothingAllocated)
{
    const struct {
        const char* name;
        Derivative f;
        std::size_t outputs;
    } exports[] = {
#define X(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#gradient, gradient, n}, {#hessian_fwd, hessian_fwd, n * n},
        KESTRANE_FAMILIES(X)
#undef X
    };
    std::vector<double> out;
    out.reserve(324);
    for (const auto& e : exports) {
        ASSERT_EQ(call(0, out, e.f, e.outputs), Outcome::returned) << e.name;
        const std::size_t total = attempts;
        EXPECT_EQ(live, 0) << e.name;
        for (std::size_t k = 1; k <= total; ++k) {
            ASSERT_EQ(call(k, out, e.f, e.outputs), Outcome::bad_alloc) << e.name << " allocation " << k;
            EXPECT_EQ(live, 0) << e.name << ": leak after failing allocation " << k;
            EXPECT_EQ(untouched(out), e.outputs) << e.name << ": output written despite failure " << k;
        }
    }
}

} // namespace
