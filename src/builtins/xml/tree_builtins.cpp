#include "builtins/xml/tree_builtins.h"

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "xml/accessors.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

using enum XmlPlace;

xml_context& context_of(BuiltinCall& call) {
    return current_xml_context(call.process());
}

/// A parent that can have no children is passed over. One that is not valid stays, to be refused.
xml_node* parent_arg(BuiltinCall& call, int index) {
    xml_node* const parent = node_arg(call, index);
    return xml_node_is_valid(parent) && !parent->is_element_like() ? nullptr : parent;
}

BuiltinResult new_node(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    const int32_t type = call.long_arg_or(1, static_cast<int32_t>(XmlType::kElement));
    xml_node* const parent = parent_arg(call, 2);
    xml_check_tss_arg(text, "node name", "xmlNewNode");
    if (type < 0 || type > UINT8_MAX) return call.return_long(0);
    return return_node(call, xmlNewNode(text, parent, context_of(call), static_cast<XmlType>(type)));
}

BuiltinResult new_data_element(BuiltinCall& call) {
    const std::string_view name = name_arg(call, 0);
    const std::string_view data = call.string_arg(1);
    xml_node* const parent = node_arg(call, 2);
    xml_check_tss_arg(name, "data element name", "xmlNewDataElement");
    xml_check_tss_arg(data, "data element data", "xmlNewDataElement");
    return return_node(call, xmlNewDataElement(name, data, parent, context_of(call)));
}

BuiltinResult get_type(BuiltinCall& call) {
    const std::optional<XmlType> type = xmlGetType(node_arg(call, 0));
    return call.return_long(type ? static_cast<int32_t>(*type) : -1);
}

template <xml_node* (*neighbour)(const xml_node*)>
BuiltinResult follow(BuiltinCall& call) {
    return return_node(call, neighbour(node_arg(call, 0)));
}

template <int32_t (*number)(const xml_node*)>
BuiltinResult count(BuiltinCall& call) {
    return call.return_long(number(node_arg(call, 0)));
}

BuiltinResult delete_range(BuiltinCall& call) {
    return call.return_long(delete_nodes(range_arg(call, 0)) ? 0 : -1);
}

BuiltinResult unlink_range(BuiltinCall& call) {
    return return_node(call, xmlUnlinkList(range_arg(call, 0)));
}

template <XmlPlace place>
BuiltinResult move_to(BuiltinCall& call) {
    xml_node* const target = node_arg(call, 0);
    return return_node(call, xmlMoveList(place, range_arg(call, 1), target));
}

BuiltinResult duplicate(BuiltinCall& call) {
    return return_node(call, xmlDuplicateList(range_arg(call, 0), context_of(call)));
}

template <XmlPlace place>
BuiltinResult copy_to(BuiltinCall& call) {
    xml_node* const target = node_arg(call, 0);
    return return_node(call, xml_duplicate_place(place, range_arg(call, 1), target, context_of(call)));
}

template <xml_node* (*search)(XmlRange, std::string_view)>
BuiltinResult find_first(BuiltinCall& call) {
    return return_node(call, search(range_arg(call, 1), name_arg(call, 0)));
}

BuiltinResult find_matches(BuiltinCall& call) {
    return return_node(call, xmlFindMatchInList(range_arg(call, 1), name_arg(call, 0), context_of(call)));
}

template <XmlEnumeration (*search)(xml_node*, std::string_view, int32_t, xml_context&)>
BuiltinResult enumerate(BuiltinCall& call) {
    const XmlEnumeration found = search(node_arg(call, 0), name_arg(call, 1), call.long_arg(2), context_of(call));
    if (call.has_arg(3)) call.put_long(3, found.count);
    return return_node(call, found.root);
}

constexpr std::string_view kOfNode = "long (long node)";
constexpr std::string_view kOfRange = "[long] (long first.node, [long last.node])";
constexpr std::string_view kPlacing = "[long] (long target, long first.node, [long last.node])";
constexpr std::string_view kByPattern = "long (const string pattern(), long first.node, [long last.node])";
constexpr std::string_view kEnumerating = "long (long node, const string name(), long maximum, [ref long found])";

constexpr builtin_entry kTreeBuiltins[] = {
    {"xmlnewnode", new_node, "[long] (const string text(), [long node.type, long parent.node])"},
    {"xmlnewdataelement", new_data_element, "[long] (const string name(), const string text(), [long parent.node])"},
    {"xmlgettype", get_type, kOfNode},
    {"xmlgetparent", follow<xmlGetParent>, kOfNode},
    {"xmlgetfirstchild", follow<xmlGetFChild>, kOfNode},
    {"xmlgetlastchild", follow<xmlGetLChild>, kOfNode},
    {"xmlgetrightsibling", follow<xmlGetRSib>, kOfNode},
    {"xmlgetleftsibling", follow<xmlGetLSib>, kOfNode},
    {"xmlgetnumattributes", count<xmlGetNumAttributes>, kOfNode},
    {"xmlgetnumchilds", count<xmlGetNumChilds>, kOfNode},
    {"xmlgetnumsiblings", count<xmlGetNumSib>, kOfNode},
    {"xmlgetnumrightsiblings", count<xmlGetRNumSib>, kOfNode},
    {"xmlgetnumleftsiblings", count<xmlGetLNumSib>, kOfNode},
    {"xmldelete", delete_range, kOfRange},
    {"xmlunlink", unlink_range, kOfRange},
    {"xmlinsert", move_to<kBefore>, kPlacing},
    {"xmladd", move_to<kAfter>, kPlacing},
    {"xmlappend", move_to<kEndOfList>, kPlacing},
    {"xmlinsertinchilds", move_to<kFirstChild>, kPlacing},
    {"xmlappendtochilds", move_to<kLastChild>, kPlacing},
    {"xmlduplicate", duplicate, kOfRange},
    {"xmlduplicateandinsert", copy_to<kBefore>, kPlacing},
    {"xmlduplicateandadd", copy_to<kAfter>, kPlacing},
    {"xmlduplicateandappend", copy_to<kEndOfList>, kPlacing},
    {"xmlduplicateandinsertinchilds", copy_to<kFirstChild>, kPlacing},
    {"xmlduplicateandappendtochilds", copy_to<kLastChild>, kPlacing},
    {"xmlfindfirst", find_first<xmlFindFirstInList>, "long (const string name(), long first.node, [long last.node])"},
    {"xmlfindfirstmatch", find_first<xmlFindFirstMatchInList>, kByPattern},
    {"xmlfindmatch", find_matches, kByPattern},
    {"xmlfindnodes", enumerate<xmlFindNodes>, kEnumerating},
    {"xmlfindsetofsiblingnodes", enumerate<xmlFindSetOfSiblingNodes>, kEnumerating},
};

}  // namespace

BuiltinFamily xml_tree_builtins() {
    return {"XML trees", kTreeBuiltins};
}

}  // namespace tarv::builtins
