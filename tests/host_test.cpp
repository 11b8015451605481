// The host program's reader and loader, driven through the built program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "scratch.h"

namespace {

// What one run of the host left behind: its exit status, everything it wrote to stdout, and
// everything it wrote to stderr.
struct Outcome {
    int exit_code = -1; // -1: did not exit normally
    std::string out, err;
};

// Runs the built host through the shell with the arguments pasted in unquoted, so paths with
// spaces or shell characters would need quoting by the caller.
Outcome run_host(const std::string& arguments)
{
    const std::string err_path = scratch::path("stderr.txt");
    // popen only captures stdout, so stderr goes to a scratch file and is read back after the host
    // has exited.
    const std::string command = std::string(KESTRANE_HOST_PATH) + " " + arguments + " 2>" + err_path;
    Outcome o;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    // If popen failed, pipe is null, the loop never runs and out stays empty.
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        o.out.append(buffer, n);
    }
    // pclose returns the wait status; a host killed by a signal fails WIFEXITED and keeps
    // exit_code at -1.
    const int status = pipe ? pclose(pipe) : -1;
    if (status != -1 && WIFEXITED(status)) {
        o.exit_code = WEXITSTATUS(status);
    }
    // Read only after pclose, once the child has exited and the redirected file is complete.
    o.err = scratch::slurp(err_path);
    std::remove(err_path.c_str());
    return o;
}

// The host on a file holding text.
Outcome run_on(const std::string& name, const std::string& text)
{
    const std::string path = scratch::path(name);
    // The temporary stream is flushed and closed at the end of this statement, before the host
    // opens the file; binary mode writes CR and NUL bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
    Outcome o = run_host(path);
    std::remove(path.c_str());
    return o;
}

// The two molecules as xyz atom lines, carbon first; together they make the six lines after the
// count and comment.
const std::string atoms_a = "C 0 0 0\nO 1.16 0 0\nO -1.16 0 0\n";
const std::string atoms_b = "C 0 0 4\nO 0 0 5.16\nO 0 0 2.84\n";

// A rejected input: exit status 1, one line on stderr that names the problem,
// nothing on stdout.
void expect_rejected(const Outcome& o, const std::string& expected)
{
    EXPECT_EQ(o.exit_code, 1) << o.err;
    EXPECT_EQ(o.out, "");
    // rfind from position 0 matches only at the start, so this checks the prefix.
    EXPECT_EQ(o.err.rfind("kestrane-host: ", 0), 0u) << o.err;
    // The only newline must be the last character.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_NE(o.err.find(expected), std::string::npos) << o.err;
}

TEST(HostProgram, PrintsBannerAndEnergiesOfTheExamples)
{
    // Without arguments the host prints its banner and the energies of its built-in examples.
    const Outcome o = run_host("");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find("VORNIX_AUTODIFF 0.5.2 (2026-04-12)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("collinear"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" 0.012553561248068945"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" -1.1071234264662753"), std::string::npos) << o.out;
}

TEST(HostProgram, ReadsAPairFromAnXyzFile)
{
    // Elements in either case.
    const Outcome o = run_on("pair.xyz", "6\nT shape\n" + atoms_a + "c 0 0 4\no 0 0 5.16\nO 0 0 2.84\n");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // The first energy differs in its last digits from the built-in example's, while the second is
    // the same.
    EXPECT_NE(o.out.find(" 0.012553561248182632"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(" -1.1071234264662753"), std::string::npos) << o.out;
}

TEST(HostReader, AcceptsLinesOfAnyLength)
{
    // A comment far longer than any fixed buffer, and atom lines padded with
    // white space and ending in CR LF.
    const std::string comment(100000, 'c');
    const Outcome o = run_on(
        "long-lines.xyz", "6\n" + comment + "\n" + atoms_a + "C 0 0 4" + std::string(3000, ' ') +
                              "\r\nO 0 0 5.16\r\nO 0 0 2.84\n\n  \n");
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find(" -1.1071234264662753"), std::string::npos) << o.out;
}

TEST(HostReader, RejectsMalformedFilesWithTheRightLineNumber)
{
    const std::string long_comment(5000, 'x');
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        // A comment of 511 characters followed on the same line by an atom,
        // then five atom lines: read whole, the first atom line holds an O.
        {"split comment", "6\n" + std::string(511, 'c') + "C 0 0 0\n" + "O 1.16 0 0\nO -1.16 0 0\n" + atoms_b,
         "line 3: atom 1 must be C"},
        {"bad atom after a long comment", "6\n" + long_comment + "\nC 0 0 0\nO 1.16 0 0\nO -1.16 zero 0\n" + atoms_b,
         "line 5: expected 'element x y z'"},
        {"order after a long comment", "6\n" + long_comment + "\n" + atoms_a + "O 0 0 4\nO 0 0 5.16\nC 0 0 2.84\n",
         "line 6: atom 4 must be C"},
        {"text after the atoms", "6\nx\n" + atoms_a + atoms_b + "\n\nC 0 0 9\n", "line 11: unexpected text"},
        {"count", "7\nx\n" + atoms_a + atoms_b, "line 1 must hold the atom count 6"},
        {"count and more", "6 6\nx\n" + atoms_a + atoms_b, "line 1 must hold the atom count 6"},
        {"empty file", "", "line 1 must hold the atom count 6"},
        {"no comment", "6\n", "missing comment line 2"},
        {"an atom short", "6\nx\n" + atoms_a + "C 0 0 4\nO 0 0 5\n", "line 8: missing atom 6 of 6"},
        {"NUL inside a number", "6\nx\n" + atoms_a + std::string("C 0 0 4\0009\n", 10) + "O 0 0 5.16\nO 0 0 2.84\n",
         "line 6: expected 'element x y z'"},
        {"fifth field", "6\nx\nC 0 0 0 0\n", "line 3: expected 'element x y z'"},
        {"two-letter element", "6\nx\nCo 0 0 0\n", "line 3: atom 1 must be C"},
    };
    // A counter gives each case its own file name.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_rejected(run_on("bad" + std::to_string(n++) + ".xyz", c.text), c.message);
    }
}

TEST(HostReader, RejectsNonFiniteCoordinates)
{
    int n = 0;
    // Each spelling parses to NaN or an infinity, or overflows a double to infinity, as 1e999 and
    // 0x1p99999 do.
    for (const char* number : {"nan", "-nan", "NAN", "inf", "-inf", "Infinity", "1e999", "-1e400", "0x1p99999"}) {
        SCOPED_TRACE(number);
        const std::string text = "6\nx\n" + atoms_a + "C 0 0 4\nO 0 " + number + " 5.16\nO 0 0 2.84\n";
        expect_rejected(run_on("nonfinite" + std::to_string(n++) + ".xyz", text),
                        "line 7: expected 'element x y z' with finite coordinates");
    }
}

TEST(HostProgram, NamesAMissingExportInsteadOfCrashing)
{
    // Three load failures, each with its message: a library lacking an export, a library path that
    // does not exist, and an xyz file that does not exist.
    expect_rejected(run_host(std::string("--library ") + KESTRANE_PARTIAL_LIBRARY_PATH),
                    "missing export p1b_gradient");
    expect_rejected(run_host("--library /nonexistent/libkestrane.so"), "cannot load the library");
    expect_rejected(run_host("/nonexistent/pair.xyz"), "/nonexistent/pair.xyz");
}

} // namespace
