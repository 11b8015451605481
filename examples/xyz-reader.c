#define _POSIX_C_SOURCE 200809L

#include "xyz-reader.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

/* The text of one token: [begin, end). */
struct token {
    const char* begin;
    const char* end;
};

static int is_space(char c) { return c != '\0' && isspace((unsigned char)c); }

/* Splits a whole line at white space into at most max tokens; returns the
 * number of tokens, or max + 1 if there are more. A NUL byte is no white
 * space: it stays inside a token and makes it unreadable. */
static int split(const char* line, size_t length, struct token* tokens, int max)
{
    const char* c = line;
    const char* end = line + length;
    int count = 0;
    for (;;) {
        while (c < end && is_space(*c)) {
            ++c;
        }
        if (c == end) {
            return count;
        }
        if (count == max) {
            return max + 1;
        }
        tokens[count].begin = c;
        while (c < end && !is_space(*c)) {
            ++c;
        }
        tokens[count].end = c;
        ++count;
    }
}

/* A finite number that fills the whole token. */
static int read_number(struct token t, double* value)
{
    char* stop = NULL;
    const double v = strtod(t.begin, &stop);
    if (stop != t.end || !isfinite(v)) {
        return 0;
    }
    *value = v;
    return 1;
}

/* The atom count: an integer that fills the whole token and equals 6. */
static int is_six(struct token t)
{
    char* stop = NULL;
    errno = 0;
    const long v = strtol(t.begin, &stop, 10);
    return stop == t.end && errno == 0 && v == 6;
}

/* The next whole line; -1 at the end of the file, -2 if reading failed. */
static ssize_t next_line(FILE* file, char** line, size_t* capacity)
{
    errno = 0;
    const ssize_t length = getline(line, capacity, file);
    if (length < 0 && !feof(file)) {
        return -2;
    }
    return length;
}

static int fail(char* message, size_t size, const char* name, const char* format, ...)
{
    if (size == 0) {
        return -1;
    }
    int written = snprintf(message, size, "%s: ", name);
    if (written >= 0 && (size_t)written < size) {
        va_list args;
        va_start(args, format);
        vsnprintf(message + written, size - (size_t)written, format, args);
        va_end(args);
    }
    /* The name is the caller's: keep the message on one line whatever it holds. */
    for (char* c = message; *c; ++c) {
        if (*c == '\n' || *c == '\r') {
            *c = ' ';
        }
    }
    return -1;
}

int xyz_read(FILE* file, const char* name, double xyz[18], char* message, size_t size)
{
    static const char elements[6] = {'C', 'O', 'O', 'C', 'O', 'O'};
    char* line = NULL;
    size_t capacity = 0;
    double values[18];
    struct token tokens[4];
    int result = 0;
    for (unsigned long line_no = 1; result == 0; ++line_no) {
        const ssize_t length = next_line(file, &line, &capacity);
        if (length == -2) {
            result = fail(message, size, name, "%s", strerror(errno ? errno : EIO));
        } else if (length == -1) {
            if (line_no == 1) {
                result = fail(message, size, name, "line 1 must hold the atom count 6");
            } else if (line_no == 2) {
                result = fail(message, size, name, "missing comment line 2");
            } else if (line_no <= 8) {
                result = fail(message, size, name, "line %lu: missing atom %lu of 6", line_no,
                              line_no - 2);
            }
            break;
        } else if (line_no == 1) {
            if (split(line, (size_t)length, tokens, 1) != 1 || !is_six(tokens[0])) {
                result = fail(message, size, name, "line 1 must hold the atom count 6");
            }
        } else if (line_no == 2) {
            /* The comment line: any text. */
        } else if (line_no <= 8) {
            const unsigned long atom = line_no - 3;
            double* v = values + 3 * atom;
            if (split(line, (size_t)length, tokens, 4) != 4 || !read_number(tokens[1], &v[0]) ||
                !read_number(tokens[2], &v[1]) || !read_number(tokens[3], &v[2])) {
                result = fail(message, size, name,
                              "line %lu: expected 'element x y z' with finite coordinates",
                              line_no);
            } else if (tokens[0].end - tokens[0].begin != 1 ||
                       toupper((unsigned char)tokens[0].begin[0]) != elements[atom]) {
                result = fail(message, size, name,
                              "line %lu: atom %lu must be %c (order C O O C O O)", line_no,
                              atom + 1, elements[atom]);
            }
        } else if (split(line, (size_t)length, tokens, 0) != 0) {
            result = fail(message, size, name, "line %lu: unexpected text after the six atoms",
                          line_no);
        }
    }
    free(line);
    if (result == 0) {
        memcpy(xyz, values, sizeof values);
    }
    return result;
}
