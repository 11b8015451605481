// The fitted two-body tables: their properties, and the library's two-body
// energies with them against the reference energies they were fitted to.
#include <kestrane/x2b.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <kestrane/kit.h>
#include <kestrane/sapt-s.h>

#include "bands.h"
#include "check.h"
#include "fits.h"
#include "header.h"
#include "holes.h"
#include "reference.h"
#include "scratch.h"
#include "worked.h"

namespace {

// The library's committed tables.
const std::vector<double> library_fourth(x2b::poly_fourth, x2b::poly_fourth + x2b::num_linear_params_fourth);
const std::vector<double> library_fifth(x2b::poly_fifth, x2b::poly_fifth + x2b::num_linear_params_fifth);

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
    const std::vector<fit::Geometry> no_reference;
    for (const auto& [kind, table] : {std::make_pair(&fit::kFourth, &library_fourth),
                                      std::make_pair(&fit::kFifth, &library_fifth)}) {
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

// The values of table `name` in a written header, read back as the compiler
// reads the literals.
std::vector<double> table_in(const std::string& header, const std::string& name)
{
    std::vector<double> values;
    const std::size_t open = header.find('{', header.find("double " + name + "["));
    const std::size_t close = header.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return values;
    const char* c = header.c_str() + open + 1;
    const char* const end = header.c_str() + close;
    while (c < end) {
        char* stop = nullptr;
        values.push_back(std::strtod(c, &stop));
        c = stop;
        while (c < end && (*c == ',' || std::isspace(static_cast<unsigned char>(*c)))) ++c;
    }
    return values;
}

// The written header gives back every coefficient bit for bit: nearly all
// of the committed ones need more than 15 significant digits, many all 17.
TEST(FitHeader, TablesReadBackAsTheSameDoubles)
{
    const std::string path = scratch::path("x2b-coefficients.h");
    ASSERT_TRUE(fit::write_header(path, library_fourth, 1e-3, library_fifth, 1e-2, 1056));
    const std::string header = scratch::slurp(path);
    std::remove(path.c_str());
    for (const auto& [name, table] : {std::make_pair("poly_fourth", &library_fourth),
                                      std::make_pair("poly_fifth", &library_fifth)}) {
        const std::vector<double> read = table_in(header, name);
        ASSERT_EQ(read.size(), table->size()) << name;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(worked::bits(read[i]), worked::bits((*table)[i])) << name << "[" << i << "]";
        }
    }
}

// The hole scan finds the lowest energy of a table: with a zero table that
// is the baseline's lowest, the library's tables have no hole, and a table
// of negative coefficients (every monomial is positive) dives into one.
TEST(HoleScan, FindsTheLowestEnergyAndTheHoles)
{
    for (const auto& [kind, table] : {std::make_pair(&fit::kFourth, &library_fourth),
                                      std::make_pair(&fit::kFifth, &library_fifth)}) {
        SCOPED_TRACE(kind->name);
        const fit::ScanResult zero = fit::scan(*kind, std::vector<double>(kind->n, 0.0), 500, 3);
        EXPECT_EQ(zero.e_min, zero.base_min);
        EXPECT_FALSE(fit::has_hole(zero));

        const fit::ScanResult library = fit::scan(*kind, *table, 500, 3);
        EXPECT_EQ(library.base_min, zero.base_min) << "the same geometries";
        EXPECT_EQ(kind->energy(library.x, table->data()), library.e_min) << "where it was found";
        // The pair is placed at r_short by a root of a quadratic: a few ulps off.
        EXPECT_NEAR(kit::distance_short_t<double>(library.x), library.r_short, 1e-12);
        EXPECT_FALSE(fit::has_hole(library)) << library.e_min;

        const fit::ScanResult hole = fit::scan(*kind, std::vector<double>(kind->n, -1.0), 500, 3);
        EXPECT_TRUE(fit::has_hole(hole)) << hole.e_min;
    }
}

// A data file of the reference format: a header line, then per line id,
// kind, 18 coordinates and the energy, tab-separated; `bad` replaces the
// field of that index (0 the id) on the second line.
std::string reference_file(int bad_field, const std::string& bad)
{
    std::string text = "id\tkind";
    for (int k = 0; k < 19; ++k) text += "\tcolumn";
    const long ids[2] = {7, 3};
    for (int line = 0; line < 2; ++line) {
        std::vector<std::string> fields = {std::to_string(ids[line]), "worked-T"};
        for (double x : worked::t_shape) fields.push_back(std::to_string(x));
        fields.push_back(line == 0 ? "-1.0654274325" : "0.5");
        if (line == 1 && bad_field >= 0) fields[bad_field] = bad;
        text += "\n" + fields[0];
        for (std::size_t f = 1; f < fields.size(); ++f) text += "\t" + fields[f];
    }
    const std::string path = scratch::path("reference-" + std::to_string(bad_field) + ".tsv");
    std::ofstream(path) << text << "\n";
    return path;
}

TEST(ReferenceData, ReadsEveryFieldSortedById)
{
    const std::string path = reference_file(-1, "");
    const std::vector<fit::Geometry> rows = fit::read_reference(path);
    std::remove(path.c_str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 3);
    EXPECT_EQ(rows[0].e, 0.5);
    EXPECT_EQ(rows[1].id, 7);
    EXPECT_EQ(rows[1].e, -1.0654274325);
    EXPECT_EQ(rows[1].kind, "worked-T");
    for (int k = 0; k < 18; ++k) EXPECT_EQ(rows[0].x[k], worked::t_shape[k]) << k;
}

// A number that is not finite would poison the fit: the reader ends the
// program on it, naming the line.
TEST(ReferenceDataDeathTest, RejectsNumbersThatAreNotFinite)
{
    const struct {
        int field;
        const char* text;
    } cases[] = {{2, "nan"}, {10, "-inf"}, {19, "1e999"}, {20, "inf"}, {20, "NaN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = reference_file(c.field, c.text);
        EXPECT_EXIT(fit::read_reference(path), ::testing::ExitedWithCode(2), ":3: bad number");
        std::remove(path.c_str());
    }
}

} // namespace
