#include "report.h"

function main()
{
    long pass, start, n, steps

    for pass = 1 to 2
        for start = 1 to 100000
            n = start
            while n <> 1
                if n \ 2 = 0 then
                    n = n / 2
                else
                    n = 3 * n + 1
                endif
                steps = steps + 1
            endwhile
        endfor
    endfor
    report(steps)
}
