#pragma once

// XML documents in memory, as trees of nodes whose texts are in the internal encoding.
//
// Every operation whose name begins with "xml" and a capital tests the nodes that it is given. One that is not valid
// is reported to the trace and makes the operation fail; a null node fails it silently, unless it may be absent.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

namespace tarv {

class xml_context;

/// The numbers are those that 4GL programs see.
enum class XmlType : uint8_t { kData = 1, kElement = 2, kDocumentType = 3, kInstruction = 4 };

/// A text that a context keeps once, with the number of its users.
using xml_string = std::pair<const std::pmr::string, int32_t>;

struct xml_attribute {
    xml_attribute* next;
    xml_string *name_string, *value_string;

    std::string_view name() const { return name_string->first; }
    std::string_view value() const { return value_string->first; }
};

/// The memory of a node stays readable for ever, so that a stale pointer fails the validity test and does no more.
struct xml_node {
    enum class State : uint8_t { kNeverUsed, kInUse, kFreed };

    xml_node *next = nullptr, *prev = nullptr;
    xml_node *first_child = nullptr, *last_child = nullptr;
    xml_node* parent = nullptr;
    xml_string* string = nullptr;
    xml_attribute* attributes = nullptr;
    xml_context* context = nullptr;  // which also holds its texts, in whatever tree it stands
    int32_t id = 0;
    State state = State::kNeverUsed;
    XmlType type{};

    /// A name; or data; or an instruction's target, a blank and its data. A NUL follows it.
    std::string_view text() const { return string->first; }
    bool is_element_like() const { return type == XmlType::kElement || type == XmlType::kDocumentType; }
    bool is_named(std::string_view name) const { return is_element_like() && text() == name; }
    const xml_attribute* find_attribute(std::string_view name) const;
};

/// Siblings from `first` to `last`. A null end stands for that end of the other one's list.
struct XmlRange {
    xml_node* first = nullptr;
    xml_node* last = nullptr;

    static XmlRange only(xml_node* node) { return {node, node}; }
    /// Null when both ends are.
    xml_node* begin() const;
    xml_node* after(const xml_node& node) const { return &node == last ? nullptr : node.next; }
};

/// The addresses from the first byte of the lowest node block of the process to the end of the highest.
struct XmlNodeSpan {
    uintptr_t lowest = UINTPTR_MAX, highest = 0;

    void widen(const void* start, size_t size) {
        lowest = std::min(lowest, reinterpret_cast<uintptr_t>(start));
        highest = std::max(highest, reinterpret_cast<uintptr_t>(start) + size);
    }
};
XmlNodeSpan& xml_node_span();

/// Whether the node may be read at all: an address outside the node blocks, or between two nodes, is no node.
inline bool xml_node_is_readable(const xml_node* node) {
    const auto address = reinterpret_cast<uintptr_t>(node);
    const XmlNodeSpan& span = xml_node_span();
    return address % alignof(xml_node) == 0 && address >= span.lowest && address <= span.highest;
}

inline bool xml_node_is_valid(const xml_node* node) {
    return node && xml_node_is_readable(node) && node->state == xml_node::State::kInUse;
}

/// False, after reporting under `label`, when one of the nodes is given and not valid.
bool xml_check_nodes(const char* label, std::initializer_list<const xml_node*> nodes,
                     const xml_context* context = nullptr);
/// The same for one node, which must be given.
inline bool xml_require_node(const char* label, const xml_node* node, const xml_context* context = nullptr) {
    return xml_node_is_valid(node) || (xml_check_nodes(label, {node}, context) && node);
}

/// Writes a line about a node, or about none, if there is a trace.
void xml_check_node(const char* label, const xml_node* node, const xml_context* context);

struct XmlDebugging {
    std::function<void(const std::string& line)> trace;
    /// The ids of freed nodes are not used again, and lead to a node that is reported as freed.
    bool mark_freed_ids = false;
};
XmlDebugging& xml_debugging();

/// 0 for a node that is not valid.
int32_t xmlNodeHashId(const xml_node* node);
/// Null for an id that names nothing.
xml_node* xmlNodeByHashId(int32_t id);
/// A node that every operation reports as invalid, to pass on in place of an unknown id.
xml_node* xml_no_such_node();

/// Visits the range and all below it in document order, however deep, until a visitor answers false.
/// `leave` comes after a node's children, and may free the node.
template <class Enter, class Leave>
bool xml_walk(XmlRange range, Enter enter, Leave leave) {
    size_t depth = 0;
    for (xml_node* node = range.begin(); node;) {
        if (!enter(*node, depth)) return false;
        if (node->first_child) {
            node = node->first_child;
            ++depth;
            continue;
        }
        for (bool climbing = true; climbing;) {
            xml_node* const following = depth == 0 ? range.after(*node) : node->next;
            xml_node* const parent = node->parent;
            if (!leave(*node, depth)) return false;
            climbing = !following && depth > 0;
            depth -= climbing;
            node = climbing ? parent : following;
        }
    }
    return true;
}

template <class Enter>
bool xml_walk(XmlRange range, Enter enter) {
    return xml_walk(range, enter, [](xml_node&, size_t) { return true; });
}

}  // namespace tarv
