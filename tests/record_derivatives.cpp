// Rewrites the digests of tests/data/derivatives.txt: every derivative
// function's output on each pair the file holds. Run it (target
// `derivative-fixture`) only when the outputs are meant to change, as after a
// refit of the coefficient tables; the test derivative_fixture_test.cpp holds
// the library to the file bit for bit.
//
// The pairs are the file's own and are kept as they are: the three worked
// pairs, then 200 random pairs of the sampled domain (40 where the switch
// rises, 100 where it is on, 60 on its taper). glibc picks one of two code
// paths for exp and pow by processor (with and without fused multiply-add),
// and they differ in the last bit for a few arguments; the pairs were chosen
// where both paths give the same outputs, so that the file holds on any
// machine. The program runs itself a second time with the other path forced
// (GLIBC_TUNABLES) and writes nothing if any pair's outputs differ.
//
// usage: record-derivatives FILE
//        record-derivatives --digests FILE   (each pair's digest line only)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "derivative_fixture.h"

namespace {

using fixture::Pair;

// The pairs of a fixture file, in their order; empty if it cannot be read.
std::vector<Pair> stored_pairs(const std::string& path)
{
    std::vector<Pair> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        std::size_t index = 0;
        if (fields >> name >> index && name == "pair") pairs.push_back(fixture::read_coordinates(fields));
    }
    return pairs;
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

// The digest lines of the pairs under glibc's other code path.
std::vector<std::string> other_path_lines(const std::string& path, std::size_t count)
{
    std::vector<std::string> lines;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return lines;
    self[length] = '\0';
    const std::string command = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-AVX512F '" +
                                std::string(self) + "' --digests '" + path + "'";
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
    const bool digests_only = argc == 3 && std::string(argv[1]) == "--digests";
    if (argc != 2 && !digests_only) {
        std::fprintf(stderr, "usage: record-derivatives FILE\n");
        return 2;
    }
    const std::string path = argv[argc - 1];
    const std::vector<Pair> pairs = stored_pairs(path);
    if (pairs.empty()) {
        std::fprintf(stderr, "record-derivatives: no pairs in %s\n", path.c_str());
        return 1;
    }
    if (digests_only) {
        for (const Pair& p : pairs) std::printf("%s\n", digest_line(p).c_str());
        return 0;
    }
    const auto other = other_path_lines(path, pairs.size());
    if (other.empty()) {
        std::fprintf(stderr, "record-derivatives: the run on glibc's other code path failed\n");
        return 1;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (digest_line(pairs[k]) != other[k]) {
            std::fprintf(stderr, "record-derivatives: pair %zu differs between the paths\n", k);
            return 1;
        }
    }

    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::perror(path.c_str());
        return 1;
    }
    std::fprintf(out,
                 "# Digests (FNV-1a over the bit patterns) of every derivative function's output.\n"
                 "# Written by tests/record_derivatives.cpp; rewrite only on purpose.\n"
                 "# pair INDEX 18 coordinates; then NAME INDEX DIGEST... (one-body: A, B)\n");
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        std::fprintf(out, "pair %zu", k);
        for (double x : pairs[k]) std::fprintf(out, " %a", x);
        std::fprintf(out, "\n");
        for (const auto& r : fixture::recorded()) {
            std::fprintf(out, "%s %zu", r.name, k);
            for (auto d : fixture::digests(r, pairs[k])) std::fprintf(out, " %016llx", static_cast<unsigned long long>(d));
            std::fprintf(out, "\n");
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
