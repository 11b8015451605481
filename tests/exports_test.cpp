// The library as a host sees it: loaded with dlopen, functions found by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

// Every function with C linkage of the library.
const char* const c_exports[] = {
    "getN", "get_p1b_dim", "get_p2b_dim", "get_p2b_4_dim", "get_p2b_5_dim", "get_sapt_dim",
    "get_version", "p1b", "p2b_4", "p2b_5", "sapt", "sapt_sr", "sapt_lr", "calcSurface",
    "p1b_gradient", "p2b_gradient_4", "p2b_gradient_5", "sapt_gradient", "sapt_sr_gradient",
    "sapt_lr_gradient", "p1b_hessian_rev", "p2b_hessian_4_rev", "p2b_hessian_5_rev",
    "sapt_hessian_rev", "sapt_sr_hessian_rev", "sapt_lr_hessian_rev", "p1b_hessian_fwd",
    "p2b_hessian_4_fwd", "p2b_hessian_5_fwd", "sapt_hessian_fwd", "sapt_sr_hessian_fwd",
    "sapt_lr_hessian_fwd",
};

std::string run(const std::string& command, int& status);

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

TEST(Exports, EveryCFunctionIsFoundByName)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char* name : c_exports) {
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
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
    EXPECT_EQ(std::strlen(banner), 34u);
    EXPECT_EQ(lib.get<Version>("get_version")(), banner) << "one banner, one address";
}

TEST(Exports, OneBodyEnergyOfTheWorkedGeometries)
{
    for (const worked::Pair& w : worked::pairs) {
        EXPECT_EQ(p1b(w.xyz), w.p1b_a) << w.name;
        EXPECT_EQ(p1b(w.xyz + 9), w.p1b_b) << w.name;
    }
}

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

TEST(HostProgram, PrintsBannerAndEnergiesOfTheExamples)
{
    int status = 0;
    const std::string out = run(KESTRANE_HOST_PATH, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("VORNIX_AUTODIFF 0.5.2 (2026-04-12)"), std::string::npos) << out;
    EXPECT_NE(out.find("collinear"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0.012553561248068945"), std::string::npos) << out;
    EXPECT_NE(out.find(" -1.1071234264662753"), std::string::npos) << out;
}

TEST(HostProgram, ReadsAPairFromAnXyzFile)
{
    const std::string path = ::testing::TempDir() + "pair.xyz";
    std::ofstream(path) << "6\nT shape\nC 0 0 0\nO 1.16 0 0\nO -1.16 0 0\n"
                           "C 0 0 4\nO 0 0 5.16\nO 0 0 2.84\n";
    int status = 0;
    const std::string out = run(std::string(KESTRANE_HOST_PATH) + " " + path, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" 0.012553561248182632"), std::string::npos) << out;
}

TEST(HostProgram, RejectsMalformedFilesWithOneLine)
{
    const char* const bad[] = {
        "5\nx\nC 0 0 0\n",                                                  // wrong count
        "6\nx\nC 0 0 0\nO 1 0 0\nO -1 0 0\nC 0 0 4\nO 0 0 5\n",               // an atom short
        "6\nx\nC 0 0 0\nO 1 0 0\nO -1 0 0\nC 0 0 4\nO 0 zero 5\nO 0 0 3\n",    // not a number
        "6\nx\nO 0 0 0\nC 1 0 0\nO -1 0 0\nC 0 0 4\nO 0 0 5\nO 0 0 3\n",       // wrong order
    };
    int n = 0;
    for (const char* text : bad) {
        const std::string path = ::testing::TempDir() + "bad" + std::to_string(n++) + ".xyz";
        std::ofstream(path) << text;
        int status = 0;
        const std::string out = run(std::string(KESTRANE_HOST_PATH) + " " + path, status);
        EXPECT_NE(status, 0) << text;
        EXPECT_EQ(out.find("kestrane-host: "), 0u) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    }
    int status = 0;
    run(std::string(KESTRANE_HOST_PATH) + " /nonexistent/pair.xyz", status);
    EXPECT_NE(status, 0);
}

} // namespace
