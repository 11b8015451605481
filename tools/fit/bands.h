// Errors of predicted two-body energies per band of the reference energy.
#pragma once

#include <vector>

namespace fit {

constexpr int kBands = 4;
extern const char* const kBandName[kBands]; // E < 0, 0-5, 5-20, >= 20 kcal/mol

struct BandStats {
    int n[kBands] = {};
    double rmse[kBands] = {};
    double max_abs[kBands] = {};
};

// Errors of pred[r] against ref[rows[r]] per band of ref[rows[r]].
BandStats band_stats(const std::vector<int>& rows, const std::vector<double>& ref,
                     const std::vector<double>& pred);

// The first populated band where `fit` is less accurate than `base` (RMSE or
// largest error), or -1.
int worse_band(const BandStats& fit, const BandStats& base);

} // namespace fit
