// The lane loops of the forward drivers are built for several vector widths
// and the widest the processor has is picked when the library is loaded.
// Each lane still performs the same IEEE operations in the same order (no
// contraction into fused multiply-adds: -ffp-contract=off, and no "fma"
// target), so every width gives the same bits. Not under ThreadSanitizer: it
// instruments the clones' resolver, which runs before its runtime is ready.
// Not with KESTRANE_NO_WIDE_VECTORS (-DKESTRANE_WIDE_VECTORS=OFF): a build for
// the baseline x86-64 only, so that a test run on a new processor also runs
// the path an older one takes.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) \
    && !defined(KESTRANE_NO_WIDE_VECTORS)
#define KIT_LANE_CLONES __attribute__((target_clones("default", "avx2", "avx512f")))
#else
#define KIT_LANE_CLONES
#endif
