| Writes a program's result to the file that its first argument names.
function report(long result)
{
    long file

    file = seq.open(argv$(1), "w")
    seq.puts(str$(result), file)
    seq.close(file)
}
