// Keys and the option codes that they trigger, the current form's choice item, and the defaults of its fields.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// The option code of a key in a group (the current form's own options for groups 0 and 4 besides); -1 for none, for
/// a key that triggers no option, and for a group outside 0 to 27.
int32_t frm_key_to_option(mir_process& process, int32_t group, int32_t key);

BuiltinFamily key_option_builtins();

}  // namespace tarv::builtins
