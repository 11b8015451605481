// Writes the two-body evaluators x2b::eval_fourth_t and x2b::eval_fifth_t
// from the two-body monomial table (data/x2b-monomials.txt) as straight-line
// code: one statement per entry, mono[k] = the sum of the entry's images, each
// image the product of its factors; C++ left-associativity makes every sum
// and product left-deep. Nothing is shared between images or entries.
//
// Order of the factors of an image: by the text of the variable, x[0], x[10],
// ..., x[14], x[1], x[2], ..., x[9], repeated factors adjacent.
//
// Order of the images of an entry, unless data/x2b-term-order.txt fixes it:
// the order in which the images first appear when the eight like-atom
// permutations are applied to the representative in this sequence: identity,
// A-swap, B-swap, both swaps, exchange, exchange after A-swap, exchange after
// B-swap, exchange after both swaps. The reference order of the entries in
// the order file cannot be derived by any rule, so it is kept there as data.
//
// The statements are split into consecutive block functions (internal
// linkage, never inlined) of about --block entries (default 10): the
// optimiser's cost grows faster than linearly with the size of a function,
// so one 2269-statement function takes minutes and gigabytes per number
// type; blocks of 100 entries took the second-order types about 1.6 times
// as long as blocks of 10, blocks smaller than 10 gain nothing more.
// Entry 596 starts a block, so the fourth-degree evaluator is the first
// blocks of the fifth-degree one, the same statements for entries 0-595.
//
// The table is checked on every run, and any deviation fails the build: 2269
// orbits, each once, of degree 1 to 5 with an intermolecular variable, each
// given by its smallest image, in degree blocks of the expected sizes and
// image counts, 15,042 images in all.
//
// The multi-direction numbers of the derivative drivers run operation
// programs instead (poly-2b-programs.h, see schedule() below): the same
// products and sums, each product computed once and reused where the same
// left-deep prefix recurs.
//
// Outputs (written only when their text changes, so an edit of this tool does
// not rebuild the evaluators needlessly): poly-2b-body.h with the block and
// driver templates, one translation unit per number type named on the
// command line (the names of src/engines/number-types.h; the build passes
// them) that instantiates both drivers, and poly-2b-programs.h.
//
// usage: gen-poly-2b [--block=N] [--gap=G] TABLE TERM_ORDER OUTPUT_DIR NUMBER...

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int num_vars = 15;
constexpr int first_inter = 6; // x6..x14 are intermolecular
constexpr int num_entries = 2269;
constexpr int num_fourth = 596;

// Variable indices with repetition, ascending: x0*x9^4 is {0, 9, 9, 9, 9}.
using Monomial = std::vector<int>;
// Variable indices in the order they are multiplied.
using Product = std::vector<int>;

using Permutation = std::array<int, num_vars>;

// The like-atom permutations on the variable indices, in the sequence that
// sets the default order of images.
const std::array<Permutation, 8> permutations = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},  // identity
    {1, 0, 2, 3, 4, 5, 6, 7, 8, 10, 9, 13, 14, 11, 12},  // A-swap
    {0, 1, 2, 4, 3, 5, 6, 8, 7, 9, 10, 12, 11, 14, 13},  // B-swap
    {1, 0, 2, 4, 3, 5, 6, 8, 7, 10, 9, 14, 13, 12, 11},  // both swaps
    {3, 4, 5, 0, 1, 2, 6, 9, 10, 7, 8, 11, 13, 12, 14},  // exchange
    {4, 3, 5, 0, 1, 2, 6, 9, 10, 8, 7, 12, 14, 11, 13},  // exchange after A-swap
    {3, 4, 5, 1, 0, 2, 6, 10, 9, 7, 8, 13, 11, 14, 12},  // exchange after B-swap
    {4, 3, 5, 1, 0, 2, 6, 10, 9, 8, 7, 14, 12, 13, 11},  // exchange after both swaps
}};

struct Entry {
    Monomial representative;
    std::vector<Monomial> images; // in the order they are added
};

[[noreturn]] void fail(const std::string& what)
{
    std::cerr << "gen-poly-2b: " << what << '\n';
    std::exit(1);
}

