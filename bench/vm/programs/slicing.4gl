#include "report.h"

function main()
{
    long pass, i, start, sum
    string text(1000), word(20)

    for pass = 1 to 20
        text = text & "the quick brown fox jumps over the lazy dog "
    endfor
    for pass = 1 to 4000
        start = 1
        for i = 1 to len(text)
            if text(i; 1) = " " then
                word = text(start; i - start)
                sum = sum + len(word) + asc(word(2; 1))
                start = i + 1
            endif
        endfor
    endfor
    report(sum)
}
