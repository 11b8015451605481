// What the fit program prints of the figures that the computing units return
// (the units themselves print nothing).
#pragma once

#include <cstddef>
#include <vector>

#include "check.h"
#include "distance_bins.h"
#include "holes.h"
#include "regression.h"

namespace fit {

void report_data(std::size_t all, std::size_t train, std::size_t valid, double e_min);
void report_prior(const FitKind& kind, const PriorQuality& q);
void report_cross_validation(const FitKind& kind, const FitResult& r);
void report_bands(const FitResult& f4, const FitResult& f5);
void report_scan(const FitKind& kind, const ScanResult& r);
void report_check(const FitKind& kind, const CheckResult& r);
// names[m] labels model m of the bins.
void report_distance_bins(const std::vector<Bin>& bins, const std::vector<const char*>& names);

} // namespace fit
