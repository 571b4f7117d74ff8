// zuv_pre is the 4GL compiler with the options that show the preprocessor's work: -E, -E1 and -t.

#include "compiler/driver/zuv_main.h"

int main(int argc, char** argv) {
    return zuv_main({argv, static_cast<size_t>(argc)}, tarv::compiler::CompilerBuild::kTracing);
}
