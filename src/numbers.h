// The five number types every model template is instantiated for: plain
// doubles (the reference), first- and second-order forward numbers,
// second-order dual numbers and reverse-mode variables.
#pragma once

namespace kit {
} // namespace kit

// Applies X to each number type, for explicit instantiation lists.
#define KIT_FOR_EACH_NUMBER(X) X(double)