std::string text(const Monomial& m)
{
    std::string s;
    for (std::size_t i = 0; i < m.size();) {
        std::size_t j = i;
        while (j < m.size() && m[j] == m[i]) {
            ++j;
        }
        s += (i ? "*x" : "x") + std::to_string(m[i]);
        if (j - i > 1) {
            s += "^" + std::to_string(j - i);
        }
        i = j;
    }
    return s;
}

Monomial image(const Monomial& m, const Permutation& p)
{
    Monomial r;
    for (int v : m) {
        r.push_back(p[v]);
    }
    std::sort(r.begin(), r.end());
    return r;
}

// Distinct images in the default order.
std::vector<Monomial> orbit(const Monomial& m)
{
    std::vector<Monomial> images;
    for (const Permutation& p : permutations) {
        Monomial r = image(m, p);
        if (std::find(images.begin(), images.end(), r) == images.end()) {
            images.push_back(r);
        }
    }
    return images;
}

// The factor order of the generated code: by the text "x[i]", in which the
// closing bracket ranks above the digits (x[10] before x[1]).
Product factor_order(const Monomial& m)
{
    Product p = m;
    std::stable_sort(p.begin(), p.end(), [](int a, int b) {
        return "x[" + std::to_string(a) + "]" < "x[" + std::to_string(b) + "]";
    });
    return p;
}

int parse_variable(const std::string& s, const std::string& where)
{
    if (s.size() < 2 || s[0] != 'x' || s.find_first_not_of("0123456789", 1) != std::string::npos
        || s.size() > 3 || (s.size() == 3 && s[1] == '0')) {
        fail(where + "bad variable '" + s + "'");
    }
    const int v = std::stoi(s.substr(1));
    if (v >= num_vars) {
        fail(where + "no variable " + s);
    }
    return v;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> split(const std::string& s, const std::string& sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + sep.size();
    }
}

// Reads the data lines "index rest" of a file, checking that they exist.
std::vector<std::pair<int, std::string>> read_lines(const char* path, char separator)
{
    std::ifstream in(path);
    if (!in) {
        fail(std::string("cannot read ") + path);
    }
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto where = std::string(path) + ":" + std::to_string(line_no) + ": ";
        const auto sep = line.find(separator);
        const std::string index = line.substr(0, sep);
        if (sep == std::string::npos || index.empty()
            || index.find_first_not_of("0123456789") != std::string::npos) {
            fail(where + "expected 'index" + separator + "...'");
        }
        lines.emplace_back(std::stoi(index), trim(line.substr(sep + 1)));
    }
    return lines;
}

// The representative in the table's notation: ascending distinct variables
// joined by '*', each with an optional exponent '^k', k >= 2.
Monomial parse_representative(const std::string& s, const std::string& where)
{
    Monomial m;
    int last = -1;
    for (const std::string& factor : split(s, "*")) {
        const auto caret = factor.find('^');
        const int v = parse_variable(factor.substr(0, caret), where);
        int k = 1;
        if (caret != std::string::npos) {
            const std::string e = factor.substr(caret + 1);
            if (e.size() != 1 || e[0] < '2' || e[0] > '9') {
                fail(where + "bad exponent in '" + factor + "'");
            }
            k = e[0] - '0';
        }
        if (v <= last) {
            fail(where + "factors must ascend and not repeat: '" + s + "'");
        }
        last = v;
        m.insert(m.end(), k, v);
    }
    return m;
}

std::vector<Entry> read_table(const char* path)
{
    std::vector<Entry> table;
    for (const auto& [index, rest] : read_lines(path, ' ')) {
        const auto where = std::string(path) + ": entry " + std::to_string(index) + ": ";
        if (index != static_cast<int>(table.size())) {
            fail(where + "index out of order");
        }
        Entry e;
        e.representative = parse_representative(rest, where);
        e.images = orbit(e.representative);
        table.push_back(e);
    }
    return table;
}

