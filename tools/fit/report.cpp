#include "report.h"

#include <cstdio>

namespace fit {

void report_data(std::size_t all, std::size_t train, std::size_t valid, double e_min)
{
    std::printf("%zu geometries (%zu training, %zu validation), E_min %.4f kcal/mol\n\n", all,
                train, valid, e_min);
}

void report_prior(const FitKind& kind, const PriorQuality& q)
{
    std::printf("%s-degree fit: the fixed rows are %.1f kcal/mol RMS over the domain; with "
                "the prior, %.3f (largest %.3f) on %d fresh geometries\n",
                kind.name, q.fixed_rms, q.left_rms, q.left_max, q.geometries);
}

void report_cross_validation(const FitKind& kind, const FitResult& r)
{
    std::printf("%s-degree fit: weighted CV RMSE by lambda (kcal/mol)\n", kind.name);
    for (std::size_t g = 0; g < r.grid.size(); g += 4) {
        std::printf("  lambda %-8.0e %10.4f%s\n", r.grid[g], r.cv_rmse[g],
                    g == r.best ? "  <- best" : "");
    }
    if (r.best % 4 != 0) {
        std::printf("  lambda %-8.2e %10.4f  <- best\n", r.grid[r.best], r.cv_rmse[r.best]);
    }
    for (const Rejected& x : r.rejected) {
        const int b = x.band;
        std::printf("  lambda %-8.2e worse than the baseline on validation, %s: RMSE %.3f "
                    "(%.3f), largest %.3f (%.3f)\n",
                    x.lambda, kBandName[b], x.valid.rmse[b], r.base_valid.rmse[b],
                    x.valid.max_abs[b], r.base_valid.max_abs[b]);
    }
}

namespace {

void print_bands(const char* set, const BandStats& base, const BandStats& f4,
                 const BandStats& f5)
{
    for (int b = 0; b < kBands; ++b) {
        std::printf("  %-12s %-6s %4d   %8.3f %8.3f   %8.3f %8.3f   %8.3f %8.3f\n",
                    kBandName[b], set, base.n[b], base.rmse[b], base.max_abs[b], f4.rmse[b],
                    f4.max_abs[b], f5.rmse[b], f5.max_abs[b]);
    }
}

} // namespace

void report_bands(const FitResult& f4, const FitResult& f5)
{
    std::printf("\nlambda: fourth %.2e (CV %.2e), fifth %.2e (CV %.2e)\n", f4.lambda,
                f4.lambda_cv, f5.lambda, f5.lambda_cv);
    std::printf("\nerrors by band, fits on the training geometries (kcal/mol)\n");
    std::printf("  %-12s %-6s %4s   %-17s   %-17s   %-17s\n", "band", "set", "n",
                "baseline RMSE max", "fourth RMSE max", "fifth RMSE max");
    print_bands("train", f4.base_train, f4.train, f5.train);
    print_bands("valid", f4.base_valid, f4.valid, f5.valid);
    std::printf("errors by band, final fits on all geometries (kcal/mol)\n");
    print_bands("all", f4.base_all, f4.all, f5.all);
}

void report_scan(const FitKind& kind, const ScanResult& r)
{
    std::printf("  %s: lowest %.4f kcal/mol (baseline alone %.4f), shortest distance "
                "%.3f A%s\n    at",
                kind.name, r.e_min, r.base_min, r.r_short, has_hole(r) ? ": HOLE" : "");
    for (int k = 0; k < 18; ++k) {
        std::printf(" %.4f%s", r.x[k], k % 3 == 2 && k < 17 ? " |" : "");
    }
    std::printf("\n");
}

void report_check(const FitKind& kind, const CheckResult& r)
{
    std::printf("  %s: largest difference %.3e kcal/mol (%.6f against %.6f), %s\n", kind.name,
                r.worst, r.library, r.fresh, r.where.c_str());
}

} // namespace fit
