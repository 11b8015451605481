/*
 * Sorts prediction errors into four bands of the reference energy, then compares two such
 * summaries. band_stats pairs pred[r] with ref[rows[r]], so pred is indexed by position in rows,
 * not by geometry index. worse_band scans the bands from lowest to highest energy.
 */
#include "bands.h"

#include <algorithm>
#include <cmath>

namespace fit {

const char* const kBandName[kBands] = {"E < 0", "0 <= E < 5", "5 <= E < 20", "E >= 20"};

namespace {

int band_of(double e)
{
    // Band edges are half-open, so e = 5.0 falls in band 2. A NaN reference lands in band 3
    // because every comparison is false.
    return e < 0.0 ? 0 : e < 5.0 ? 1 : e < 20.0 ? 2 : 3;
}

} // namespace

BandStats band_stats(const std::vector<int>& rows, const std::vector<double>& ref,
                     const std::vector<double>& pred)
{
    BandStats st;
    double ss[kBands] = {};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int j = rows[r];
        const int b = band_of(ref[j]);
        const double err = pred[r] - ref[j];
        ++st.n[b];
        ss[b] += err * err;
        st.max_abs[b] = std::max(st.max_abs[b], std::fabs(err));
    }
    for (int b = 0; b < kBands; ++b) {
        // An empty band reports RMSE 0 instead of dividing by zero.
        st.rmse[b] = st.n[b] > 0 ? std::sqrt(ss[b] / st.n[b]) : 0.0;
    }
    return st;
}

int worse_band(const BandStats& fit, const BandStats& base)
{
    for (int b = 0; b < kBands; ++b) {
        // Only bands where fit has points are tested, and a tie does not count as worse.
        if (fit.n[b] > 0 && (fit.rmse[b] > base.rmse[b] || fit.max_abs[b] > base.max_abs[b])) {
            return b;
        }
    }
    return -1;
}

} // namespace fit
