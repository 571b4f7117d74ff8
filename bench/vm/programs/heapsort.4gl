#include "report.h"
#define COUNT 300000

long numbers(COUNT)

function swap(ref long a(), long i, long j)
{
    long kept

    kept = a(i)
    a(i) = a(j)
    a(j) = kept
}

function sift(ref long a(), long root, long last)
{
    long child

    while 2 * root <= last
        child = 2 * root
        if child < last and a(child) < a(child + 1) then
            child = child + 1
        endif
        if a(root) >= a(child) then
            return
        endif
        swap(a, root, child)
        root = child
    endwhile
}

function main()
{
    long i, seed, sum

    for i = 1 to COUNT
        seed = (seed * 421 + 54773) \ 259200
        numbers(i) = seed
    endfor
    for i = COUNT / 2 to 1 step -1
        sift(numbers, i, COUNT)
    endfor
    for i = COUNT to 2 step -1
        swap(numbers, 1, i)
        sift(numbers, 1, i - 1)
    endfor
    for i = 1 to COUNT
        sum = (sum * 31 + numbers(i)) \ 1000003
    endfor
    report(sum)
}
