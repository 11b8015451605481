/*
 * Builds per-bin means, keyed by centre-of-mass distance, of (reference - baseline) and of each
 * model's (fit - baseline). The baseline is x2b::sapt_s. The first pass over the data feeds the
 * reference sums. For rigid and flex points it also draws per_point random pairs at each point's
 * shortest distance. A second pass draws per_bin flexible pairs with centre-of-mass distances
 * uniform in each bin. All draws share one Random stream, so the results depend on the seed, the
 * data order and both counts.
 */
#include "distance_bins.h"

#include <cmath>

#include <kestrane/kit.h>
#include <kestrane/sapt-s.h>
#include <kestrane/x2b.h>

#include "sampling.h"
#include "models/x2b-energy.h"

namespace fit {

namespace {

// Boltzmann's constant in kcal/(mol K) times 250 K, about 0.497 kcal/mol.
constexpr double kBoltzmannT = 0.0019872043 * 250.0; // kT in kcal/mol at 250 K

int bin_of(double r)
{
    // Example: r = 4.2 gives floor(1.2 / 0.5) = 2, the bin [4.0, 4.5). An r below 3, an r at or
    // above 10, or a NaN gives -1 and is dropped.
    const double b = std::floor((r - kBinFirst) / kBinWidth);
    return b >= 0.0 && b < kBinCount ? static_cast<int>(b) : -1;
}

// A weighted mean and its standard error, from sum w^2 (y - mean)^2 / (sum w)^2
// with the small-sample factor n / (n - 1).
class Average {
public:
    void add(double y, double w = 1.0)
    {
        points_.push_back({y, w});
        wsum_ += w;
        wy_ += w * y;
    }
    int count() const { return static_cast<int>(points_.size()); }
    double value() const { return wsum_ > 0.0 ? wy_ / wsum_ : 0.0; }
    // With unit weights this reduces to the sample standard deviation over sqrt(n). One point, or
    // none, gives a standard error of 0.
    Mean mean() const
    {
        const double m = value();
        double v = 0.0;
        for (const auto& p : points_) {
            v += p.second * p.second * (p.first - m) * (p.first - m);
        }
        const double n = static_cast<double>(points_.size());
        return {m, n > 1.0 ? std::sqrt(v * n / (n - 1.0)) / wsum_ : 0.0};
    }

private:
    std::vector<std::pair<double, double>> points_;
    double wsum_ = 0.0, wy_ = 0.0;
};

// This is a relative weight only; Average divides by the total weight. Example: e = -1 weighs
// about exp(1 / 0.497) = 7.5 times as much as e = 0.
double boltzmann(double e) { return std::exp(-e / kBoltzmannT); }

// (fit - baseline) of every model at x, by the library's formula; the
// monomials of each kind are evaluated once.
void corrections(const std::vector<Model>& models, const double* x, double base,
                 std::vector<double>& out)
{
    // A single buffer of x2b::num_linear_params_fifth monomials serves both kinds. add_terms reads
    // only kind->n of them.
    std::vector<double> v(x2b::num_vars), mono(x2b::num_linear_params_fifth);
    for (const FitKind* kind : {&kFourth, &kFifth}) {
        double s = 0.0;
        kind->vars(x, v.data(), s);
        kind->eval(v.data(), mono.data());
        for (std::size_t m = 0; m < models.size(); ++m) {
            if (models[m].kind == kind) {
                double sum = 0.0;
                kestrane::internal::add_terms(sum, models[m].c->data(), mono.data(), kind->n);
                // Subtracting base leaves the model's switched correction, with the switching
                // factor s already applied.
                out[m] = kestrane::internal::switched_plus_baseline(s, sum, base) - base;
            }
        }
    }
}

struct Sums {
    Average ref, ref_random, ref_random_boltzmann;
    std::vector<Average> at_ref, boltzmann, drawn, drawn_boltzmann;
    // Each vector holds one Average per model, indexed like models.
    explicit Sums(std::size_t nm) : at_ref(nm), boltzmann(nm), drawn(nm), drawn_boltzmann(nm) {}
};

} // namespace

std::vector<Bin> distance_bins(const std::vector<Geometry>& data, const std::vector<Model>& models,
                               int per_bin, int per_point, std::uint64_t seed)
{
    const std::size_t nm = models.size();
    // Every bin is copied from one prototype, so each starts with nm empty per-model averages.
    std::vector<Sums> sums(kBinCount, Sums(nm));
    std::vector<double> corr(nm);
    Random rng(seed);
    double x[18];

    // The reference points, and random pairs drawn like those of the random kinds.
    for (const Geometry& g : data) {
        const bool random_kind = g.kind == "rigid" || g.kind == "flex";
        const int b = bin_of(com_distance(g.x));
        // A reference point outside every bin still seeds random pairs below; only its bin update
        // is skipped.
        if (b >= 0) {
            const double base = x2b::sapt_s(g.x);
            corrections(models, g.x, base, corr);
            sums[b].ref.add(g.e - base);
            for (std::size_t m = 0; m < nm; ++m) {
                sums[b].at_ref[m].add(corr[m]);
            }
            if (random_kind) {
                sums[b].ref_random.add(g.e - base);
                // Weighted by the reference energy itself, not by the baseline.
                sums[b].ref_random_boltzmann.add(g.e - base, boltzmann(g.e));
            }
        }
        if (!random_kind) {
            continue;
        }
        // The drawn pairs share this shortest distance, but each lands in the bin of its own
        // centre-of-mass distance.
        const double r = kit::distance_short_t<double>(g.x);
        const Monomers monomers = g.kind == "rigid" ? Monomers::rigid : Monomers::flex;
        for (int k = 0; k < per_point; ++k) {
            random_pair(rng, r, x, monomers);
            const int bd = bin_of(com_distance(x));
            if (bd < 0) {
                continue;
            }
            const double base = x2b::sapt_s(x);
            corrections(models, x, base, corr);
            for (std::size_t m = 0; m < nm; ++m) {
                sums[bd].drawn[m].add(corr[m]);
                // Each model weighs the pair by its own total energy, base + corr[m], so the
                // weights differ between models.
                sums[bd].drawn_boltzmann[m].add(corr[m], boltzmann(base + corr[m]));
            }
        }
    }

    // Uniform orientations at fixed centre-of-mass distances, each weighted by
    // its Boltzmann factor in the model's own energy. Overlapping atoms carry
    // no weight to speak of and are skipped.
    std::vector<Bin> bins(kBinCount);
    for (int b = 0; b < kBinCount; ++b) {
        Bin& bin = bins[b];
        Sums& sb = sums[b];
        bin.lo = kBinFirst + b * kBinWidth;
        bin.hi = bin.lo + kBinWidth;
        for (int k = 0; k < per_bin; ++k) {
            // The centre-of-mass distance is drawn inside the bin, so no draw falls outside it.
            random_pair_com(rng, rng.uniform(bin.lo, bin.hi), x, Monomers::flex);
            // Written negated so that a NaN shortest distance is skipped as well.
            if (!(kit::distance_short_t<double>(x) > 1.0)) {
                continue;
            }
            const double base = x2b::sapt_s(x);
            corrections(models, x, base, corr);
            for (std::size_t m = 0; m < nm; ++m) {
                sb.boltzmann[m].add(corr[m], boltzmann(base + corr[m]));
            }
        }
        bin.n_ref = sb.ref.count();
        bin.ref = sb.ref.value();
        bin.n_random = sb.ref_random.count();
        // Every per-model drawn average receives the same pairs, so model 0's count stands for all
        // of them. With no models the count is 0.
        bin.n_drawn = nm > 0 ? sb.drawn[0].count() : 0;
        bin.ref_random = sb.ref_random.mean();
        bin.ref_random_boltzmann = sb.ref_random_boltzmann.mean();
        for (std::size_t m = 0; m < nm; ++m) {
            bin.at_ref.push_back(sb.at_ref[m].value());
            bin.boltzmann.push_back(sb.boltzmann[m].value());
            bin.drawn.push_back(sb.drawn[m].value());
            bin.drawn_boltzmann.push_back(sb.drawn_boltzmann[m].value());
        }
    }
    return bins;
}

} // namespace fit
