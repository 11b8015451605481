/*
 * Writes both coefficient tables as a C++ header in namespace x2b. A comment block at the top
 * records the geometry count and both ridge parameters. Each value passes through format17 inside
 * write_table. Success is reported only when fclose also succeeds, so a write error that surfaces
 * at close makes the call return false.
 */
#include "header.h"

#include <cstdio>

namespace fit {

namespace {

std::string format17(double value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    std::string s = buf;
    // %.17g prints an integer-valued double as, say, "3" or "-0", and appending ".0" keeps it a
    // double literal. Strings with an exponent, and "inf" or "nan" (which contain the "n"), are
    // left as they are.
    if (s.find_first_of(".en") == std::string::npos) {
        s += ".0";
    }
    return s;
}

void write_table(std::FILE* out, const char* name, const std::vector<double>& c)
{
    std::fprintf(out, "constexpr double %s[%zu] = {\n", name, c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Writes four values per line, each followed by a comma, including the last. The final
        // value always ends its line, so 6 values give rows of 4 and 2.
        std::fprintf(out, "%s%s,%s", i % 4 == 0 ? "    " : "", format17(c[i]).c_str(),
                     i % 4 == 3 || i + 1 == c.size() ? "\n" : " ");
    }
    std::fprintf(out, "};\n");
}

} // namespace

bool write_header(const std::string& path, const std::vector<double>& c4, double lambda4,
                  const std::vector<double>& c5, double lambda5, std::size_t geometries)
{
    std::FILE* out = std::fopen(path.c_str(), "w");
    // If the file cannot be opened, nothing is written and the caller handles the failure.
    if (!out) {
        return false;
    }
    std::fprintf(out,
                 "// Coefficient tables of the fourth- and fifth-degree two-body fits (kcal/mol):\n"
                 "// entry i multiplies two-body monomial i.\n"
                 "//\n"
                 "// Written by the fit program (tools/fit/) from data/co2-dimer-mp2-cbs.tsv; do not\n"
                 "// edit by hand. After the data change, rebuild them with the build target 'fit'.\n"
                 "// Fit: %zu geometries, weights (5 / (E - E_min + 5))^2 * f^4 (f the switching\n"
                 "// factor, 1 in the outer taper), ridge towards the cancelling prior, lambda\n"
                 "// %.2g (fourth) and %.2g (fifth); the method is described in tools/fit/regression.h.\n"
                 "#pragma once\n\nnamespace x2b {\n\n",
                 geometries, lambda4, lambda5);
    write_table(out, "poly_fourth", c4);
    std::fprintf(out, "\n");
    write_table(out, "poly_fifth", c5);
    std::fprintf(out, "\n} // namespace x2b\n");
    // A failed close returns false even though the earlier writes appeared to succeed.
    return std::fclose(out) == 0;
}

} // namespace fit
