#include "debug/remote/process_info.h"

#include <algorithm>
#include <map>
#include <set>

#include "debug/debugger/debugger.h"
#include "debug/remote/remote_control.h"
#include "expr/diagnostics.h"
#include "object/instruction.h"
#include "text/conversion.h"
#include "util/base64.h"
#include "util/strings.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/stack_traces.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace tarv::debugger {
namespace {

constexpr uint32_t kTypeMask = sym::BOOLEAN | sym::TSS_STRING | sym::kType;
constexpr uint32_t kValueMask = kTypeMask | sym::ARRAY;
constexpr uint32_t kArgumentTypeMask = sym::TSS_STRING | sym::kType;
/// A process description cuts a string argument longer than 128 bytes to its first 127.
constexpr size_t kDescribedStringCut = 127;

std::string unsigned_text(uint32_t number) {
    return formatted("%u", number);
}

std::string signed_text(int32_t number) {
    return formatted("%d", number);
}

bool is_xml_node_id(const mir_symbol& symbol) {
    return symbol.has(sym::LONG) && !symbol.has(sym::ARRAY) && has_readable_value(symbol) &&
           xmlNodeByHashId(get_lval(symbol)) != nullptr;
}

/// Whether the text is UTF-8 of characters that XML 1.0 allows.
bool is_xml_text(std::string_view utf8) {
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<uint8_t>(utf8[at]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || at + length > utf8.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(utf8[at + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF) return false;
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD ||
                             (code >= 0x20 && !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF);
        if (!allowed) return false;
        at += length;
    }
    return true;
}

void set_attribute(xml_node* element, std::string_view name, std::string_view value) {
    if (element) xmlSetAttribute(element, name, value);
}

void debug_xml_set_number(xml_node* element, std::string_view name, uint32_t value) {
    set_attribute(element, name, unsigned_text(value));
}

xml_node* new_value(xml_node* parent, xml_context& context, std::string_view format, std::string_view text) {
    xml_node* const value = xmlNewDataElement("value", text, parent, context);
    set_attribute(value, "format", format);
    return value;
}

/// The value elements of a scalar, or of one element of an array.
void debug_xml_symbol_value(xml_node* parent, xml_context& context, const mir_symbol& symbol, bool with_xml) {
    if (!has_readable_value(symbol)) return;
    switch (symbol.flags & kValueMask) {
        case sym::LONG: {
            const int32_t number = get_lval(symbol);
            new_value(parent, context, "long", signed_text(number));
            xml_node* const node = with_xml ? xmlNodeByHashId(number) : nullptr;
            if (!node) return;
            xml_node* const holder = xmlNewElement("value", parent, context);
            set_attribute(holder, "format", "xml");
            if (holder) xml_duplicate_place(XmlPlace::kLastChild, XmlRange::only(node), holder, context);
            return;
        }
        case sym::DOUBLE: new_value(parent, context, "double", formatted("%f", get_dval(symbol))); return;
        case sym::STRING:
        case sym::STRING | sym::TSS_STRING: debug_xml_string_value(parent, context, mir_symbol_text(symbol)); return;
        case sym::LONG | sym::BOOLEAN:
            new_value(parent, context, "boolean", get_lval(symbol) ? "true" : "false");
            return;
        default: return;
    }
}

/// The counts of the symbol's dimensions in the order of its table, the length of a string last.
std::vector<int32_t> dimension_counts(const mir_symbol& symbol) {
    std::vector<int32_t> counts;
    visit_dimensions(symbol, [&](const Dimension& dimension) {
        counts.push_back(dimension.count);
        return true;
    });
    return counts;
}

template <class Map>
std::vector<std::pair<std::string_view, mir_symbol*>> sorted_symbols(const Map& symbols) {
    std::vector<std::pair<std::string_view, mir_symbol*>> sorted;
    for (const auto& [name, symbol] : symbols) {
        if (symbol) sorted.emplace_back(name, symbol);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
}

/// Builds one "processinfo" document.
class Describer {
public:
    Describer(xml_context& context, const InfoRequest& request) : context_(context), request_(request) {}

    xml_node* build() {
        root_ = xmlNewElement("processinfo", nullptr, context_);
        if (!root_) return nullptr;
        set_attribute(root_, "type", "processes");
        debug_xml_set_number(root_, "process", request_.process_id);
        const uint32_t kinds = request_.kinds;
        if (kinds & DI_OBJECTS) debug_xml_set_number(root_, "object_in_process", request_.object_id);
        if ((kinds & DI_OBJECTS) && (kinds & DI_FUNCTIONS))
            debug_xml_set_number(root_, "function", static_cast<uint32_t>(request_.function_index));
        if ((kinds & DI_OBJECTS) && (kinds & DI_SYMBOLS))
            set_attribute(root_, "internal_symbol", request_.internal_symbol);
        if (kinds & DI_EXTERNALS) set_attribute(root_, "external_symbol", request_.external_symbol);
        if (kinds & DI_STACK) debug_xml_set_number(root_, "stackdepth", static_cast<uint32_t>(request_.stack_depth));
        if (kinds & DI_SOURCEFILES) set_attribute(root_, "sourcefile", request_.source_file);
        if (kinds & DI_FUNCTIONBREAKS) debug_xml_set_number(root_, "functionbreak", request_.functionbreak_id);
        if (kinds & DI_EXPRESSIONS) debug_xml_set_number(root_, "expression", request_.expression_id);
        if (kinds & DI_TRACES) debug_xml_set_number(root_, "trace", request_.trace_id);

        DebugState* const state_before = the_debugger().current_state;
        if (request_.process_id != 0) {
            if (mir_process* const process = find_process(static_cast<int32_t>(request_.process_id))) {
                parent_ = root_;
                debug_xml_describe_process(*process);
            }
        } else {
            // The root process, which the table does not hold, comes first: the processes it started nest in it.
            if (mir_process* const root = machine().root.get()) debug_xml_visit_process(*root);
            for (mir_process* const process : all_processes()) debug_xml_visit_process(*process);
        }
        the_debugger().current_state = state_before;
        return root_;
    }

private:
    /// A process of the walk over all: described under its parent, unless an ancestor's walk described it already.
    void debug_xml_visit_process(mir_process& process) {
        if (debug_xml_find_process(process.pid)) return;
        if (process.parent != 0) {
            debug_xml_place_process(process.parent);
        } else {
            parent_ = root_;
        }
        debug_xml_describe_process(process);
    }

    /// The element of a process described already, by its id: a lookup, never a pattern made of the id.
    xml_node* debug_xml_find_process(int32_t pid) const {
        const auto found = placed_.find(pid);
        return found == placed_.end() ? nullptr : found->second;
    }

    /// Makes `parent_` the element under which the process of that id belongs, describing its ancestors first.
    void debug_xml_place_process(int32_t pid) {
        if (xml_node* const found = debug_xml_find_process(pid)) {
            parent_ = found;
            return;
        }
        mir_process* const process = find_process(pid);
        // A parent that has gone, or a chain that leads back to itself, ends under the root.
        if (!process || !placing_.insert(pid).second) {
            parent_ = root_;
            return;
        }
        if (process->parent == 0) {
            parent_ = root_;
        } else {
            debug_xml_place_process(process->parent);
        }
        debug_xml_describe_process(*process);
        placing_.erase(pid);
    }

    static const char* status_of(const mir_process& process) {
        const DebugRecord* const record = remote_record(process);
        if (!record) return "normal";
        return record->has(kStopped) ? "broken" : "debugged";
    }

    void debug_xml_describe_process(mir_process& process) {
        xml_node* const element = xmlNewElement("process", parent_, context_);
        debug_xml_set_number(element, "id", static_cast<uint32_t>(process.pid));
        if (parent_ == root_ && process.parent != 0)
            debug_xml_set_number(element, "parent", static_cast<uint32_t>(process.parent));
        set_attribute(element, "name", process.session_name);
        set_attribute(element, "status", status_of(process));
        placed_.emplace(process.pid, element);
        parent_ = element;
        if (!element) return;

        DebugRecord* const record = remote_record(process);
        const uint32_t kinds = request_.kinds;
        if ((kinds & kAllDetails) == 0 || !record) return;
        if (kinds & DI_OBJECTS) describe_objects(process, element);
        if (kinds & DI_EXTERNALS) describe_externals(process, element);
        debug_use_process(&process);
        if ((kinds & DI_STACK) && record->has(kStopped)) debug_xml_describe_stack(process, element);
        if (kinds & DI_EXPRESSIONS) describe_entries(EntryKind::kStopIf, request_.expression_id, element);
        if (kinds & DI_FUNCTIONBREAKS) describe_entries(EntryKind::kStopIn, request_.functionbreak_id, element);
        if (kinds & DI_SOURCEFILES) describe_sources(record->state, element);
        if (kinds & DI_TRACES) describe_entries(EntryKind::kTrace, request_.trace_id, element);
        parent_ = element;
    }

    void describe_objects(const mir_process& process, xml_node* element) {
        for (const std::unique_ptr<oic_instance>& instance : process.instances) {
            if (request_.object_id != 0 && static_cast<uint32_t>(instance->instance_number) != request_.object_id)
                continue;
            debug_xml_describe_object(*instance, element);
        }
    }

    void debug_xml_describe_object(const oic_instance& instance, xml_node* process_element) {
        xml_node* const object = xmlNewElement("object_in_process", process_element, context_);
        if (!object) return;
        debug_xml_set_number(object, "id", static_cast<uint32_t>(instance.instance_number));
        set_attribute(object, "name", instance.name());
        if (request_.kinds & DI_FUNCTIONS) {
            xml_node* const functions = xmlNewElement("functions", object, context_);
            const int32_t count = static_cast<int32_t>(instance.functions.size());
            for (int32_t index = 1; index <= count; ++index) {
                if (request_.function_index != 0 && request_.function_index != index) continue;
                const FunctionEntry& function = instance.functions[static_cast<size_t>(index - 1)];
                xml_node* const entry = xmlNewElement("function", functions, context_);
                debug_xml_set_number(entry, "id", static_cast<uint32_t>(function.number));
                set_attribute(entry, "name", function.name);
            }
        }
        if (request_.kinds & DI_SYMBOLS) {
            xml_node* const globals = xmlNewElement("global_symbols", object, context_);
            xml_node* const internals = xmlNewElement("internal_symbols", object, context_);
            const auto place_symbol = [&](const mir_symbol& symbol) {
                debug_xml_describe_symbol(symbol, symbol.has(sym::GLOBALSCOPE) ? globals : internals);
            };
            if (!request_.internal_symbol.empty()) {
                const auto found = instance.local_names.find(request_.internal_symbol);
                if (found != instance.local_names.end() && found->second) place_symbol(*found->second);
            } else {
                for (const auto& [name, symbol] : sorted_symbols(instance.local_names)) place_symbol(*symbol);
            }
        }
    }

    void describe_externals(const mir_process& process, xml_node* process_element) {
        xml_node* const externals = xmlNewElement("external_symbols", process_element, context_);
        if (!externals) return;
        if (!request_.external_symbol.empty()) {
            if (mir_symbol* const found = process.globals.find(request_.external_symbol)) {
                debug_xml_describe_symbol(*found, externals);
            }
            return;
        }
        debug_walk_external_symbols(process, [&](mir_symbol& symbol) {
            debug_xml_describe_symbol(symbol, externals);
            return 1;
        });
    }

    void debug_xml_describe_symbol(const mir_symbol& symbol, xml_node* parent) {
        xml_node* const element = xmlNewElement("symbol", parent, context_);
        if (!element) return;
        set_attribute(element, "name", symbol.name);
        set_attribute(element, "type", debug_xml_type_name(symbol));
        if (symbol.has(sym::ARRAY)) set_attribute(element, "array", "yes");
        if (symbol.has(sym::FIXED)) set_attribute(element, "fixed", "yes");
        if (symbol.has(sym::BASED)) set_attribute(element, "based", "yes");
        if (symbol.has(sym::ARRAY)) {
            xml_node* const dimensions = xmlNewElement("dimensions", element, context_);
            set_attribute(dimensions, "size", signed_text(symbol.dims));
            int32_t id = 1;
            for (const int32_t count : dimension_counts(symbol)) {
                xml_node* const dimension = xmlNewDataElement("dimension", signed_text(count), dimensions, context_);
                set_attribute(dimension, "id", signed_text(id++));
            }
        }
        if (request_.kinds & DI_VALUES)
            debug_xml_symbol_value(element, context_, symbol, request_.kinds & DI_XML_VALUES);
    }

    /// The last line marker from the function's start up to the position, and including it when `including`.
    static std::optional<object::Instruction> line_marker(const oic_instance& instance, uint32_t start,
                                                          uint32_t position, bool including) {
        const object::Code code(instance.object->file.code);
        std::optional<object::Instruction> last;
        for (uint32_t at = start, length; (at < position || (including && at == position)) && at < code.size();
             at += length) {
            length = object::instruction_length(code, at);
            if (length == 0) break;
            const auto opcode = static_cast<object::Opcode>(code[at]);
            if (opcode == object::Opcode::LINE) last = object::decode_instruction(code, at);
            // The function ends at its trailer; a SUB_LINK within its body is an entry, which the lines go on past.
            if (opcode == object::Opcode::SUB_LINK && object::decode_sub_link(code, at)) break;
        }
        return last;
    }

    void debug_xml_describe_stack(const mir_process& process, xml_node* process_element) {
        xml_node* const stack = xmlNewElement("stacktrace", process_element, context_);
        if (!stack) return;
        const mir_interp_state& cpu = process.cpu;
        const uint8_t* position = cpu.pc;
        int32_t depth_left = request_.stack_depth;
        for (size_t depth = cpu.frames.size(); depth-- > 1;) {
            const CallFrame& call = cpu.frames[depth];
            const FunctionEntry* const function = call.instance ? call.instance->function_at(call.routine_pc) : nullptr;
            if (!function || !function->routine) break;
            // The process stands at its own position, which may be the marker of its line; an older frame's return
            // position follows its call, and a marker there is the next line's.
            debug_xml_describe_frame(cpu, call, *function, position, depth + 1 == cpu.frames.size(), stack);
            if (depth_left > 0 && --depth_left == 0) break;
            position = call.return_pc;
        }
    }

    void debug_xml_describe_frame(const mir_interp_state& cpu, const CallFrame& call, const FunctionEntry& function,
                                  const uint8_t* position, bool most_recent, xml_node* stack) {
        xml_node* const frame = xmlNewElement("stackframe", stack, context_);
        if (!frame) return;
        const oic_instance& instance = *call.instance;
        set_attribute(frame, "name", function.name);
        const std::optional<object::Instruction> marker = line_marker(
            instance, function.routine->start, static_cast<uint32_t>(position - instance.code_start), most_recent);
        if (marker) {
            set_attribute(frame, "sourcefile", instance.object->file.strings.at(marker->operand));
            debug_xml_set_number(frame, "line", marker->second);
        }
        set_attribute(frame, "object", instance.name());
        // Argument names lose their leading "function.".
        const std::string prefix = std::string(function.name) + '.';
        const size_t prefix_length = prefix.size();
        const auto& parameters = function.routine->link.arguments;
        for (int32_t index = 0; index < call.argc; ++index) {
            const mir_symbol& value = cpu.stack.symbol(call.first_argument() + index);
            xml_node* const argument = xmlNewElement("argument", frame, context_);
            if (!argument) continue;
            if (static_cast<size_t>(index) < parameters.size()) {
                const uint16_t number = parameters[static_cast<size_t>(index)].symbol;
                const auto& symbols = instance.object->file.symbols;
                const std::string name = number < symbols.size() ? symbols[number].name : std::string();
                if (!name.empty())
                    set_attribute(argument, "name", name.starts_with(prefix) ? name.substr(prefix_length) : name);
                debug_xml_set_number(argument, "number", number);
            }
            set_attribute(argument, "type", argument_type(value));
            set_attribute(argument, "value", debug_symbol_text(value, kDescribedStringCut));
        }
    }

    static const char* argument_type(const mir_symbol& symbol) {
        switch (symbol.flags & kArgumentTypeMask) {
            case sym::LONG: return "long";
            case sym::DOUBLE: return "double";
            case sym::STRING: return "string";
            case sym::STRING | sym::TSS_STRING: return "mb string";
            default: return "unknown";
        }
    }

    void describe_entries(EntryKind kind, uint32_t only, xml_node* process_element) {
        const DebugState* const state = the_debugger().current_state;
        if (!state) return;
        for (const auto& bucket : state->entries) {
            for (const std::unique_ptr<DebugEntry>& entry : bucket) {
                if (entry->kind != kind || (only != 0 && entry->number != only)) continue;
                describe_entry(*entry, process_element);
            }
        }
    }

    void describe_entry(const DebugEntry& entry, xml_node* process_element) {
        static constexpr const char* kNames[] = {"", "functionbreak", "expression", "trace"};
        xml_node* const element = xmlNewElement(kNames[static_cast<int32_t>(entry.kind)], process_element, context_);
        if (!element) return;
        debug_xml_set_number(element, "id", entry.number);
        set_attribute(element, "name", entry.text);
        switch (entry.kind) {
            case EntryKind::kStopIn:
                set_attribute(element, "status", entry.function_object ? "resolved" : "pending");
                break;
            case EntryKind::kTrace:
                if (entry.scope_object) {
                    set_attribute(element, "sourcefile", *entry.scope_object);
                    debug_xml_set_number(element, "line", entry.scope_line);
                }
                set_attribute(element, "status", entry.resolved ? "resolved" : entry.failed ? "error" : "pending");
                set_attribute(element, "halt", entry.halt ? "yes" : "no");
                if (entry.stop_value) set_attribute(element, "check_value", *entry.stop_value);
                break;
            case EntryKind::kStopIf:
            case EntryKind::kAll: break;
        }
    }

    xml_node* debug_xml_add_sourcefile(xml_node* process_element, std::string_view name, bool resolved) {
        xml_node* const file = xmlNewElement("sourcefile", process_element, context_);
        set_attribute(file, "name", name);
        set_attribute(file, "status", resolved ? "resolved" : "pending");
        return file;
    }

    void add_linebreak(xml_node* file, uint32_t line) {
        if (!file) return;
        debug_xml_set_number(xmlNewElement("linebreak", file, context_), "line", line);
    }

    void describe_sources(const DebugState& state, xml_node* process_element) {
        const std::string& only = request_.source_file;
        if (!only.empty()) {
            if (const auto found = state.objects.find(only); found != state.objects.end()) {
                return describe_resolved(*found->second, process_element);
            }
        }
        // A name that is no object of the debugger still lists every resolved file, and picks the pending ones.
        for (const auto& [name, object] : state.objects) describe_resolved(*object, process_element);
        // The pending files are told apart by their names as they are, never through a pattern made of them.
        std::map<std::string_view, xml_node*> pending_files;
        for (const PendingBreak& pending : state.pending) {
            if (!only.empty() && pending.object_name != only) continue;
            xml_node*& file = pending_files[pending.object_name];
            if (!file) file = debug_xml_add_sourcefile(process_element, pending.object_name, false);
            add_linebreak(file, pending.line);
        }
    }

    void describe_resolved(const DebugObject& object, xml_node* process_element) {
        xml_node* const file = debug_xml_add_sourcefile(process_element, object.name, true);
        for (const uint32_t line : object.breaks) add_linebreak(file, line);
    }

    xml_context& context_;
    const InfoRequest& request_;
    xml_node* root_ = nullptr;
    xml_node* parent_ = nullptr;
    std::map<int32_t, xml_node*> placed_;
    std::set<int32_t> placing_;
};

struct Collected {
    xml_context* context = nullptr;
    xml_node* root = nullptr;
};

Collected& collected() {
    static Collected state;
    return state;
}

bool same_type(const mir_symbol& a, const mir_symbol& b) {
    return (a.flags & sym::kType) == (b.flags & sym::kType);
}

}  // namespace

const char* debug_xml_type_name(const mir_symbol& symbol) {
    if (is_xml_node_id(symbol)) return "xml";
    switch (symbol.flags & kTypeMask) {
        case sym::LONG: return "long";
        case sym::DOUBLE: return "double";
        case sym::STRING: return "string";
        case sym::STRING | sym::TSS_STRING: return "mb string";
        case sym::LONG | sym::BOOLEAN: return "boolean";
        default: return "unknown";
    }
}

void debug_xml_string_value(xml_node* element, xml_context& context, std::span<const char> bytes) {
    const std::string_view all(bytes.data(), bytes.size());
    const std::string_view text = all.substr(0, all.find('\0'));
    const Converted<std::string> utf8 = tss_to_utf8(text);
    if (utf8.ok() && is_xml_text(utf8.text)) new_value(element, context, "string", text);
    new_value(element, context, "base64", base64_encode_alloc(all));
}

xml_node* debug_process_info(xml_context& context, const InfoRequest& request) {
    return Describer(context, request).build();
}

MessageCollector::MessageCollector(xml_context& context)
    : previous_hook_(yy_set_log_hook(debug_xml_message_collector)) {
    collected() = {&context, nullptr};
}

MessageCollector::~MessageCollector() {
    yy_set_log_hook(previous_hook_);
    collected() = {};
}

int32_t MessageCollector::document_id() const {
    return collected().root ? xmlNodeHashId(collected().root) : 0;
}

void MessageCollector::debug_xml_message_collector(std::string_view message) {
    Collected& state = collected();
    if (!state.context) return;
    if (!state.root) state.root = xmlNewElement("messages", nullptr, *state.context);
    if (state.root) set_attribute(xmlNewElement("message", state.root, *state.context), "text", message);
}

namespace {

/// Stores the value into an element of the array, which must be of the value's type.
ArrayResult debug_xml_put_element(const mir_symbol& array, size_t index, const mir_symbol* value) {
    if (!value || !same_type(*value, array)) return kWrongType;
    mir_symbol element = array_element(array, index);
    if (array.has(sym::LONG)) {
        element.as_long() = get_lval(*value);
    } else if (array.has(sym::DOUBLE)) {
        element.as_double() = get_dval(*value);
    } else {
        mir_assign_symbol(element, *value);
    }
    return kArrayDone;
}

}  // namespace

ArrayResult debug_xml_array_elements(const mir_symbol& array, xml_context& context, std::span<const int32_t> indexes,
                                     int32_t count, const mir_symbol* value, ArrayMode mode, xml_node** elements) {
    if (elements) *elements = nullptr;
    xml_node* const root = xmlNewElement("elements", nullptr, context);
    xml_node* const dimensions = xmlNewElement("dimensions", root, context);
    const int32_t wanted = mode == kGetElements ? count : 1;
    std::vector<int32_t> counts = dimension_counts(array);
    if (array.has(sym::STRING) && !counts.empty()) counts.pop_back();
    const auto refuse = [&] {
        if (root) xmlDeleteList(XmlRange::only(root), context);
        return kArrayRefused;
    };
    if (wanted < 0 || indexes.size() < counts.size()) return refuse();
    size_t flat = 0;
    int32_t start = 0;
    for (size_t level = 0; level < counts.size(); ++level) {
        const int64_t index = static_cast<int64_t>(indexes[level]) - 1;
        if (index < 0 || index >= counts[level]) return refuse();
        if (level + 1 == counts.size()) {
            start = static_cast<int32_t>(index);
            if (index + wanted > counts[level]) return refuse();
        }
        xml_node* const dimension =
            xmlNewDataElement("dimension", signed_text(static_cast<int32_t>(index + 1)), dimensions, context);
        set_attribute(dimension, "id", signed_text(static_cast<int32_t>(level + 1)));
        flat = flat * static_cast<size_t>(counts[level]) + static_cast<size_t>(index);
    }
    if (counts.empty() || flat + static_cast<size_t>(wanted) > element_count(array)) return refuse();
    if (mode == kGetElements) {
        for (int32_t k = 1; k <= wanted; ++k) {
            xml_node* const element = xmlNewElement("element", root, context);
            set_attribute(element, "index", signed_text(start + k));
            mir_symbol item = array_element(array, flat + static_cast<size_t>(k - 1));
            item.flags |= array.flags & sym::BOOLEAN;
            debug_xml_symbol_value(element, context, item, false);
        }
        if (elements) *elements = root;
        return kArrayDone;
    }
    if (root) xmlDeleteList(XmlRange::only(root), context);
    return debug_xml_put_element(array, flat, value);
}

}  // namespace tarv::debugger
