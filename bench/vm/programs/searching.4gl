#include "report.h"

function main()
{
    long pass, start, found, count
    string text(1000)

    for pass = 1 to 20
        text = text & "the quick brown fox jumps over the lazy dog "
    endfor
    for pass = 1 to 80000
        start = 1
        repeat
            found = pos(text(start), "the")
            start = start + found
            count = count + 1
        until found = 0
    endfor
    report(count)
}
