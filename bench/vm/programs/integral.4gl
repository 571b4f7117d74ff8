#include "report.h"
#define STEPS 6000000

function main()
{
    long i
    double x, area

    for i = 1 to STEPS
        x = (i - 0.5) / STEPS
        area = area + sqrt(1.0 - x * x)
    endfor
    report(int(4000000.0 * area / STEPS))
}
