// The stored outputs of every derivative function (tests/data/derivatives.txt):
// what is recorded, how a stored pair is read, and how an output is condensed
// to a 64-bit digest of its bit patterns. Shared by the program that writes the
// file (record_derivatives.cpp) and the test that checks against it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <string>
#include <vector>

#include "families.h"
#include "kestrane.h"

#include "worked.h"

namespace fixture {

using Pair = std::array<double, 18>;
using Derivative = void (*)(const double*, double*);

// One recorded function: its name, its size n and its output length (n or
// n*n). The one-body functions are recorded on molecule A and on molecule B.
struct Recorded {
    const char* name;
    int n;
    int outputs;
    Derivative f;
};

inline const std::vector<Recorded>& recorded()
{
    // Every gradient, then every reverse-mode and every forward-mode Hessian.
#define GRADIENT(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) {#gradient, n, n, gradient},
#define REVERSE(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#hessian_rev, n, n * n, hessian_rev},
#define FORWARD(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#hessian_fwd, n, n * n, hessian_fwd},
    static const std::vector<Recorded> all = {
        KESTRANE_FAMILIES(GRADIENT) KESTRANE_FAMILIES(REVERSE) KESTRANE_FAMILIES(FORWARD)};
#undef GRADIENT
#undef REVERSE
#undef FORWARD
    return all;
}

// FNV-1a over the bytes of the bit patterns: any changed bit of any element,
// a NaN payload or the sign of a zero included, changes the digest.
inline std::uint64_t digest(const std::vector<double>& values)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (double v : values) {
        const std::uint64_t bits = worked::bits(v);
        for (int b = 0; b < 8; ++b) {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// The digests of one function on one pair: one entry for the two-body
// functions, two (molecule A, molecule B) for the one-body ones.
inline std::vector<std::uint64_t> digests(const Recorded& r, const Pair& pair)
{
    std::vector<std::uint64_t> out;
    for (int offset = 0; offset + r.n <= 18; offset += r.n) {
        std::vector<double> values(static_cast<std::size_t>(r.outputs));
        r.f(pair.data() + offset, values.data());
        out.push_back(digest(values));
    }
    return out;
}

// The 18 coordinates of a pair line, written in hexadecimal (%a) so that
// they read back as the very same doubles.
inline Pair read_coordinates(std::istream& fields)
{
    Pair pair{};
    for (double& x : pair) {
        std::string hex;
        fields >> hex;
        x = std::strtod(hex.c_str(), nullptr);
    }
    return pair;
}

} // namespace fixture
