// Visibility of the library's interface: everything is hidden by default
// (-fvisibility=hidden); what carries KESTRANE_API is exported. A template
// declared KESTRANE_API is exported for the number types that are visible
// (double and the differentiation layer's number types) and stays hidden for
// any other type, so explicit instantiations never carry KESTRANE_API
// themselves: that would export them whatever the type.
#pragma once

#if defined(__GNUC__)
#define KESTRANE_API __attribute__((visibility("default")))
#else
#define KESTRANE_API
#endif
