/*
 * Prints as fixed-width text the figures that the loading, prior, regression, scan, check and
 * distance-bin steps return, without computing any fit quantity itself. Each function formats one
 * result; the band and bin tables line up by padding headers to the widths of the value formats.
 */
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
    // Stepping by 4 prints one lambda per decade of the grid, 1e-16, 1e-15, up to 1e+02, with its
    // weighted cross-validation RMSE.
    for (std::size_t g = 0; g < r.grid.size(); g += 4) {
        std::printf("  lambda %-8.0e %10.4f%s\n", r.grid[g], r.cv_rmse[g],
                    g == r.best ? "  <- best" : "");
    }
    // An optimum off a decade point would otherwise go unprinted, so it gets its own line; best =
    // 66, for example, prints lambda 3.16e+00 after 1e+02.
    if (r.best % 4 != 0) {
        std::printf("  lambda %-8.2e %10.4f  <- best\n", r.grid[r.best], r.cv_rmse[r.best]);
    }
    for (const Rejected& x : r.rejected) {
        const int b = x.band;
        // Each refused lambda shows the failing band's RMSE and largest error, with the baseline's
        // figures in parentheses.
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
    // One line per band: count, then RMSE and largest error for the baseline, the fourth-degree
    // fit and the fifth-degree fit.
    for (int b = 0; b < kBands; ++b) {
        std::printf("  %-12s %-6s %4d   %8.3f %8.3f   %8.3f %8.3f   %8.3f %8.3f\n",
                    kBandName[b], set, base.n[b], base.rmse[b], base.max_abs[b], f4.rmse[b],
                    f4.max_abs[b], f5.rmse[b], f5.max_abs[b]);
    }
}

} // namespace

void report_bands(const FitResult& f4, const FitResult& f5)
{
    // Each accepted lambda is shown next to the cross-validation optimum it was raised from.
    std::printf("\nlambda: fourth %.2e (CV %.2e), fifth %.2e (CV %.2e)\n", f4.lambda,
                f4.lambda_cv, f5.lambda, f5.lambda_cv);
    std::printf("\nerrors by band, fits on the training geometries (kcal/mol)\n");
    std::printf("  %-12s %-6s %4s   %-17s   %-17s   %-17s\n", "band", "set", "n",
                "baseline RMSE max", "fourth RMSE max", "fifth RMSE max");
    // The baseline column and count come from f4's statistics for both training and validation
    // rows.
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
        // A bar after every third coordinate except the last separates the six atoms.
        std::printf(" %.4f%s", r.x[k], k % 3 == 2 && k < 17 ? " |" : "");
    }
    std::printf("\n");
}

void report_check(const FitKind& kind, const CheckResult& r)
{
    // A largest difference of exactly zero means every compared energy matched, and only that is
    // printed.
    if (r.worst == 0.0) {
        std::printf("  %s: the same energies everywhere\n", kind.name);
        return;
    }
    std::printf("  %s: largest difference %.3e kcal/mol (%.6f against %.6f), %s\n", kind.name,
                r.worst, r.library, r.fresh, r.where.c_str());
}

namespace {

void print_models(const std::vector<double>& values)
{
    for (double v : values) {
        std::printf(" %7.4f", v);
    }
}

void print_names(const std::vector<const char*>& names)
{
    for (const char* n : names) {
        std::printf(" %7s", n);
    }
}

} // namespace

void report_distance_bins(const std::vector<Bin>& bins, const std::vector<const char*>& names)
{
    // Each model column takes eight characters, a space plus a %7 field, so a group is 8 *
    // names.size() wide; its header is padded to w - 1 after the "| " separator to match.
    const int w = static_cast<int>(8 * names.size());
    std::printf("\nmean (E - baseline) per centre-of-mass distance bin, kcal/mol\n");
    std::printf("  %-9s %4s %8s | %-*s | %-*s\n", "", "", "", w - 1,
                "the fits at the same points", w - 1, "uniform orientations, 250 K");
    std::printf("  %-9s %4s %8s |", "bin (A)", "n", "ref");
    print_names(names);
    std::printf(" |");
    print_names(names);
    std::printf("\n");
    for (const Bin& b : bins) {
        // Per bin: range, count and mean reference, then the models at the reference points and
        // their values under the 250 K header.
        std::printf("  %4.1f-%-4.1f %4d %8.4f |", b.lo, b.hi, b.n_ref, b.ref);
        print_models(b.at_ref);
        std::printf(" |");
        print_models(b.boltzmann);
        std::printf("\n");
    }
    std::printf("\nlike with like: the reference points of the random kinds (rigid, flex) and the "
                "fits over random pairs drawn as they were\n");
    std::printf("  %-9s %4s %15s %6s | %-*s | %15s | %-*s\n", "", "", "", "", w - 1,
                "drawn pairs", "250 K", w - 1, "drawn pairs, 250 K");
    std::printf("  %-9s %4s %15s %6s |", "bin (A)", "n", "ref (+- se)", "n");
    print_names(names);
    std::printf(" | %15s |", "ref (+- se)");
    print_names(names);
    std::printf("\n");
    for (const Bin& b : bins) {
        // The second table gives the random-kind reference as mean and standard error, then the
        // number of drawn pairs and the fits over them, plain and at 250 K.
        std::printf("  %4.1f-%-4.1f %4d %8.4f %6.4f %6d |", b.lo, b.hi, b.n_random,
                    b.ref_random.value, b.ref_random.se, b.n_drawn);
        print_models(b.drawn);
        std::printf(" | %8.4f %6.4f |", b.ref_random_boltzmann.value, b.ref_random_boltzmann.se);
        print_models(b.drawn_boltzmann);
        std::printf("\n");
    }
}

} // namespace fit
