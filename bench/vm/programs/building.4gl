#include "report.h"

function main()
{
    long pass, i, sum
    string line(2000)

    for pass = 1 to 10000
        line = ""
        for i = 1 to 100
            line = line & str$(i * pass) & ","
            line = line & chr$(97 + i \ 26)
        endfor
        sum = sum + len(line)
    endfor
    report(sum)
}
