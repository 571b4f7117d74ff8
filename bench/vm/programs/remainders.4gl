#include "report.h"

function main()
{
    long i, sum

    for i = 1 to 50000000
        sum = sum + i \ 7
    endfor
    report(sum)
}
