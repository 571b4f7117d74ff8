#include "report.h"
#define N 280

double a(N, N), b(N, N), c(N, N)

function main()
{
    long i, j, k
    double sum

    for i = 1 to N
        for j = 1 to N
            a(i, j) = (i + j) \ 10
            b(i, j) = (i * j) \ 7
        endfor
    endfor
    for i = 1 to N
        for j = 1 to N
            sum = 0
            for k = 1 to N
                sum = sum + a(i, k) * b(k, j)
            endfor
            c(i, j) = sum
        endfor
    endfor
    sum = 0
    for i = 1 to N
        sum = sum + c(i, i)
    endfor
    report(int(sum))
}
