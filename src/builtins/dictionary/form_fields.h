#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vm/process/process.h"

namespace tarv::builtins {

/// The data type of the field of that name in the process's current form; none without a form or such a field.
using FormFieldType = std::optional<int32_t> (*)(mir_process& process, std::string_view name);

/// The forms, which lie above the dictionary's built-ins, give it when the built-ins are put together.
void set_form_field_type(FormFieldType lookup);

}  // namespace tarv::builtins
