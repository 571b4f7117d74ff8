#include "report.h"

function long square(long x)
{
    return(x * x)
}

function long distance(long x, long y)
{
    return(square(x) + square(y))
}

function long mix(long sum, long x)
{
    return((sum + distance(x \ 100, x \ 37)) \ 1000003)
}

function main()
{
    long i, sum

    for i = 1 to 3000000
        sum = mix(sum, i)
    endfor
    report(sum)
}
