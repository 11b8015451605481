/* A C host built against an installed kestrane through pkg-config:
 *   cc host.c $(pkg-config --cflags --libs kestrane)
 * Exits 1 unless the library answers with its worked values. */
#include <kestrane.h>

#include <stdio.h>

int main(void)
{
    /* The T-shaped pair: A along x, B along z with its carbon 4 A away. */
    const double t_shape[18] = {0, 0, 0, 1.16, 0, 0, -1.16, 0, 0,
                                0, 0, 4, 0, 0, 5.16, 0, 0, 2.84};
    double gradient[18];
    sapt_gradient(t_shape, gradient);
    printf("%s\np1b %.17g\nsapt %.17g\ndsapt/dz(C_A) %.17g\n", get_version(), p1b(t_shape),
           sapt(t_shape), gradient[2]);
    return getN() == 6 && p1b(t_shape) == 0.012553561248182632
                   && sapt(t_shape) == -1.1071234264662753
                   && gradient[2] == -3.6659919549164233
               ? 0
               : 1;
}
