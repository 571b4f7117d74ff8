// Writes its name to the standard error stream as the loader starts it.
#include <cstdio>

namespace {
__attribute__((constructor)) void started() {
    std::fputs("started " NAME "\n", stderr);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int FUNCTION() {
    return 21;
}
