#include "xml/node.h"

#include "util/handle_table.h"
#include "util/strings.h"
#include "xml/context.h"

namespace tarv {

const xml_attribute* xml_node::find_attribute(std::string_view name) const {
    const xml_attribute* attribute = attributes;
    while (attribute && attribute->name() != name) attribute = attribute->next;
    return attribute;
}

xml_node* XmlRange::begin() const {
    if (first || !last) return first;
    if (last->parent) return last->parent->first_child;
    xml_node* node = last;
    while (node->prev) node = node->prev;
    return node;
}

XmlNodeSpan& xml_node_span() {
    static XmlNodeSpan span;
    return span;
}

namespace {

/// Stands for a node whose id was kept when it was freed. It lies in no node block.
xml_node* xml_freed_node() {
    static xml_node freed{.state = xml_node::State::kFreed};
    return &freed;
}

}  // namespace

XmlDebugging& xml_debugging() {
    static XmlDebugging& debugging = *new XmlDebugging;  // contexts may go as the process ends
    return debugging;
}

void xml_check_node(const char* label, const xml_node* node, const xml_context* context) {
    if (!xml_debugging().trace) return;
    // Only a node marked freed was ever one; whatever else holds no node in use holds no id either.
    const bool fault = node && !xml_node_is_valid(node);
    const bool freed =
        fault && (node == xml_freed_node() || (xml_node_is_readable(node) && node->state == xml_node::State::kFreed));
    const int32_t id = !node ? 0 : fault && !freed ? -1 : node->id;
    const char* const error = !fault  ? ""
                              : freed ? "*** error *** Free Node Access ***:"
                                      : "*** error *** Invalid Node Access ***:";
    xml_debugging().trace(formatted("%s%s: Node %08x, Context %d[%02x]\n", error, label, id,
                                    context ? context->pool_id() : -1, context ? context->tag() : 0));
}

bool xml_check_nodes(const char* label, std::initializer_list<const xml_node*> nodes, const xml_context* context) {
    for (const xml_node* node : nodes) {
        if (!node || xml_node_is_valid(node)) continue;
        xml_check_node(label, node, context);
        return false;
    }
    return true;
}

int32_t xmlNodeHashId(const xml_node* node) {
    return xml_require_node("xmlNodeHashId", node) ? node->id : 0;
}

xml_node* xmlNodeByHashId(int32_t id) {
    void* found = al_handle_get(id);
    return found == HandleTable::released_object() ? xml_freed_node() : static_cast<xml_node*>(found);
}

xml_node* xml_no_such_node() {
    static xml_node never_used;
    return &never_used;
}

}  // namespace tarv
