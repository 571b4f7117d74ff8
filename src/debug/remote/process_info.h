#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "expr/diagnostics.h"
#include "xml/context.h"
#include "xml/node.h"

// The documents in which a debugging client sees the processes of the runtime: "processinfo" with the processes
// and, for those under the remote debugger, their objects, symbols, values, stack, entries and breakpoints;
// "messages" with what the expression compiler said; and "elements" with a slice of an array. Each is made whole in
// the client's XML context and belongs to the client from then on.

namespace tarv {
struct mir_process;
struct mir_symbol;
}  // namespace tarv

namespace tarv::debugger {

/// What "processinfo" is to describe.
enum InfoKinds : uint32_t {
    DI_OBJECTS = 0x1,
    DI_FUNCTIONS = 0x2,
    DI_SYMBOLS = 0x4,
    DI_EXTERNALS = 0x8,
    DI_STACK = 0x10,
    DI_FUNCTIONBREAKS = 0x20,
    DI_EXPRESSIONS = 0x40,
    DI_TRACES = 0x80,
    DI_SOURCEFILES = 0x100,
    DI_VALUES = 0x200,
    DI_XML_VALUES = 0x400,
    kAllDetails = 0x7FF,
};

/// A selection that is an empty text is kept as none; its attribute on the root shows the text as given.
struct InfoRequest {
    uint32_t process_id = 0;  // 0 for all
    uint32_t kinds = 0;
    uint32_t object_id = 0;  // an instance number; 0 for all
    int32_t function_index = 0;
    std::string internal_symbol, external_symbol, source_file;
    int32_t stack_depth = 0;  // 0 or less for all frames
    uint32_t functionbreak_id = 0, expression_id = 0, trace_id = 0;
};

/// The root "processinfo"; null when it cannot be made.
xml_node* debug_process_info(xml_context& context, const InfoRequest& request);

/// "string" when the text is one that XML can hold, and "base64" of all the bytes.
void debug_xml_string_value(xml_node* element, xml_context& context, std::span<const char> bytes);

/// The "type" of a symbol in the descriptions.
const char* debug_xml_type_name(const mir_symbol& symbol);

/// Collects what the expression compiler says into a "messages" document while it lives, in place of its hook.
class MessageCollector {
public:
    explicit MessageCollector(xml_context& context);
    MessageCollector(const MessageCollector&) = delete;
    MessageCollector& operator=(const MessageCollector&) = delete;
    ~MessageCollector();

    /// The node id of the document, 0 when nothing was said.
    int32_t document_id() const;

    /// What the compiler's hook is while a collector lives.
    static void debug_xml_message_collector(std::string_view message);

private:
    ExprLogHook previous_hook_;
};

enum ArrayMode { kPutElement = 0, kGetElements = 1 };
enum ArrayResult : int32_t { kArrayDone = 0, kWrongType = 14, kArrayRefused = 16 };

/// Reads `count` elements from the indexes on along the last indexed dimension into an "elements" document
/// (`elements`), or stores `value` into the element that the indexes address.
ArrayResult debug_xml_array_elements(const mir_symbol& array, xml_context& context, std::span<const int32_t> indexes,
                                     int32_t count, const mir_symbol* value, ArrayMode mode, xml_node** elements);

}  // namespace tarv::debugger
