#pragma once

#include <optional>
#include <string>

#include "builtins/libraries/method_request.h"
#include "vm/builtin.h"
#include "vm/objects/instance.h"

namespace tarv::builtins {

/// Pushes the argument for one of a function's parameters. Returns what is wrong, which may be an empty text, or
/// nothing. Even then an argument may have been pushed: see free_based_arguments.
std::optional<std::string> xdXmlDeToSymbolStack(BuiltinCall& call, const ValueDescription& given,
                                                const FunctionEntry& function, size_t parameter);

/// The nodes that were made for an argument and are to go when the call is over; null when there are none.
xml_node* nodes_of_argument(const ValueDescription& given, const mir_symbol& argument);

}  // namespace tarv::builtins
