// Whether this test is built with a sanitizer: instrumented frames are larger
// and every allocation costs far more.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRANE_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRANE_INSTRUMENTED 1
#endif
#endif
