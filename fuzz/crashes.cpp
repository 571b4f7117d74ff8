// Linked into every fuzzer. A crash must reach the fuzzer, which reports it and keeps its input: an environment that
// a target starts would otherwise catch it, write its own dump and end the process with 255, without a word.

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("CORE", "1", 1);
    return 0;
}
