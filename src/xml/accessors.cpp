/*
 * Reads and changes single nodes through thin accessors over a few shared helpers. A node passes
 * xml_require_node, with the accessor's own name as label, before its fields are touched, and
 * is_element adds the test for a node that has a name and attributes. Reads then follow the node's
 * links directly, while changes go through the context that owns the node, because its strings are
 * interned there. An element's string is its name and another node's string is its data, which is
 * why xmlSetName and xmlSetData accept opposite kinds.
 */
#include "xml/accessors.h"

#include <algorithm>

#include "xml/context.h"

namespace tarv {
namespace {

using Link = xml_node* xml_node::*;

/// In the order of XmlDataType, from kString on.
constexpr std::string_view kDataTypeNames[] = {
    "string", "i1",      "ui1",      "i2",          "ui2",  "i4",   "ui4",     "i8",    "ui8",        "r4",
    "r8",     "boolean", "dateTime", "dateTime.tz", "date", "time", "time.tz", "fixed", "bin.base64", "xml.node"};

// The order matters: the kind is read only from a node that xml_require_node has accepted.
bool is_element(const char* label, const xml_node* node) {
    return xml_require_node(label, node) && node->is_element_like();
}

// The link is a pointer to member, so one function serves parent, child and sibling steps. Null
// means either a rejected node or the end of the chain, and callers cannot tell which.
xml_node* follow(const char* label, const xml_node* node, Link link) {
    return xml_require_node(label, node) ? node->*link : nullptr;
}

// The starting node counts too, so callers pass the first node that they want counted; null gives
// 0.
int32_t count_from(const xml_node* node, Link link) {
    int32_t count = 0;
    for (; node; node = node->*link) ++count;
    return count;
}

void xml_collect_data(xml_node& top, std::string& data) {
    xml_walk(XmlRange::only(&top), [&](const xml_node& node, size_t) {
        // The blank goes in whenever data already holds something, also from an earlier call: "a"
        // and "b" give "a b", while an empty first text brings no blank after it.
        if (!node.is_element_like()) data.append(data.empty() ? "" : " ").append(node.text());
        return true;
    });
}

/// False when no child has the name.
template <class Visit>
bool for_children_named(const char* label, const xml_node* parent, std::string_view name, Visit visit) {
    // A rejected parent gives a null first child, so the result is the same false as for a missing
    // name.
    bool found = false;
    for (xml_node* child = follow(label, parent, &xml_node::first_child); child; child = child->next) {
        if (!child->is_named(name)) continue;
        visit(*child);
        found = true;
    }
    return found;
}

// Nothing stands for a rejected node as well as for a missing attribute; an empty value still
// gives a view.
std::optional<std::string_view> attribute_value(const char* label, const xml_node* node, std::string_view name) {
    const xml_attribute* attribute = is_element(label, node) ? node->find_attribute(name) : nullptr;
    return attribute ? std::optional(attribute->value()) : std::nullopt;
}

}  // namespace

std::optional<XmlType> xmlGetType(const xml_node* node) {
    return xml_require_node("xmlGetType", node) ? std::optional(node->type) : std::nullopt;
}

std::optional<std::string_view> xmlGetNameValue(const xml_node* node) {
    return is_element("xmlGetNameValue", node) ? std::optional(node->text()) : std::nullopt;
}

bool xmlSetName(xml_node* node, std::string_view name) {
    if (!is_element("xmlSetName", node)) return false;
    node->context->set_text(*node, name);
    return true;
}

std::optional<std::string> xmlGetData(xml_node* node) {
    if (!xml_require_node("xmlGetData", node)) return std::nullopt;
    std::string data;
    xml_collect_data(*node, data);
    return data;
}

std::optional<size_t> xmlGetDataLength(xml_node* node) {
    if (!xml_require_node("xmlGetDataLength", node)) return std::nullopt;
    // A leaf's length is read straight from its string; only an element needs its texts joined
    // first.
    if (!node->is_element_like()) return node->text().size();
    std::string data;
    xml_collect_data(*node, data);
    return data.size();
}

// An element is refused, since set_text would overwrite its name.
bool xmlSetData(xml_node* node, std::string_view text) {
    if (!xml_require_node("xmlSetData", node) || node->is_element_like()) return false;
    node->context->set_text(*node, text);
    return true;
}

std::optional<std::string> xmlGetDataElement(xml_node* parent, std::string_view name, const char* label) {
    std::string data;
    // Each child's data is built on its own, so no blank comes between children: "ab" and "cd"
    // give "abcd".
    const bool found = for_children_named(label, parent, name, [&](xml_node& child) { data += *xmlGetData(&child); });
    return found ? std::optional(std::move(data)) : std::nullopt;
}

std::optional<size_t> xmlGetDataElementLength(xml_node* parent, std::string_view name) {
    std::string data;
    // The children share one buffer here, so "ab" and "cd" are measured as "ab cd", which is 5
    // against the 4 bytes of xmlGetDataElement.
    const bool found = for_children_named("xmlGetDataElementLength", parent, name,
                                          [&](xml_node& child) { xml_collect_data(child, data); });
    return found ? std::optional(data.size()) : std::nullopt;
}

std::optional<std::string_view> xmlGetAttributeValue(const xml_node* node, std::string_view name) {
    return attribute_value("xmlGetAttributeValue", node, name);
}

std::optional<std::string_view> xmlGetAttributeNameValue(const xml_node* node, int32_t number) {
    const xml_attribute* attribute = is_element("xmlGetAttributeNameValue", node) ? node->attributes : nullptr;
    // Number 3 takes two steps; 1, 0 and negative numbers take none. Running off the list leaves
    // null, and so gives nothing.
    for (; attribute && number > 1; --number) attribute = attribute->next;
    return attribute ? std::optional(attribute->name()) : std::nullopt;
}

int32_t xmlGetNumAttributes(const xml_node* node) {
    if (!is_element("xmlGetNumAttributes", node)) return 0;
    int32_t count = 0;
    for (const xml_attribute* attribute = node->attributes; attribute; attribute = attribute->next) ++count;
    return count;
}

bool xmlSetAttribute(xml_node* node, std::string_view name, std::string_view value) {
    if (!is_element("xmlSetAttribute", node)) return false;
    node->context->set_attribute(*node, name, value);
    return true;
}

bool xmlDeleteAttribute(xml_node* node, std::string_view name) {
    if (!is_element("xmlDeleteAttribute", node)) return false;
    node->context->remove_attribute(*node, name);
    return true;
}

xml_node* xmlGetParent(const xml_node* node) {
    return follow("xmlGetParent", node, &xml_node::parent);
}

xml_node* xmlGetFChild(const xml_node* node) {
    return follow("xmlGetFChild", node, &xml_node::first_child);
}

xml_node* xmlGetLChild(const xml_node* node) {
    return follow("xmlGetLChild", node, &xml_node::last_child);
}

xml_node* xmlGetRSib(const xml_node* node) {
    return follow("xmlGetRSib", node, &xml_node::next);
}

xml_node* xmlGetLSib(const xml_node* node) {
    return follow("xmlGetLSib", node, &xml_node::prev);
}

int32_t xmlGetNumChilds(const xml_node* node) {
    return count_from(follow("xmlGetNumChilds", node, &xml_node::first_child), &xml_node::next);
}

int32_t xmlGetNumSib(const xml_node* node) {
    // The node itself is not counted: two nodes before it and one after it give 3.
    return xml_require_node("xmlGetNumSib", node) ? xmlGetLNumSib(node) + xmlGetRNumSib(node) : 0;
}

int32_t xmlGetRNumSib(const xml_node* node) {
    return count_from(follow("xmlGetRNumSib", node, &xml_node::next), &xml_node::next);
}

int32_t xmlGetLNumSib(const xml_node* node) {
    return count_from(follow("xmlGetLNumSib", node, &xml_node::prev), &xml_node::prev);
}

DeclaredType xmlGetDt(const xml_node* node) {
    // Tested apart from the lookup below, which gives nothing in both cases, so that a bad node is
    // kUnknown but a missing attribute is kString.
    if (!is_element("xmlGetDt", node)) return {XmlDataType::kUnknown, "Invalid XML node"};
    const auto name = attribute_value("xmlGetDt", node, "dt");
    if (!name) return {XmlDataType::kString, "XML attribute 'dt=' not specified"};
    // "int" is looked up as "i4", yet the returned text stays "int". Its index 5 plus 1 gives 6,
    // which is kI4. The 1 makes up for kUnknown, so the table and the enum must change together.
    const auto* known = std::ranges::find(kDataTypeNames, name == "int" ? "i4" : *name);
    return {known == std::end(kDataTypeNames) ? XmlDataType::kUnknown
                                              : static_cast<XmlDataType>(known - kDataTypeNames + 1),
            *name};
}

// kUnknown has no entry, and subtracting 1 from its 0 would wrap around to a huge index.
std::string_view xml_data_type_name(XmlDataType type) {
    return type == XmlDataType::kUnknown ? "" : kDataTypeNames[static_cast<size_t>(type) - 1];
}

XmlContainer xmlGetCt(const xml_node* node) {
    const auto name = attribute_value("xmlGetCt", node, "ct");
    // A missing attribute or a rejected node equals neither name and ends as kNone, as an unknown
    // value does.
    return name == "array" ? XmlContainer::kArray : name == "elements" ? XmlContainer::kElements : XmlContainer::kNone;
}

}  // namespace tarv
