/* libFuzzer target: the host program's XYZ reader on arbitrary bytes. A file
 * is either read into 18 finite coordinates or rejected with one line that
 * starts with its name, and a rejected file leaves the coordinates alone. */
#define _POSIX_C_SOURCE 200809L

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xyz-reader.h"

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "xyz reader: %s\n", what);
        abort();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* fmemopen wants a writable buffer and a size above 0; an empty input is
     * one NUL byte long and reads as an empty file. */
    char* copy = malloc(size + 1);
    check(copy != NULL, "out of memory");
    memcpy(copy, data, size);
    copy[size] = '\0';
    FILE* file = fmemopen(copy, size ? size : 1, "r");
    check(file != NULL, "fmemopen failed");
    if (size == 0) {
        fgetc(file);
    }

    const double untouched = -12345.0;
    double xyz[18];
    char message[160];
    for (int i = 0; i < 18; ++i) {
        xyz[i] = untouched;
    }
    memset(message, 'x', sizeof message);
    const int result = xyz_read(file, "in.xyz", xyz, message, sizeof message);
    fclose(file);
    free(copy);

    if (result == 0) {
        for (int i = 0; i < 18; ++i) {
            check(isfinite(xyz[i]), "accepted a non-finite coordinate");
        }
    } else {
        check(result == -1, "unexpected result");
        check(memchr(message, '\0', sizeof message) != NULL, "message not terminated");
        check(strncmp(message, "in.xyz: ", 8) == 0, "message does not start with the name");
        check(strchr(message, '\n') == NULL && strchr(message, '\r') == NULL,
              "message spans lines");
        for (int i = 0; i < 18; ++i) {
            check(xyz[i] == untouched, "rejected file changed the coordinates");
        }
    }
    return 0;
}
