// fit-x2b: fits the coefficient tables of the two two-body fits to the
// reference interaction energies and writes them as the library's header.
//
//   fit-x2b DATA.tsv [--out HEADER] [--check] [--scan N] [--bins]
//
// --out writes the tables, unless the hole scan finds a hole; --check tests
// that the library's (committed) tables give the energies of the refit;
// --scan looks for holes over N random geometries of the sampled domain;
// --bins compares the library's tables and the refit per centre-of-mass
// distance with the reference data (distance_bins.h).
// The method is described in regression.h.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <kestrane/x2b.h>

#include "check.h"
#include "distance_bins.h"
#include "header.h"
#include "holes.h"
#include "reference.h"
#include "regression.h"
#include "report.h"

namespace {

constexpr std::uint64_t kScanSeed = 20260412;
constexpr std::uint64_t kCheckSeed = 7;
constexpr std::uint64_t kBinsSeed = 11;
constexpr int kBinsPerBin = 4000;
constexpr int kBinsPerPoint = 30;

int usage()
{
    std::fprintf(stderr, "usage: fit-x2b DATA.tsv [--out HEADER] [--check] [--scan N] [--bins]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace fit;
    const auto t0 = std::chrono::steady_clock::now();
    std::string data_path, out_path;
    bool check_tables = false;
    long scan_count = 0;
    bool bins = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--out" && a + 1 < argc) {
            out_path = argv[++a];
        } else if (arg == "--bins") {
            bins = true;
        } else if (arg == "--check") {
            check_tables = true;
        } else if (arg == "--scan" && a + 1 < argc) {
            scan_count = std::atol(argv[++a]);
        } else if (data_path.empty() && arg[0] != '-') {
            data_path = arg;
        } else {
            return usage();
        }
    }
    if (data_path.empty()) {
        return usage();
    }

    const std::vector<Geometry> data = read_reference(data_path);
    if (data.size() < 2 * kFolds * kValidationEvery) {
        fail(data_path + ": too few geometries");
    }
    double e_min = data[0].e;
    for (const Geometry& g : data) {
        e_min = std::min(e_min, g.e);
    }
    std::vector<int> train, valid, all;
    for (std::size_t j = 0; j < data.size(); ++j) {
        all.push_back(static_cast<int>(j));
        (data[j].id % kValidationEvery == 0 ? valid : train).push_back(static_cast<int>(j));
    }
    report_data(data.size(), train.size(), valid.size(), e_min);

    PriorQuality q4, q5;
    const Design d4 = make_design(kFourth, data, train, e_min, q4);
    report_prior(kFourth, q4);
    const Design d5 = make_design(kFifth, data, train, e_min, q5);
    report_prior(kFifth, q5);
    const FitResult f4 = fit_table(d4, train, valid, all);
    report_cross_validation(kFourth, f4);
    const FitResult f5 = fit_table(d5, train, valid, all);
    report_cross_validation(kFifth, f5);
    for (const auto* f : {&f4, &f5}) {
        if (!f->accepted) {
            fail(std::string(f == &f4 ? "fourth" : "fifth") +
                 "-degree fit: no lambda makes it as accurate as the baseline on validation");
        }
    }
    report_bands(f4, f5);

    const std::pair<const FitKind*, const std::vector<double>*> fits[2] = {
        {&kFourth, &f4.coeffs}, {&kFifth, &f5.coeffs}};
    bool ok = true;
    bool hole = false;
    if (scan_count > 0) {
        std::printf("\nhole scan: %ld random geometries per fit, shortest distance 1.6-8 A\n",
                    scan_count);
        for (const auto& f : fits) {
            const ScanResult r = scan(*f.first, *f.second, scan_count, kScanSeed);
            report_scan(*f.first, r);
            hole = hole || has_hole(r);
        }
        if (hole) {
            std::printf("a fit falls below %.1f kcal/mol: regularise more strongly\n", kHoleFloor);
            ok = false;
        }
    }
    if (bins) {
        // The library's tables (before the refit) beside the refit.
        const std::vector<double> lib4(x2b::poly_fourth, x2b::poly_fourth + kFourth.n);
        const std::vector<double> lib5(x2b::poly_fifth, x2b::poly_fifth + kFifth.n);
        const std::vector<Model> models = {
            {&kFourth, &lib4}, {&kFifth, &lib5}, {&kFourth, &f4.coeffs}, {&kFifth, &f5.coeffs}};
        report_distance_bins(distance_bins(data, models, kBinsPerBin, kBinsPerPoint, kBinsSeed),
                             {"4 lib", "5 lib", "4 fit", "5 fit"});
    }
    if (check_tables) {
        std::printf("\nrefit check: the library's tables against the refit, on %zu reference and "
                    "%ld random geometries\n",
                    data.size(), kCheckCount);
        bool same = true;
        for (const auto& f : fits) {
            const CheckResult r = check(*f.first, *f.second, data, kCheckCount, kCheckSeed);
            report_check(*f.first, r);
            same = same && passes(r);
        }
        if (!same) {
            ok = false;
            std::printf("include/kestrane/x2b-coefficients.h does not hold what the data give: "
                        "rerun the fit (cmake --build build --target fit)\n");
        }
    }
    // A table with a hole is never written.
    if (!out_path.empty() && !hole) {
        if (!write_header(out_path, f4.coeffs, f4.lambda, f5.coeffs, f5.lambda, data.size())) {
            fail("cannot write " + out_path);
        }
        std::printf("wrote %s\n", out_path.c_str());
    }
    std::printf("%.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return ok ? 0 : 1;
}
