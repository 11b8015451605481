// Writes the coefficient tables as the library's header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fit {

// Returns false if the file cannot be written. Every value is written with 17
// significant digits, so the compiler reads back the very same doubles.
bool write_header(const std::string& path, const std::vector<double>& c4, double lambda4,
                  const std::vector<double>& c5, double lambda5, std::size_t geometries);

} // namespace fit
