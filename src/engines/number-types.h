// The number types the model templates are instantiated for: plain doubles
// (the reference), the four number types of the differentiation layer
// (exported with the models), and the reverse-mode drivers' recorded number
// (hidden). The build reads this file too: one translation unit of the
// two-body evaluators per type, named by the last part of its name, so every
// type stands on a line of its own.
#pragma once

// clang-format off
#define KESTRANE_FOR_EACH_NUMBER(X)     \
    X(double)                           \
    X(kestrane::internal::real1)        \
    X(kestrane::internal::real2)        \
    X(kestrane::internal::dual2)        \
    X(kestrane::internal::var)          \
    X(kestrane::internal::recorded)
// clang-format on
