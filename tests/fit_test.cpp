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

// The library with the committed tables evaluates the model that the fit
// made: on the reference data it is at least as accurate as the baseline in
// every energy band, and much better where the pair attracts.
TEST(FittedEnergies, BeatTheBaselineInEveryBand)
{
    const std::vector<fit::Geometry> rows =
        fit::read_reference(KESTRANE_SOURCE_DIR "/data/co2-dimer-mp2-cbs.tsv");
    ASSERT_GE(rows.size(), 200u);

    struct Band {
        const char* name;
        double lo, hi;
    };
    const Band bands[] = {{"E < 0", -1e300, 0.0}, {"0 <= E < 5", 0.0, 5.0},
                          {"5 <= E < 20", 5.0, 20.0}, {"E >= 20", 20.0, 1e300}};
    double (*const models[3])(const double*) = {x2b::sapt_s, x2b::value_fourth, x2b::value_fifth};
    for (const Band& band : bands) {
        double ss[3] = {}, worst[3] = {};
        int n = 0;
        for (const fit::Geometry& r : rows) {
            if (r.e < band.lo || r.e >= band.hi) {
                continue;
            }
            ++n;
            for (int m = 0; m < 3; ++m) {
                const double err = models[m](r.x) - r.e;
                ss[m] += err * err;
                worst[m] = std::max(worst[m], std::fabs(err));
            }
        }
        ASSERT_GT(n, 0) << band.name;
        for (int m = 1; m < 3; ++m) {
            SCOPED_TRACE(std::string(band.name) + (m == 1 ? ", fourth degree" : ", fifth degree"));
            EXPECT_LE(ss[m], ss[0]);
            EXPECT_LE(worst[m], worst[0]);
            if (band.hi == 0.0) {
                // The fits reach about 0.02 kcal/mol here, the baseline 0.09.
                EXPECT_LT(std::sqrt(ss[m] / n), 0.05);
            }
        }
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
