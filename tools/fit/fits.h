// The two fits of the two-body model as the fit program uses them: made from
// the library's one description of each fit (src/models/x2b-fits.h), with
// their evaluators, their energy with any coefficient table (the library's own
// formula) and with the library's committed table, and the coefficients that
// the model's definition fixes.
#pragma once

#include <vector>

#include "models/x2b-fits.h"

namespace fit {

struct FitKind {
    const char* name; // "fourth", "fifth"
    int n;            // coefficients
    void (*vars)(const double* xyz, double* v, double& s);
    void (*eval)(double* v, double* mono);
    double (*energy)(const double* xyz, const double* poly);
    double (*library)(const double* xyz);
    std::vector<kestrane::internal::FixedRow> fixed;
};

extern const FitKind kFourth;
extern const FitKind kFifth;

// A table of n coefficients: the fixed ones in place, zeros elsewhere.
std::vector<double> fixed_rows(const FitKind& kind);

} // namespace fit
