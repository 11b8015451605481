// The reference interaction energies the two-body tables are fitted to.
#pragma once

#include <string>
#include <vector>

namespace fit {

struct Geometry {
    long id = 0;
    std::string kind;
    double x[18] = {};
    double e = 0.0; // reference interaction energy, kcal/mol
};

// The geometries of a data file (a header line, then id, kind, 18
// coordinates and the energy per line, tab-separated), sorted by id. A
// malformed line or a duplicate id ends the program.
std::vector<Geometry> read_reference(const std::string& path);

// Ends the program with a one-line message and exit code 2.
[[noreturn]] void fail(const std::string& what);

} // namespace fit