// Imposes the fixed orders of images on the table.
void apply_term_order(const char* path, std::vector<Entry>& table)
{
    std::set<int> done;
    for (const auto& [index, rest] : read_lines(path, ':')) {
        const auto where = std::string(path) + ": entry " + std::to_string(index) + ": ";
        if (index >= static_cast<int>(table.size()) || !done.insert(index).second) {
            fail(where + "no such entry, or listed twice");
        }
        Entry& e = table[index];
        std::vector<std::string> terms = split(rest, " + ");
        const bool partial = terms.back() == "...";
        if (partial) {
            terms.pop_back();
        }
        std::vector<Monomial> ordered;
        for (const std::string& term : terms) {
            Product factors;
            for (const std::string& f : split(term, "*")) {
                factors.push_back(parse_variable(f, where));
            }
            Monomial m = factors;
            std::sort(m.begin(), m.end());
            if (factor_order(m) != factors) {
                fail(where + "factors of '" + term + "' are not in text order");
            }
            if (std::find(e.images.begin(), e.images.end(), m) == e.images.end()) {
                fail(where + "'" + term + "' is not an image of " + text(e.representative));
            }
            if (std::find(ordered.begin(), ordered.end(), m) != ordered.end()) {
                fail(where + "'" + term + "' listed twice");
            }
            ordered.push_back(m);
        }
        if (!partial && ordered.size() != e.images.size()) {
            fail(where + "lists " + std::to_string(ordered.size()) + " of "
                 + std::to_string(e.images.size()) + " images");
        }
        for (const Monomial& m : e.images) {
            if (std::find(ordered.begin(), ordered.end(), m) == ordered.end()) {
                ordered.push_back(m);
            }
        }
        e.images = ordered;
    }
}

void expect(long found, long wanted, const std::string& what)
{
    if (found != wanted) {
        fail(what + ": expected " + std::to_string(wanted) + ", found " + std::to_string(found));
    }
}

void check(const std::vector<Entry>& table)
{
    expect(static_cast<long>(table.size()), num_entries, "number of entries");

    struct Block {
        int degree, first, size;
        std::array<int, 4> with_images; // entries with 1, 2, 4, 8 images
        int monomials;
    };
    const std::array<Block, 5> blocks = {{
        {1, 0, 3, {1, 0, 2, 0}, 9},
        {2, 3, 21, {1, 3, 11, 6}, 99},
        {3, 24, 110, {2, 7, 50, 51}, 624},
        {4, 134, 463, {4, 19, 157, 283}, 2934},
        {5, 597, 1672, {6, 37, 434, 1195}, 11376},
    }};
    // Each monomial once over the whole table; with the counts per degree
    // (all monomials of that degree with an intermolecular factor) this
    // makes the table complete.
    std::set<Monomial> seen;
    for (const Block& b : blocks) {
        std::array<int, 4> with_images{};
        int monomials = 0;
        for (int k = b.first; k < b.first + b.size; ++k) {
            const Entry& e = table[k];
            const auto where = "entry " + std::to_string(k) + " (" + text(e.representative) + "): ";
            const Monomial& r = e.representative;
            if (static_cast<int>(r.size()) != b.degree) {
                fail(where + "degree " + std::to_string(r.size()) + " in the block of degree "
                     + std::to_string(b.degree));
            }
            if (r.back() < first_inter) {
                fail(where + "no intermolecular variable");
            }
            if (*std::min_element(e.images.begin(), e.images.end()) != r) {
                fail(where + "not the smallest image of its orbit");
            }
            for (const Monomial& m : e.images) {
                if (!seen.insert(m).second) {
                    fail(where + "its orbit occurs twice in the table");
                }
            }
            const std::size_t n = e.images.size();
            ++with_images[n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3];
            monomials += static_cast<int>(n);
        }
        const auto name = "degree " + std::to_string(b.degree) + " block: ";
        for (int i = 0; i < 4; ++i) {
            expect(with_images[i], b.with_images[i],
                   name + "entries with " + std::to_string(1 << i) + " image(s)");
        }
        expect(monomials, b.monomials, name + "monomials");
    }
    expect(static_cast<long>(seen.size()), 15042, "monomials in the table");

    // The last entries of the first four blocks and entry 1527 are the powers
    // of x6; the fourth-degree evaluator stops just before x6^4.
    for (const auto& [k, d] : std::vector<std::pair<int, int>>{{2, 1}, {23, 2}, {133, 3}, {596, 4}, {1527, 5}}) {
        if (table[k].representative != Monomial(d, 6)) {
            fail("entry " + std::to_string(k) + " must be x6^" + std::to_string(d));
        }
    }

    // Work of the evaluators: one multiplication per factor after the first,
    // one addition per image after the first.
    long mul = 0, add = 0;
    for (int k = 0; k < num_entries; ++k) {
        if (k == num_fourth) {
            expect(mul, 10146, "multiplications of entries 0-595");
            expect(add, 3069, "additions of entries 0-595");
        }
        for (const Monomial& m : table[k].images) {
            mul += static_cast<long>(m.size()) - 1;
        }
        add += static_cast<long>(table[k].images.size()) - 1;
    }
    expect(mul, 55653, "multiplications");
    expect(add, 12773, "additions");
}

