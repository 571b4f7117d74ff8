#include "builtins/all/families.h"

#include "vm/objects/object_counters.h"
#include "vm/pty_builtins.h"

namespace tarv::builtins {

std::vector<BuiltinFamily> all_builtin_families() {
    return {
        object_counter_builtins(),
        pty_builtins(),
    };
}

}  // namespace tarv::builtins
