/* A library with only some of the exports: the host must name the first one
 * it lacks instead of calling a null pointer. */
__attribute__((visibility("default"))) int getN(void) { return 6; }
__attribute__((visibility("default"))) int get_p1b_dim(void) { return 9; }
__attribute__((visibility("default"))) int get_p2b_dim(void) { return 18; }
__attribute__((visibility("default"))) int get_sapt_dim(void) { return 18; }
__attribute__((visibility("default"))) const char* get_version(void) { return "partial"; }
__attribute__((visibility("default"))) double p1b(const double* xyz) { return xyz[0]; }
