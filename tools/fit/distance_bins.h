// How the fits behave between the reference points, per bin of the distance
// between the centres of mass: the mean of (fit - baseline) over random
// orientations beside the mean of (reference - baseline) over the reference
// points.
//
// The two means weigh orientations differently: the random orientations are
// uniform at a fixed centre-of-mass distance and Boltzmann-weighted at 250 K
// (what a host samples), while the reference points were drawn at given
// shortest distances, some along fixed cuts, and are not weighted. To compare
// like with like, the fits are also averaged over random pairs drawn exactly
// as the reference points of the random kinds (rigid, flex) were - uniform
// orientations at those points' shortest distances - beside those points,
// both unweighted and Boltzmann-weighted (each by its own energy).
#pragma once

#include <cstdint>
#include <vector>

#include "fits.h"
#include "reference.h"

namespace fit {

constexpr double kBinFirst = 3.0; // angstrom
constexpr double kBinWidth = 0.5;
constexpr int kBinCount = 14; // up to 10 A

// A coefficient table of one fit.
struct Model {
    const FitKind* kind;
    const std::vector<double>* c;
};

// A mean with its standard error.
struct Mean {
    double value = 0.0;
    double se = 0.0;
};

struct Bin {
    double lo = 0.0, hi = 0.0;
    int n_ref = 0;
    double ref = 0.0;              // mean (reference - baseline) over every reference point
    std::vector<double> at_ref;    // per model, mean (fit - baseline) at the same points
    std::vector<double> boltzmann; // per model, uniform orientations, Boltzmann-weighted

    int n_random = 0;             // reference points of the random kinds
    Mean ref_random;              // mean (reference - baseline) over them
    Mean ref_random_boltzmann;    // Boltzmann-weighted by the reference energy
    int n_drawn = 0;              // random pairs drawn as those points were
    std::vector<double> drawn;    // per model, mean (fit - baseline) over them
    std::vector<double> drawn_boltzmann; // per model, Boltzmann-weighted
};

// per_bin uniform orientations per bin, per_point random pairs drawn like
// each reference point of the random kinds.
std::vector<Bin> distance_bins(const std::vector<Geometry>& data, const std::vector<Model>& models,
                               int per_bin, int per_point, std::uint64_t seed);

} // namespace fit
