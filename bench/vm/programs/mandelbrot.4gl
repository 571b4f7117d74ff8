#include "report.h"
#define SIZE 500

function main()
{
    long row, column, rounds, inside
    double x, y, re, im, next.re

    for row = 1 to SIZE
        y = 2.0 * row / SIZE - 1.0
        for column = 1 to SIZE
            x = 3.0 * column / SIZE - 2.0
            re = 0
            im = 0
            rounds = 0
            while rounds < 100 and re * re + im * im < 4.0
                next.re = re * re - im * im + x
                im = 2.0 * re * im + y
                re = next.re
                rounds = rounds + 1
            endwhile
            if rounds = 100 then
                inside = inside + 1
            endif
        endfor
    endfor
    report(inside / 100)
}
