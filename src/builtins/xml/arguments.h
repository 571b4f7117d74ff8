#pragma once

#include <string_view>

#include "vm/builtin.h"
#include "xml/node.h"

// How the XML built-ins take nodes and texts, and give them back. A program knows a node by its id; 0 is no node.

namespace tarv::builtins {

/// -dbgxml
inline bool xml_debug_mode() {
    return xml_debugging().mark_freed_ids;
}

/// Null for 0. A handle that names nothing gives a node that every operation refuses, and in debug mode a report.
xml_node* node_of_handle(BuiltinCall& call, int32_t handle);

/// An argument that was left out is no node.
inline xml_node* node_arg(BuiltinCall& call, int index) {
    return node_of_handle(call, call.long_arg_or(index, 0));
}

/// The node in this argument, up to the one in the next if there is such an argument.
XmlRange range_arg(BuiltinCall& call, int index);

/// The name of an element or a pattern, of which only so many whole characters count.
std::string_view name_arg(BuiltinCall& call, int index);

/// In debug mode, tells the user of a text that no document can hold.
void xml_check_tss_arg(std::string_view text, const char* role, const char* operation);

inline int32_t handle_of(const xml_node* node) {
    return node ? xmlNodeHashId(node) : 0;
}

inline BuiltinResult return_node(BuiltinCall& call, const xml_node* node) {
    return call.return_long(handle_of(node));
}

/// The room for a document that is held as a temporary text.
size_t xml_temporary_text_size();

bool is_based_string(const mir_symbol& symbol);

/// Makes a BASED string exactly as long as the text, which must not lie in it.
void assign_allocated(mir_process& process, mir_symbol& string, std::string_view text);

/// Deletes the nodes in their own context, whichever that is.
bool delete_nodes(XmlRange range);

}  // namespace tarv::builtins