std::string product_code(const Monomial& m)
{
    std::string s;
    for (int v : factor_order(m)) {
        s += (s.empty() ? "x[" : "*x[") + std::to_string(v) + "]";
    }
    return s;
}

// Entry ranges [first, last) of the block functions: the entries before 596
// and those from 596 on each split evenly into blocks of at most about
// block_size entries.
std::vector<std::pair<int, int>> block_ranges(int block_size)
{
    std::vector<std::pair<int, int>> ranges;
    for (const auto& [begin, end] : {std::pair<int, int>{0, num_fourth}, {num_fourth, num_entries}}) {
        const int n = end - begin;
        const int blocks = (n + block_size - 1) / block_size;
        for (int b = 0; b < blocks; ++b) {
            ranges.emplace_back(begin + n * b / blocks, begin + n * (b + 1) / blocks);
        }
    }
    return ranges;
}

std::string block_name(const std::pair<int, int>& r)
{
    return "entries_" + std::to_string(r.first) + "_" + std::to_string(r.second - 1);
}

const char* const banner =
    "// Generated by tools/gen-poly-2b.cpp from data/x2b-monomials.txt and\n"
    "// data/x2b-term-order.txt; do not edit.\n";

std::string body(const std::vector<Entry>& table, int block_size)
{
    const auto ranges = block_ranges(block_size);
    std::ostringstream out;
    out << banner
        << "//\n"
           "// The two-body monomials as straight-line code, one statement per entry;\n"
           "// each sum and product is left-deep by C++ associativity. Split into\n"
           "// never-inlined blocks so that the compiler handles one block at a time.\n"
           "#pragma once\n\n"
           "#include <kestrane/poly-2b.h>\n\n"
           "namespace x2b {\n"
           "namespace {\n";
    for (const auto& r : ranges) {
        out << "\ntemplate <typename T>\n"
            << "[[gnu::noinline]] void " << block_name(r) << "(T* x, T* mono)\n{\n";
        for (int k = r.first; k < r.second; ++k) {
            out << "    mono[" << k << "] = ";
            const auto& images = table[k].images;
            for (std::size_t i = 0; i < images.size(); ++i) {
                out << (i ? " + " : "") << product_code(images[i]);
            }
            out << ";\n";
        }
        out << "}\n";
    }
    out << "\n} // namespace\n";
    for (const bool fifth : {false, true}) {
        out << "\ntemplate <typename T>\n"
            << "void eval_" << (fifth ? "fifth" : "fourth") << "_t(T* x, T* mono)\n{\n";
        for (const auto& r : ranges) {
            if (fifth || r.second <= num_fourth) {
                out << "    " << block_name(r) << "(x, mono);\n";
            }
        }
        out << "}\n";
    }
    out << "\n} // namespace x2b\n";
    return out.str();
}

// The translation unit of one number type: "double", or a name that
// src/engines/number-types.h lists (numbers.h defines them in namespace
// kestrane::internal).
std::string instance(const std::string& name)
{
    const bool plain = name == "double";
    std::ostringstream out;
    out << banner << '\n';
    if (!plain) {
        out << "#include \"engines/numbers.h\"\n\n";
    }
    out << "#include \"poly-2b-body.h\"\n\n"
           "namespace x2b {\n\n"
        << "using Number = " << (plain ? "double" : "kestrane::internal::" + name) << ";\n\n"
        << "template void eval_fourth_t<Number>(Number*, Number*);\n"
        << "template void eval_fifth_t<Number>(Number*, Number*);\n";
    if (plain) {
        out << "\nvoid eval_fourth(double* x, double* mono) { eval_fourth_t<double>(x, mono); }\n"
               "\nvoid eval_fifth(double* x, double* mono) { eval_fifth_t<double>(x, mono); }\n";
    }
    out << "\n} // namespace x2b\n";
    return out.str();
}

