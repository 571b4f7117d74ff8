#include "builtins/all/families.h"

#include "builtins/dates/date_builtins.h"
#include "builtins/dates/time_builtins.h"
#include "builtins/files/directory_builtins.h"
#include "builtins/files/file_builtins.h"
#include "builtins/files/stream_builtins.h"
#include "builtins/formatting/formatting_builtins.h"
#include "builtins/numbers/bit_builtins.h"
#include "builtins/numbers/number_builtins.h"
#include "builtins/strings/control_sequences.h"
#include "builtins/strings/string_builtins.h"
#include "vm/objects/object_counters.h"
#include "vm/pty_builtins.h"

namespace tarv::builtins {

std::vector<BuiltinFamily> all_builtin_families() {
    return {
        object_counter_builtins(), pty_builtins(),    string_builtins(),    control_sequence_builtins(),
        formatting_builtins(),     number_builtins(), bit_builtins(),       date_builtins(),
        time_builtins(),           stream_builtins(), directory_builtins(), file_builtins(),
    };
}

}  // namespace tarv::builtins
