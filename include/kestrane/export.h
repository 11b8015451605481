// Visibility of the library's interface: everything is hidden by default
// (-fvisibility=hidden); what carries KESTRANE_API is exported.
#pragma once

#if defined(__GNUC__)
#define KESTRANE_API __attribute__((visibility("default")))
#else
#define KESTRANE_API
#endif
