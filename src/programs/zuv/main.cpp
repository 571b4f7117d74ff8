// zuv is the 4GL compiler.

#include "compiler/driver/zuv_main.h"

int main(int argc, char** argv) {
    return zuv_main({argv, static_cast<size_t>(argc)}, tarv::compiler::CompilerBuild::kProduction);
}
