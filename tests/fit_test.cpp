// The fitted two-body tables: their properties, and the library's two-body
// energies with them against the reference energies they were fitted to.
#include <kestrane/x2b.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <kestrane/sapt-s.h>

#include "bands.h"
#include "check.h"
#include "fits.h"
#include "reference.h"

namespace {

TEST(FittedTables, FiniteAndNoZeroButTheLastFifthDegreeEntry)
{
    for (int i = 0; i < x2b::num_linear_params_fourth; ++i) {
        EXPECT_TRUE(std::isfinite(x2b::poly_fourth[i])) << i;
        EXPECT_NE(x2b::poly_fourth[i], 0.0) << i;
    }
    for (int i = 0; i + 1 < x2b::num_linear_params_fifth; ++i) {
        EXPECT_TRUE(std::isfinite(x2b::poly_fifth[i])) << i;
        EXPECT_NE(x2b::poly_fifth[i], 0.0) << i;
    }
}

TEST(FittedTables, NoIndexHoldsTheSameValueInBothFits)
{
    for (int i = 0; i < x2b::num_linear_params_fourth; ++i) {
        EXPECT_NE(x2b::poly_fourth[i], x2b::poly_fifth[i]) << i;
    }
}

// The band statistics that the test below and the fit's report rest on:
// each energy in its band (the lower edge belongs to the band above), the
// prediction of row r against the reference energy rows[r].
TEST(FitBands, WorkedErrorsPerBand)
{
    const std::vector<double> ref = {-0.5, 0.0, 4.0, 5.0, 19.0, 20.0, 30.0};
    const std::vector<int> rows = {6, 5, 4, 3, 2, 1, 0};
    const std::vector<double> pred = {28.0, 21.0, 18.75, 5.25, 8.0, -3.0, 0.0};
    const fit::BandStats st = fit::band_stats(rows, ref, pred);
    const int n[fit::kBands] = {1, 2, 2, 2};
    const double rmse[fit::kBands] = {0.5, std::sqrt(12.5), 0.25, std::sqrt(2.5)};
    const double max_abs[fit::kBands] = {0.5, 4.0, 0.25, 2.0};
    for (int b = 0; b < fit::kBands; ++b) {
        SCOPED_TRACE(fit::kBandName[b]);
        EXPECT_EQ(st.n[b], n[b]);
        EXPECT_EQ(st.rmse[b], rmse[b]);
        EXPECT_EQ(st.max_abs[b], max_abs[b]);
    }
    EXPECT_EQ(fit::worse_band(st, st), -1);
    fit::BandStats worse = st;
    worse.max_abs[2] = 0.5;
    EXPECT_EQ(fit::worse_band(worse, st), 2);
    worse = st;
    worse.rmse[3] *= 2;
    EXPECT_EQ(fit::worse_band(worse, st), 3);
}

// The library with the committed tables evaluates the model that the fit
// made: on the reference data it is at least as accurate as the baseline in
// every energy band, and much better where the pair attracts.
TEST(FittedEnergies, BeatTheBaselineInEveryBand)
{
    const std::vector<fit::Geometry> data =
        fit::read_reference(KESTRANE_SOURCE_DIR "/data/co2-dimer-mp2-cbs.tsv");
    ASSERT_GE(data.size(), 200u);
    std::vector<int> rows;
    std::vector<double> ref, base, fourth, fifth;
    for (const fit::Geometry& g : data) {
        rows.push_back(static_cast<int>(ref.size()));
        ref.push_back(g.e);
        base.push_back(x2b::sapt_s(g.x));
        fourth.push_back(x2b::value_fourth(g.x));
        fifth.push_back(x2b::value_fifth(g.x));
    }
    const fit::BandStats baseline = fit::band_stats(rows, ref, base);
    for (int b = 0; b < fit::kBands; ++b) {
        EXPECT_GT(baseline.n[b], 0) << fit::kBandName[b];
    }
    for (const auto& [name, energies] : {std::make_pair("fourth degree", &fourth),
                                         std::make_pair("fifth degree", &fifth)}) {
        const fit::BandStats stats = fit::band_stats(rows, ref, *energies);
        const int worse = fit::worse_band(stats, baseline);
        EXPECT_EQ(worse, -1) << name << " in " << (worse >= 0 ? fit::kBandName[worse] : "");
        // The fits reach about 0.02 kcal/mol where the pair attracts, the baseline 0.09.
        EXPECT_LT(stats.rmse[0], 0.05) << name;
    }
}

// The refit check holds the library to a table through the energies: the
// library's own tables pass with identical energies, while a table that
// differs in one coefficient by a part in a million, or holds a NaN, fails.
TEST(RefitCheck, PassesTheLibrarysTablesAndCatchesAChangedCoefficient)
{
    const std::vector<double> fourth(x2b::poly_fourth, x2b::poly_fourth + x2b::num_linear_params_fourth);
    const std::vector<double> fifth(x2b::poly_fifth, x2b::poly_fifth + x2b::num_linear_params_fifth);
    const std::vector<fit::Geometry> no_reference;
    for (const auto& [kind, table] : {std::make_pair(&fit::kFourth, &fourth),
                                      std::make_pair(&fit::kFifth, &fifth)}) {
        SCOPED_TRACE(kind->name);
        const fit::CheckResult same = fit::check(*kind, *table, no_reference, 300, 1);
        EXPECT_EQ(same.worst, 0.0);
        EXPECT_TRUE(fit::passes(same));

        std::vector<double> changed = *table;
        changed[100] *= 1.0 + 1e-6;
        const fit::CheckResult moved = fit::check(*kind, changed, no_reference, 300, 1);
        EXPECT_FALSE(fit::passes(moved)) << moved.worst;

        changed = *table;
        changed[40] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(fit::passes(fit::check(*kind, changed, no_reference, 300, 1)));
    }
}

} // namespace