// ---- operation programs ----------------------------------------------------
//
// The multi-direction numbers carry hundreds of lanes; straight-line code
// over them is tens of megabytes of machine code. They run a program instead:
// a list of operations on numbered slots, executed by a small loop per number
// type. A program computes the coefficient sum of the energy as well,
// sum = sum + T(c_k) * mono_k for k = 0, 1, ... in order from T(0), so that
// no vector of wide monomials is needed: each entry is summed into it as soon
// as it is complete. Entries run in index order.
//
// In forward mode a product gives the same bits wherever it is computed, so a
// left-deep prefix that recurs (x[0]*x[9] starts many images) is computed once
// and kept in its slot while it is reused: 15,236 multiplications instead of
// 55,653 for the fifth degree. Each image is still that prefix times its next
// factors, left to right, and each entry the left-deep sum of its images in
// their order, so every lane sees the operations of the straight-line code.
//
// A prefix stays in its slot only while its next use is at most `gap` images
// ahead (--gap, 300 by default), and is computed again after a longer pause:
// fewer slots for the widest numbers, at the price of some multiplications.
//
// Slots: 0-14 the variables, then the sum, the coefficient (a constant:
// zero derivative parts), the product of coefficient and entry, then the
// products and sums of the entries.

enum OpCode { op_mul, op_add, op_acc, op_dot };

struct Op {
    OpCode code;
    int dst; // the slot written, or for op_dot the entry
    int a;
    int b;
};

constexpr int sum_slot = num_vars;
constexpr int coefficient_slot = num_vars + 1;
constexpr int term_slot = num_vars + 2;

struct Program {
    std::vector<Op> ops;
    int slots = num_vars + 3;
    long multiplications = 0;
};

Program schedule(const std::vector<Entry>& table, int entries, long gap)
{
    // Every image as its factors in multiplication order, and for each
    // prefix of two or more factors the images (by position) that begin
    // with it.
    std::vector<Product> images;
    for (int k = 0; k < entries; ++k) {
        for (const Monomial& m : table[k].images) {
            images.push_back(factor_order(m));
        }
    }
    std::map<Product, std::vector<long>> uses;
    for (long t = 0; t < static_cast<long>(images.size()); ++t) {
        for (std::size_t n = 2; n <= images[t].size(); ++n) {
            uses[Product(images[t].begin(), images[t].begin() + n)].push_back(t);
        }
    }
    auto next_use = [&uses](const Product& p, long t) {
        const auto& u = uses.at(p);
        const auto it = std::upper_bound(u.begin(), u.end(), t);
        return it == u.end() ? -1L : *it;
    };

    Program prog;
    std::vector<int> free_slots; // reused last freed first: still in cache
    auto take = [&]() {
        if (!free_slots.empty()) {
            const int s = free_slots.back();
            free_slots.pop_back();
            return s;
        }
        return prog.slots++;
    };
    auto give = [&](int s) { free_slots.push_back(s); };
    std::map<Product, int> kept;

    long t = 0;
    for (int k = 0; k < entries; ++k) {
        int acc = -1;
        bool acc_owned = false; // acc is a slot of this entry's own
        for (std::size_t i = 0; i < table[k].images.size(); ++i, ++t) {
            const Product& f = images[t];
            // The longest prefix at hand, then the remaining factors.
            std::size_t have = 1;
            int cur = f[0];
            for (std::size_t n = f.size(); n >= 2; --n) {
                const auto it = kept.find(Product(f.begin(), f.begin() + n));
                if (it != kept.end()) {
                    have = n;
                    cur = it->second;
                    break;
                }
            }
            bool cur_owned = false;
            for (std::size_t n = have + 1; n <= f.size(); ++n) {
                const int dst = take();
                prog.ops.push_back({op_mul, dst, cur, f[n - 1]});
                ++prog.multiplications;
                if (cur_owned) {
                    give(cur);
                }
                cur = dst;
                const Product p(f.begin(), f.begin() + n);
                const long next = next_use(p, t);
                cur_owned = !(next >= 0 && next - t <= gap);
                if (!cur_owned) {
                    kept[p] = dst;
                }
            }
            if (i == 0) {
                acc = cur;
                acc_owned = cur_owned;
            } else {
                if (acc_owned) {
                    prog.ops.push_back({op_acc, acc, acc, cur});
                } else {
                    const int dst = take();
                    prog.ops.push_back({op_add, dst, acc, cur});
                    acc = dst;
                    acc_owned = true;
                }
                if (cur_owned) {
                    give(cur);
                }
            }
            // Kept prefixes of this image whose next use is too far away.
            for (std::size_t n = 2; n <= f.size(); ++n) {
                const Product p(f.begin(), f.begin() + n);
                const auto it = kept.find(p);
                if (it == kept.end()) {
                    continue;
                }
                const long next = next_use(p, t);
                if (next < 0 || next - t > gap) {
                    if (it->second != acc) {
                        give(it->second);
                    } else {
                        acc_owned = true;
                    }
                    kept.erase(it);
                }
            }
        }
        prog.ops.push_back({op_dot, k, acc, 0});
        if (acc_owned) {
            give(acc);
        }
    }
    if (!kept.empty()) {
        fail("a kept product outlived its last use");
    }
    return prog;
}

