/*
 * The host program's reader of six-atom XYZ files, a unit of its own so that
 * the fuzz target reads exactly what the host reads.
 */
#ifndef KESTRANE_XYZ_READER_H
#define KESTRANE_XYZ_READER_H

#include <stddef.h>
#include <stdio.h>

/* Reads a pair from file: a line with the atom count 6, a comment line, then
 * six lines "element x y z" with the elements C O O C O O (either case) and
 * finite coordinates; after them only blank lines. Lines may be of any
 * length. Returns 0 and fills xyz on success. Otherwise returns -1, leaves
 * xyz alone and writes one line (no newline) "NAME: line N: what is wrong"
 * into message, truncated to size. */
int xyz_read(FILE* file, const char* name, double xyz[18], char* message, size_t size);

#endif
