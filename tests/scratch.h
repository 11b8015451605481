// Scratch files of one test process, and reading a file whole.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace scratch {

// A path in the temporary folder that no other test process uses: ctest runs
// tests side by side.
inline std::string path(const std::string& name)
{
    return ::testing::TempDir() + "kestrane-test-" + std::to_string(getpid()) + "-" + name;
}

inline std::string slurp(const std::string& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace scratch
