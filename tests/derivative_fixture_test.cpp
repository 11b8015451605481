// Every derivative function's output on 203 stored pairs, bit for bit as
// recorded in tests/data/derivatives.txt (see record_derivatives.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "derivative_fixture.h"

namespace {

TEST(DerivativeFixture, EveryOutputMatchesTheRecordedBits)
{
    // The file is read from the source tree, not the build tree, so the test needs the path
    // compiled in through KESTRANE_SOURCE_DIR.
    std::ifstream in(KESTRANE_SOURCE_DIR "/tests/data/derivatives.txt");
    ASSERT_TRUE(in) << "cannot read tests/data/derivatives.txt";
    std::map<std::string, const fixture::Recorded*> by_name;
    // The pointers address entries of the static vector that recorded() returns, so they stay
    // valid for the whole test.
    for (const auto& r : fixture::recorded()) by_name[r.name] = &r;

    fixture::Pair pair{};
    std::size_t pairs = 0, checked = 0;
    std::string line;
    // Each "pair" line replaces the current geometry. Every function line after it is checked on
    // that geometry until the next "pair" line, so a function line that comes before any pair line
    // is checked on all zeros.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::size_t index = 0;
        fields >> name >> index;
        if (name == "pair") {
            pair = fixture::read_coordinates(fields);
            ++pairs;
            continue;
        }
        ASSERT_EQ(by_name.count(name), 1u) << "unknown function " << name;
        // A one-body function gives two digests (molecule A, then B) and a two-body function gives
        // one, so the line must carry that many hexadecimal fields.
        const auto actual = fixture::digests(*by_name[name], pair);
        for (std::size_t m = 0; m < actual.size(); ++m) {
            std::string hex;
            fields >> hex;
            EXPECT_EQ(std::stoull(hex, nullptr, 16), actual[m])
                << name << " on pair " << index << (actual.size() > 1 ? (m ? " (B)" : " (A)") : "");
        }
        ++checked;
    }
    EXPECT_EQ(pairs, 203u);
    // Each of the 203 pairs is followed by exactly one line per recorded function.
    EXPECT_EQ(checked, pairs * fixture::recorded().size());
}

} // namespace
