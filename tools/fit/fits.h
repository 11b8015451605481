// The two fits of the two-body model: their evaluators, their energy with any
// coefficient table (the library's own formula) and with the library's
// committed table, and the coefficients that the model's definition fixes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fit {

struct FitKind {
    const char* name; // "fourth", "fifth"
    int n;            // coefficients
    void (*vars)(const double* xyz, double* v, double& s);
    void (*eval)(double* v, double* mono);
    double (*energy)(const double* xyz, const double* poly);
    double (*library)(const double* xyz);
    std::vector<std::pair<int, std::uint64_t>> fixed; // index, 64-bit pattern
};

extern const FitKind kFourth;
extern const FitKind kFifth;

// A table of n coefficients: the fixed ones in place, zeros elsewhere.
std::vector<double> fixed_rows(const FitKind& kind);

} // namespace fit
