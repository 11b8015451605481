/*
 * Reads the tab-separated reference data into Geometry records and ends the program through fail
 * on any malformed line or repeated id, so a caller only ever gets the complete list sorted by id.
 */
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fit {

void fail(const std::string& what)
{
    std::fprintf(stderr, "fit-x2b: %s\n", what.c_str());
    std::exit(2);
}

std::vector<Geometry> read_reference(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        fail("cannot read " + path);
    }
    std::string line;
    // The first line is skipped as the header, which is why lineno starts at 1 and the first data
    // line reports as 2.
    std::getline(in, line); // header
    std::vector<Geometry> data;
    int lineno = 1;
    while (std::getline(in, line)) {
        ++lineno;
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) {
            cols.push_back(col);
        }
        if (cols.size() != 21) {
            fail(path + ":" + std::to_string(lineno) + ": expected 21 columns");
        }
        Geometry g;
        char* end = nullptr;
        g.id = std::strtol(cols[0].c_str(), &end, 10);
        g.kind = cols[1];
        // Columns 2-19 fill the 18 coordinates in order, and column 20 fills the energy.
        for (int k = 0; k < 19; ++k) {
            const char* s = cols[2 + k].c_str();
            const double value = std::strtod(s, &end);
            if (end == s || !std::isfinite(value)) {
                fail(path + ":" + std::to_string(lineno) + ": bad number");
            }
            (k < 18 ? g.x[k] : g.e) = value;
        }
        data.push_back(g);
    }
    // Sorting by id lets the duplicate check compare neighbours only: ids 7, 3, 7 become 3, 7, 7
    // and fail at the second 7.
    std::stable_sort(data.begin(), data.end(),
                     [](const Geometry& a, const Geometry& b) { return a.id < b.id; });
    for (std::size_t j = 1; j < data.size(); ++j) {
        if (data[j].id == data[j - 1].id) {
            fail(path + ": duplicate id " + std::to_string(data[j].id));
        }
    }
    return data;
}

} // namespace fit
