/*
 * Turns the arguments of XML built-ins into nodes, ranges and names, and puts finished text into
 * BASED strings. Node arguments pass through one lookup, which keeps "no node" apart from a handle
 * that names nothing. Debug mode adds reports along the way but does not change what is returned.
 */
#include "builtins/xml/arguments.h"

#include <algorithm>

#include "builtins/memory/based_storage.h"
#include "builtins/xml/message_log.h"
#include "env/log/log.h"
#include "memory/allocator.h"
#include "text/encoding.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/ports.h"
#include "vm/settings.h"
#include "vm/stack_traces.h"
#include "vm/values/multi_language.h"
#include "xml/conversion.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxName = 511;
constexpr int32_t kLeastTemporaryTextSize = 16384;

// The same text goes to the trace, to the user if there is a display, and to the log, where the
// start and end calls must enclose the message and its stack.
void xml_node_check(BuiltinCall& call, int32_t handle) {
    const std::string text =
        formatted("Incorrect use of XML api %s(); invalid node %08x (%d) used\n", call.name().c_str(), handle, handle);
    trace_print("%s", text.c_str());
    debug_stack_trace(flow_argument_mode());
    if (ports().display) {
        tell_user(MessageKind::kError, "%s", text.c_str());
        debug_print_stack();
    }
    log_mesg_start("Incorrect use of XML api", kLogWarning);
    log_printf("Log_mesg: %s", text.c_str());
    log_printf("Stack trace:\n");
    debug_where(flow_argument_mode());
    log_mesg_end();
}

void xml_oom_hook() {
    mir_fatal("XML: Out of memory");
}

}  // namespace

// The report does not replace the result: a node that is found but not valid is still returned as
// it is.
xml_node* node_of_handle(BuiltinCall& call, int32_t handle) {
    if (handle == 0) return nullptr;
    xml_node* const node = xmlNodeByHashId(handle);
    if (!xml_node_is_valid(node) && xml_debug_mode()) xml_node_check(call, handle);
    return node ? node : xml_no_such_node();
}

// Leaving out the second argument gives a range of one node, while passing 0 there gives a range
// whose last node is null.
XmlRange range_arg(BuiltinCall& call, int index) {
    xml_node* const first = node_arg(call, index);
    return {first, call.has_arg(index + 1) ? node_arg(call, index + 1) : first};
}

std::string_view name_arg(BuiltinCall& call, int index) {
    return TSSmbs_whole_prefix(call.string_arg(index), kMaxName);
}

void xml_check_tss_arg(std::string_view text, const char* role, const char* operation) {
    if (!xml_debug_mode() || xmlContainsValidCharactersOnly(text)) return;
    const std::string message = formatted("incorrect TSS string passed as %s to vekta function %s.", role, operation);
    xml_log_message(current_process()->pid, message);
    tell_user(MessageKind::kError, "%s", message.c_str());
}

// A setting of 1000 gives 16384, and one of 50000 stays 50000.
size_t xml_temporary_text_size() {
    return std::max(settings().vekta_xml_tmpstr_size, kLeastTemporaryTextSize);
}

bool is_based_string(const mir_symbol& symbol) {
    return symbol.has_all(sym::BASED | sym::STRING) && !symbol.has(sym::ARRAY);
}

// The hook is exchanged only around the resize, so that running out of memory there is fatal with
// an XML message, and the previous hook must be put back before anything else runs. If the field
// does not get the length asked for, nothing is copied and no write is propagated.
void assign_allocated(mir_process& process, mir_symbol& string, std::string_view text) {
    const MalHook previous = set_alloc_error_hook_xmlhand(xml_oom_hook);
    const std::span<char> field = mir_based_resize(process, string, text.size());
    set_alloc_error_hook_xmlhand(previous);
    if (field.size() != text.size()) return;
    std::ranges::copy(text, field.begin());
    mlsym_propagate_write(string);
}

bool delete_nodes(XmlRange range) {
    const xml_node* const either_end = range.first ? range.first : range.last;
    // The node check has to come first, since the context is read through the same pointer.
    return xml_require_node("xmlDeleteList", either_end) && xmlDeleteList(range, *either_end->context);
}

}  // namespace tarv::builtins
