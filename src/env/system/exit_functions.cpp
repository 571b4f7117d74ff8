/*
 * Keeps a table of eight function pointers in which null marks a free place, so that registering
 * and unregistering are the same search and replacement with the arguments swapped.
 */
#include "env/system/exit_functions.h"

#include <algorithm>
#include <array>

namespace tarv {

namespace {

std::array<ExitFunction, 8> exit_functions{};

// A function registered twice holds two places, and each removal frees the first of them.
int replace_first(ExitFunction old_function, ExitFunction new_function) {
    const auto place = std::ranges::find(exit_functions, old_function);
    if (place == exit_functions.end()) return 1;
    *place = new_function;
    return 0;
}

}  // namespace

int al_register_function(ExitFunction function) {
    return replace_first(nullptr, function);
}

int al_unregister_function(ExitFunction function) {
    return replace_first(function, nullptr);
}

void al_call_registered() {
    for (const ExitFunction function : exit_functions) {
        if (function) function();
    }
}

}  // namespace tarv
