// The library as a host sees it: loaded with dlopen, functions found by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "kestrane.h"
#include "worked.h"

namespace {

struct Library {
    void* handle = dlopen(KESTRANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library()
    {
        if (handle) {
            dlclose(handle);
        }
    }
    template <typename F>
    F get(const char* name) const
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

std::string run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    status = pipe ? pclose(pipe) : -1;
    return output;
}

std::set<std::string> lines_of(std::istream& in)
{
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            names.insert(line);
        }
    }
    return names;
}

// The dynamic symbol table is exactly the interface listed in
// tests/exported-symbols.txt: a symbol lost and a symbol added both fail.
// Under the library's version script the linker adds no symbol of its own
// (no _init, _fini, _edata, _end or __bss_start), so there is no allowance.
TEST(Exports, DynamicSymbolTableIsExactlyTheInterface)
{
    std::ifstream listed(KESTRANE_SOURCE_DIR "/tests/exported-symbols.txt");
    ASSERT_TRUE(listed) << "tests/exported-symbols.txt";
    const std::set<std::string> expected = lines_of(listed);
    EXPECT_EQ(expected.size(), 32u + 135u) << "the list itself";

    int status = 0;
    const std::string table =
        run(std::string("nm -DC --defined-only ") + KESTRANE_LIBRARY_PATH, status);
    ASSERT_EQ(status, 0) << table;
    // "address type name", the demangled name running to the end of the line.
    std::set<std::string> exported;
    std::istringstream lines(table);
    std::string address, type, name;
    while (lines >> address >> type && std::getline(lines >> std::ws, name)) {
        exported.insert(name);
    }

    for (const std::string& s : expected) {
        EXPECT_EQ(exported.count(s), 1u) << "not exported: " << s;
    }
    for (const std::string& s : exported) {
        EXPECT_EQ(expected.count(s), 1u) << "exported, but not part of the interface: " << s;
    }
}

TEST(Exports, SizesAndBanner)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr);
    using Size = int (*)();
    const struct {
        const char* name;
        int size;
    } sizes[] = {{"getN", 6},          {"get_p1b_dim", 9},   {"get_p2b_dim", 18},
                 {"get_p2b_4_dim", 18}, {"get_p2b_5_dim", 18}, {"get_sapt_dim", 18}};
    for (const auto& s : sizes) {
        EXPECT_EQ(lib.get<Size>(s.name)(), s.size) << s.name;
    }
    using Version = const char* (*)();
    const char* banner = lib.get<Version>("get_version")();
    EXPECT_STREQ(banner, "VORNIX_AUTODIFF 0.5.2 (2026-04-12)");
    EXPECT_EQ(lib.get<Version>("get_version")(), banner) << "one banner, one address";
}

TEST(Exports, OneBodyEnergyOfTheWorkedGeometries)
{
    for (const worked::Pair& w : worked::pairs) {
        EXPECT_EQ(p1b(w.xyz), w.p1b_a) << w.name;
        EXPECT_EQ(p1b(w.xyz + 9), w.p1b_b) << w.name;
    }
}

} // namespace
