#include "report.h"
#define LIMIT 100000

long is.prime(LIMIT)

function main()
{
    long pass, i, multiple, count

    for pass = 1 to 100
        for i = 2 to LIMIT
            is.prime(i) = 1
        endfor
        for i = 2 to LIMIT
            if is.prime(i) = 1 then
                count = count + 1
                multiple = i + i
                while multiple <= LIMIT
                    is.prime(multiple) = 0
                    multiple = multiple + i
                endwhile
            endif
        endfor
    endfor
    report(count)
}
