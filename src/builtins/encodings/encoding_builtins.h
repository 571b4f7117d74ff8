#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Base64, and UUIDs in their two forms.
BuiltinFamily encoding_builtins();

/// The usual 36 characters for the 22 of the compact form, which only blanks may follow; nothing for any other text.
std::optional<std::string> uuid_text_of_field(std::string_view field);

}  // namespace tarv::builtins