std::string program_code(const std::string& name, const Program& prog)
{
    static const char* const codes[] = {"mul", "add", "acc", "dot"};
    std::ostringstream out;
    out << "\n// " << prog.multiplications << " multiplications, " << prog.slots << " slots.\n"
        << "inline constexpr Op " << name << "_ops[] = {\n";
    for (const Op& op : prog.ops) {
        out << "    {" << codes[op.code] << ", " << op.dst << ", " << op.a << ", " << op.b << "},\n";
    }
    out << "};\n"
        << "inline constexpr Program " << name << " = {" << name << "_ops, " << prog.ops.size()
        << ", " << prog.slots << ", " << sum_slot << ", " << coefficient_slot << ", " << term_slot
        << "};\n";
    return out.str();
}

// Each degree twice: keeping every prefix that recurs, and keeping only those
// that recur within `gap` images (the "near" programs, for the widest numbers).
std::string programs(const std::vector<Entry>& table, long gap)
{
    std::ostringstream out;
    out << banner
        << "//\n"
           "// The two-body monomials and the coefficient sum as operation programs for\n"
           "// the multi-direction numbers (see src/engines/forward/poly-2b-program.h).\n"
           "#pragma once\n\n"
           "#include \"engines/forward/poly-2b-program.h\"\n\n"
           "namespace kestrane::internal::program {\n";
    const long all = 1L << 30;
    out << program_code("fourth", schedule(table, num_fourth, all));
    out << program_code("fifth", schedule(table, num_entries, all));
    out << program_code("fourth_near", schedule(table, num_fourth, gap));
    out << program_code("fifth_near", schedule(table, num_entries, gap));
    out << "\n// The programs of the fit of each degree and the monomials they sum.\n"
           "template <int Degree>\n"
           "struct Programs;\n";
    for (const auto& [degree, name, entries] :
         {std::tuple<int, const char*, int>{4, "fourth", num_fourth}, {5, "fifth", num_entries}}) {
        out << "template <>\nstruct Programs<" << degree << "> {\n"
            << "    static constexpr int monomials = " << entries << ";\n"
            << "    static constexpr const Program& all = " << name << ";\n"
            << "    static constexpr const Program& near = " << name << "_near;\n"
            << "};\n";
    }
    out << "\n} // namespace kestrane::internal::program\n";
    return out.str();
}

// Writes only a changed text, so that an unchanged output keeps its time stamp.
void write(const std::string& path, const std::string& content)
{
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == content) {
            return;
        }
    }
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file) {
        fail("cannot write " + path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int block_size = 10;
    long gap = 300;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--block=", 0) == 0) {
            block_size = std::atoi(a.c_str() + 8);
            if (block_size < 1) {
                fail("bad " + a);
            }
        } else if (a.rfind("--gap=", 0) == 0) {
            gap = std::atol(a.c_str() + 6);
            if (gap < 0) {
                fail("bad " + a);
            }
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() < 3) {
        fail("usage: gen-poly-2b [--block=N] [--gap=G] TABLE TERM_ORDER OUTPUT_DIR NUMBER...");
    }
    std::vector<Entry> table = read_table(args[0]);
    expect(static_cast<long>(table.size()), num_entries, "number of entries");
    apply_term_order(args[1], table);
    check(table);

    const std::string dir = std::string(args[2]) + "/";
    write(dir + "poly-2b-body.h", body(table, block_size));
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string name = args[i];
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
            fail("bad number type name '" + name + "'");
        }
        write(dir + "poly-2b-" + name + ".cpp", instance(name));
    }
    write(dir + "poly-2b-programs.h", programs(table, gap));
    return 0;
}
