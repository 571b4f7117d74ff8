#pragma once

#include <source_location>
#include <string_view>

#include "env/formats/edit_masks.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// The characters that a process has chosen for the D and T of edit masks.
SeparatorOverrides& number_format_symbols(mir_process& process);

/// al_edit_numeric with the process's characters. A number that does not fit is logged.
EditedNumber edit_number(mir_process& process, std::string_view number, std::string_view mask,
                         std::source_location where = std::source_location::current());

/// What is said of a number that does not fit its mask.
std::string overflow_message(std::string_view number, std::string_view mask);

}  // namespace tarv::builtins
