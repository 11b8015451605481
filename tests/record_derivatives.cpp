// Writes tests/data/derivatives.txt: the three worked pairs and 200 random
// pairs of the sampled domain, and the digest of every derivative function's
// output on each. Run it (target `derivative-fixture`) only when the outputs
// are meant to change, as after a refit of the coefficient tables; the test
// derivative_fixture_test.cpp holds the library to the file bit for bit.
//
// glibc picks one of two code paths for exp and pow by processor (with and
// without fused multiply-add), and they differ in the last bit for a few
// arguments. A pair is kept only where both paths give the same outputs, so
// the file holds on any machine: the program runs itself a second time with
// the other path forced (GLIBC_TUNABLES) and compares.
//
// usage: record-derivatives OUTPUT
//        record-derivatives --digests   (the candidates' digest lines only)
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

#include <unistd.h>

#include "derivative_fixture.h"
#include "random_pairs.h"
#include "worked.h"

namespace {

using fixture::Pair;
using random_pairs::random_pair;

// The three worked pairs, in their order.
std::vector<Pair> worked_pairs()
{
    std::vector<Pair> all;
    for (const worked::Pair& w : worked::pairs) {
        Pair p;
        std::copy(w.xyz, w.xyz + 18, p.begin());
        all.push_back(p);
    }
    return all;
}

// Ranges of the shortest intermolecular distance: the rising switch (1.6-2),
// the switched-on range (2-6) and the cosine taper (6-8), with the number of
// pairs wanted in each.
struct Range {
    int wanted;
    double from, to;
};
const Range ranges[] = {{40, 1.6, 2.0}, {100, 2.0, 6.0}, {60, 6.0, 8.0}};
constexpr int candidates_per_range = 150;

// The worked pairs, then the candidates range by range: always the same
// sequence.
std::vector<Pair> candidates()
{
    std::vector<Pair> all = worked_pairs();
    std::mt19937_64 rng(20261217);
    for (const Range& r : ranges) {
        std::uniform_real_distribution<double> d(r.from, r.to);
        for (int k = 0; k < candidates_per_range; ++k) all.push_back(random_pair(rng, d(rng)));
    }
    return all;
}

// Every function's digests on one pair, as one line of hex numbers.
std::string digest_line(const Pair& p)
{
    std::string line;
    char hex[24];
    for (const auto& r : fixture::recorded())
        for (auto d : fixture::digests(r, p)) {
            std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(d));
            line += hex;
        }
    return line;
}

// The digest lines of the candidates under glibc's other code path.
std::vector<std::string> other_path_lines(std::size_t count)
{
    std::vector<std::string> lines;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return lines;
    self[length] = '\0';
    const std::string command =
        "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F '" + std::string(self) + "' --digests";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return lines;
    std::string line;
    for (int c; (c = std::fgetc(child)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (pclose(child) != 0 || lines.size() != count) lines.clear();
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    const auto all = candidates();
    if (argc == 2 && std::string(argv[1]) == "--digests") {
        for (const Pair& p : all) std::printf("%s\n", digest_line(p).c_str());
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: record-derivatives OUTPUT\n");
        return 2;
    }
    const auto other = other_path_lines(all.size());
    if (other.empty()) {
        std::fprintf(stderr, "record-derivatives: the run on glibc's other code path failed\n");
        return 1;
    }
    const std::size_t worked_count = std::size(worked::pairs);
    std::vector<Pair> kept(all.begin(), all.begin() + worked_count);
    for (std::size_t i = 0; i < worked_count; ++i) {
        if (digest_line(all[i]) != other[i]) {
            std::fprintf(stderr, "record-derivatives: worked pair %zu differs between the paths\n", i);
            return 1;
        }
    }
    for (std::size_t r = 0; r < std::size(ranges); ++r) {
        int taken = 0;
        for (int k = 0; k < candidates_per_range && taken < ranges[r].wanted; ++k) {
            const std::size_t i = worked_count + r * candidates_per_range + static_cast<std::size_t>(k);
            if (digest_line(all[i]) == other[i]) {
                kept.push_back(all[i]);
                ++taken;
            }
        }
        if (taken < ranges[r].wanted) {
            std::fprintf(stderr, "record-derivatives: too few stable pairs in %g-%g A\n",
                         ranges[r].from, ranges[r].to);
            return 1;
        }
    }

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "# Digests (FNV-1a over the bit patterns) of every derivative function's output.\n"
                 "# Written by tests/record_derivatives.cpp; rewrite only on purpose.\n"
                 "# pair INDEX 18 coordinates; then NAME INDEX DIGEST... (one-body: A, B)\n");
    for (std::size_t k = 0; k < kept.size(); ++k) {
        std::fprintf(out, "pair %zu", k);
        for (double x : kept[k]) std::fprintf(out, " %a", x);
        std::fprintf(out, "\n");
        for (const auto& r : fixture::recorded()) {
            std::fprintf(out, "%s %zu", r.name, k);
            for (auto d : fixture::digests(r, kept[k])) std::fprintf(out, " %016llx", static_cast<unsigned long long>(d));
            std::fprintf(out, "\n");
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
