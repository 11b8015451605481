/*
 * A host program: loads libkestrane at run time, resolves its functions by
 * name and prints the version banner and the energies of a pair of CO2
 * molecules, either of the three example geometries or of a pair read from a
 * six-atom XYZ file (C, O, O of molecule A, then of molecule B, in angstrom).
 *
 * usage: kestrane-host [--library PATH] [PAIR.xyz]
 */
#include <dlfcn.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "families.h"
#include "xyz-reader.h"

#ifndef KESTRANE_DEFAULT_LIBRARY
#define KESTRANE_DEFAULT_LIBRARY "libkestrane.so"
#endif

typedef int (*size_fn)(void);
typedef const char* (*version_fn)(void);
typedef double (*energy_fn)(const double*);
typedef double (*surface_fn)(double*, void*);

struct pair {
    const char* name;
    double xyz[18];
};

static const struct pair examples[] = {
    {"T", {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 0, 0, 4, 0, 0, 5.16, 0, 0, 2.84}},
    {"parallel", {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 0, 0, 3.5, 1.16, 0, 3.5, -1.16, 0, 3.5}},
    {"collinear", {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0, 6, 0, 0, 7.16, 0, 0, 4.84, 0, 0}},
};

static void* library;

/* Every function the host calls; all are resolved before anything is printed. */
#define FAMILY_EXPORTS(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    #family, #gradient, #hessian_rev, #hessian_fwd,
static const char* const exports[] = {
    "getN", "get_p1b_dim", "get_p2b_dim", "get_sapt_dim", "get_version",
    KESTRANE_FAMILIES(FAMILY_EXPORTS) "calcSurface",
};
#undef FAMILY_EXPORTS

/* Each family's exports by name, and the coordinates it takes. */
struct family {
    const char* name;
    const char* gradient;
    const char* hessian_rev;
    const char* hessian_fwd;
    int n;
};

#define FAMILY_ROW(family, gradient, hessian_rev, hessian_fwd, n, model, mirror) \
    {#family, #gradient, #hessian_rev, #hessian_fwd, n},
static const struct family families[] = {KESTRANE_FAMILIES(FAMILY_ROW)};
#undef FAMILY_ROW

static void* find(const char* name)
{
    return dlsym(library, name);
}

static int die(const char* what, const char* detail)
{
    fprintf(stderr, "kestrane-host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

typedef void (*derivative_fn)(const double*, double*);

/* One line a family and molecule: energy, gradient norm, and the traces of
 * the two Hessians. */
static void print_family(const char* label, const struct family* f, const double* xyz)
{
    energy_fn energy = (energy_fn)find(f->name);
    derivative_fn g = (derivative_fn)find(f->gradient);
    derivative_fn hr = (derivative_fn)find(f->hessian_rev);
    derivative_fn hf = (derivative_fn)find(f->hessian_fwd);
    const int n = f->n;
    double grad[18], rev[324], fwd[324];
    double norm = 0.0, trace_rev = 0.0, trace_fwd = 0.0;
    g(xyz, grad);
    hr(xyz, rev);
    hf(xyz, fwd);
    for (int i = 0; i < n; ++i) {
        norm += grad[i] * grad[i];
        trace_rev += rev[n * i + i];
        trace_fwd += fwd[n * i + i];
    }
    printf("  %-8s %22.17g %14.8g %14.8g %14.8g\n", label, energy(xyz), sqrt(norm), trace_rev,
           trace_fwd);
}

/* A one-molecule family is printed for molecule A and for molecule B. */
static void print_energies(const struct pair* pair)
{
    printf("%s\n", pair->name);
    for (size_t k = 0; k < sizeof families / sizeof families[0]; ++k) {
        const struct family* f = &families[k];
        if (f->n == 18) {
            print_family(f->name, f, pair->xyz);
        } else {
            char label[32];
            snprintf(label, sizeof label, "%s A", f->name);
            print_family(label, f, pair->xyz);
            snprintf(label, sizeof label, "%s B", f->name);
            print_family(label, f, pair->xyz + 9);
        }
    }
    double copy[18];
    memcpy(copy, pair->xyz, sizeof copy);
    printf("  %-8s %22.17g cm-1\n", "total", ((surface_fn)find("calcSurface"))(copy, NULL));
}

int main(int argc, char** argv)
{
    const char* path = KESTRANE_DEFAULT_LIBRARY;
    const char* input = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            path = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return die("usage: kestrane-host [--library PATH] [PAIR.xyz]", NULL);
        } else if (!input) {
            input = argv[i];
        } else {
            return die("usage: kestrane-host [--library PATH] [PAIR.xyz]", NULL);
        }
    }

    /* The input is read first, so that a malformed file costs one line on
     * stderr and nothing else. */
    struct pair pair = {input, {0}};
    if (input) {
        char message[600];
        FILE* file = fopen(input, "r");
        if (!file) {
            return die(input, strerror(errno));
        }
        const int failed = xyz_read(file, input, pair.xyz, message, sizeof message);
        fclose(file);
        if (failed) {
            return die(message, NULL);
        }
    }

    library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return die("cannot load the library", dlerror());
    }
    for (size_t i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
        if (!find(exports[i])) {
            fprintf(stderr, "kestrane-host: %s: missing export %s\n", path, exports[i]);
            dlclose(library);
            return 1;
        }
    }
    printf("%s\n", ((version_fn)find("get_version"))());
    printf("atoms %d; coordinates: p1b %d, p2b %d, sapt %d\n", ((size_fn)find("getN"))(),
           ((size_fn)find("get_p1b_dim"))(), ((size_fn)find("get_p2b_dim"))(),
           ((size_fn)find("get_sapt_dim"))());
    printf("per family: energy (kcal/mol), |gradient| (kcal/mol/A), trace of the reverse-mode\n"
           "and of the forward-mode Hessian (kcal/mol/A^2)\n");

    if (input) {
        print_energies(&pair);
    } else {
        for (size_t i = 0; i < sizeof examples / sizeof examples[0]; ++i) {
            print_energies(&examples[i]);
        }
    }
    dlclose(library);
    return 0;
}
