/*
 * Offers the operations on XML trees to programs as builtins. Most functions only fetch nodes,
 * ranges and names from the call, hand them to one tree or search function, and return a handle or
 * a number. Where several builtins differ only in the function called or in the place where nodes
 * go, a template takes that difference as its parameter and the table picks the instance. What is
 * newly made goes into the caller's current context; moving and unlinking work on nodes that exist
 * already and need none.
 */
#include "builtins/xml/tree_builtins.h"

#include "builtins/xml/arguments.h"
#include "builtins/xml/process_contexts.h"
#include "xml/accessors.h"
#include "xml/search.h"
#include "xml/tree.h"

namespace tarv::builtins {
namespace {

using enum XmlPlace;

// Looked up on each call and not kept, because the program can switch its current context between
// two calls.
xml_context& context_of(BuiltinCall& call) {
    return current_xml_context(call.process());
}

/// A parent that can have no children is passed over. One that is not valid stays, to be refused.
xml_node* parent_arg(BuiltinCall& call, int index) {
    xml_node* const parent = node_arg(call, index);
    // The kind is asked only of a valid node, since && stops before an invalid pointer is read.
    // With a data node as the parent the new node is made without one.
    return xml_node_is_valid(parent) && !parent->is_element_like() ? nullptr : parent;
}

BuiltinResult new_node(BuiltinCall& call) {
    const std::string_view text = call.string_arg(0);
    // The type may be left out, and then an element is made.
    const int32_t type = call.long_arg_or(1, static_cast<int32_t>(XmlType::kElement));
    xml_node* const parent = parent_arg(call, 2);
    xml_check_tss_arg(text, "node name", "xmlNewNode");
    // Checked before the cast, so that types such as -1 or 258 give 0 and do not reach XmlType.
    // What lies within 0 to 255 is left to xmlNewNode.
    if (type < 0 || type > UINT8_MAX) return call.return_long(0);
    return return_node(call, xmlNewNode(text, parent, context_of(call), static_cast<XmlType>(type)));
}

BuiltinResult new_data_element(BuiltinCall& call) {
    const std::string_view name = name_arg(call, 0);
    const std::string_view data = call.string_arg(1);
    // Unlike in new_node, a parent of the wrong kind is not passed over here but handed on as it
    // is.
    xml_node* const parent = node_arg(call, 2);
    xml_check_tss_arg(name, "data element name", "xmlNewDataElement");
    xml_check_tss_arg(data, "data element data", "xmlNewDataElement");
    return return_node(call, xmlNewDataElement(name, data, parent, context_of(call)));
}

BuiltinResult get_type(BuiltinCall& call) {
    const std::optional<XmlType> type = xmlGetType(node_arg(call, 0));
    // An invalid node has no type; -1 keeps it apart from the real types, none of which is
    // negative.
    return call.return_long(type ? static_cast<int32_t>(*type) : -1);
}

// The function is a template argument, so each instance is an ordinary function without state, as
// the table's entries need. One body serves all five steps from a node to its parent, child or
// sibling.
template <xml_node* (*neighbour)(const xml_node*)>
BuiltinResult follow(BuiltinCall& call) {
    return return_node(call, neighbour(node_arg(call, 0)));
}

// The same scheme as follow, for functions that give a number instead of a node.
template <int32_t (*number)(const xml_node*)>
BuiltinResult count(BuiltinCall& call) {
    return call.return_long(number(node_arg(call, 0)));
}

BuiltinResult delete_range(BuiltinCall& call) {
    // Turns success into 0 and failure into -1, where most of the other functions return a handle.
    return call.return_long(delete_nodes(range_arg(call, 0)) ? 0 : -1);
}

BuiltinResult unlink_range(BuiltinCall& call) {
    // The nodes go on existing after this and can be put in elsewhere; delete_range is the one
    // that frees them.
    return return_node(call, xmlUnlinkList(range_arg(call, 0)));
}

template <XmlPlace place>
BuiltinResult move_to(BuiltinCall& call) {
    xml_node* const target = node_arg(call, 0);
    // The target is the first argument of the builtin but the last one of xmlMoveList. The range
    // begins at argument 1, and its optional last node is argument 2.
    return return_node(call, xmlMoveList(place, range_arg(call, 1), target));
}

BuiltinResult duplicate(BuiltinCall& call) {
    // The copy gets no target and so stays a list of its own, until the program moves it in
    // somewhere.
    return return_node(call, xmlDuplicateList(range_arg(call, 0), context_of(call)));
}

template <XmlPlace place>
BuiltinResult copy_to(BuiltinCall& call) {
    xml_node* const target = node_arg(call, 0);
    // Takes the same arguments as move_to, but needs a context for the copies, and the originals
    // stay in place.
    return return_node(call, xml_duplicate_place(place, range_arg(call, 1), target, context_of(call)));
}

template <xml_node* (*search)(XmlRange, std::string_view)>
BuiltinResult find_first(BuiltinCall& call) {
    // The name or pattern is argument 0 and the range follows it, the other way round from the
    // search function's parameters.
    return return_node(call, search(range_arg(call, 1), name_arg(call, 0)));
}

BuiltinResult find_matches(BuiltinCall& call) {
    // Needs the context, unlike find_first, because the result is a new element that lists the
    // matches and not one of the nodes searched.
    return return_node(call, xmlFindMatchInList(range_arg(call, 1), name_arg(call, 0), context_of(call)));
}

template <XmlEnumeration (*search)(xml_node*, std::string_view, int32_t, xml_context&)>
BuiltinResult enumerate(BuiltinCall& call) {
    const XmlEnumeration found = search(node_arg(call, 0), name_arg(call, 1), call.long_arg(2), context_of(call));
    // The count is an optional reference argument, written only when the program passed one. It is
    // written before the result is known to be a node, so it arrives even when the call returns 0.
    if (call.has_arg(3)) call.put_long(3, found.count);
    return return_node(call, found.root);
}

// These signatures are shared by builtins that read their arguments alike. Their order has to
// agree with the positions that the functions use: with kPlacing, for one, the target is argument
// 0 and the range starts at 1.
constexpr std::string_view kOfNode = "long (long node)";
constexpr std::string_view kOfRange = "[long] (long first.node, [long last.node])";
constexpr std::string_view kPlacing = "[long] (long target, long first.node, [long last.node])";
constexpr std::string_view kByPattern = "long (const string pattern(), long first.node, [long last.node])";
constexpr std::string_view kEnumerating = "long (long node, const string name(), long maximum, [ref long found])";

// Each entry has the builtin's name, its function, its signature and its help text. The template
// argument alone decides what an entry does: xmlinsert and xmlduplicateandinsert both use kBefore
// and differ only in move_to and copy_to.
constexpr builtin_entry kTreeBuiltins[] = {
    {"xmlnewnode", new_node, "[long] (const string text(), [long node.type, long parent.node])",
     "xmlnewnode(text, [type, [parent]]) makes an element of the name (or a data node, DTD node or processing "
     "instruction of the type), as the last child of the parent when one is given; its handle, or 0."},
    {"xmlnewdataelement", new_data_element, "[long] (const string name(), const string text(), [long parent.node])",
     "xmlnewdataelement(name, data, [parent]) makes an element holding the data text; its handle, or 0."},
    {"xmlgettype", get_type, kOfNode,
     "The node's kind: 1 data, 2 element, 3 DTD node, 4 processing instruction; -1 for an invalid node."},
    {"xmlgetparent", follow<xmlGetParent>, kOfNode, "The node's parent, or 0."},
    {"xmlgetfirstchild", follow<xmlGetFChild>, kOfNode, "The element's first child, or 0."},
    {"xmlgetlastchild", follow<xmlGetLChild>, kOfNode, "The element's last child, or 0."},
    {"xmlgetrightsibling", follow<xmlGetRSib>, kOfNode, "The node's next sibling, or 0."},
    {"xmlgetleftsibling", follow<xmlGetLSib>, kOfNode, "The node's previous sibling, or 0."},
    {"xmlgetnumattributes", count<xmlGetNumAttributes>, kOfNode,
     "The number of the element's attributes, 0 for other kinds."},
    {"xmlgetnumchilds", count<xmlGetNumChilds>, kOfNode, "The number of the element's children, 0 for other kinds."},
    {"xmlgetnumsiblings", count<xmlGetNumSib>, kOfNode, "The number of the node's other siblings, left and right."},
    {"xmlgetnumrightsiblings", count<xmlGetRNumSib>, kOfNode, "The number of the node's siblings to its right."},
    {"xmlgetnumleftsiblings", count<xmlGetLNumSib>, kOfNode, "The number of the node's siblings to its left."},
    {"xmldelete", delete_range, kOfRange,
     "Frees the nodes from first to last and everything below them; 0, or -1 for an invalid range."},
    {"xmlunlink", unlink_range, kOfRange,
     "Takes the nodes from first to last out of their parent and siblings, as a list of their own."},
    {"xmlinsert", move_to<kBefore>, kPlacing,
     "xmlinsert(target, first, [last]) moves the nodes in before the target; the first node, or 0 on a failure."},
    {"xmladd", move_to<kAfter>, kPlacing, "Moves the nodes in after the target; the first node, or 0."},
    {"xmlappend", move_to<kEndOfList>, kPlacing,
     "Moves the nodes in after the target's last sibling; the first node, or 0."},
    {"xmlinsertinchilds", move_to<kFirstChild>, kPlacing,
     "Moves the nodes in as the first children of the element; the first node, or 0."},
    {"xmlappendtochilds", move_to<kLastChild>, kPlacing,
     "Moves the nodes in as the last children of the element; the first node, or 0."},
    {"xmlduplicate", duplicate, kOfRange,
     "A copy of the nodes from first to last, with all below them, as a list of its own in the current context."},
    {"xmlduplicateandinsert", copy_to<kBefore>, kPlacing,
     "Puts a copy of the nodes in before the target; the copy's first node, or 0."},
    {"xmlduplicateandadd", copy_to<kAfter>, kPlacing,
     "Puts a copy of the nodes in after the target; the copy's first node, or 0."},
    {"xmlduplicateandappend", copy_to<kEndOfList>, kPlacing,
     "Puts a copy of the nodes in after the target's last sibling; the copy's first node, or 0."},
    {"xmlduplicateandinsertinchilds", copy_to<kFirstChild>, kPlacing,
     "Puts a copy of the nodes in as the first children of the element; the copy's first node, or 0."},
    {"xmlduplicateandappendtochilds", copy_to<kLastChild>, kPlacing,
     "Puts a copy of the nodes in as the last children of the element; the copy's first node, or 0."},
    {"xmlfindfirst", find_first<xmlFindFirstInList>, "long (const string name(), long first.node, [long last.node])",
     "xmlfindfirst(name, first, [last]) is the first element of the name among the nodes and below them, or 0."},
    {"xmlfindfirstmatch", find_first<xmlFindFirstMatchInList>, kByPattern,
     "xmlfindfirstmatch(pattern, first, [last]) is the first node that matches the pattern, or 0."},
    {"xmlfindmatch", find_matches, kByPattern,
     "A new element that lists every node that matches the pattern, or 0 when it cannot be made."},
    {"xmlfindnodes", enumerate<xmlFindNodes>, kEnumerating,
     "xmlfindnodes(node, name, maximum, [count]) is a new element that lists at most maximum elements of the name "
     "below the node, or 0 when there is none; their number goes into count."},
    {"xmlfindsetofsiblingnodes", enumerate<xmlFindSetOfSiblingNodes>, kEnumerating,
     "As xmlfindnodes, with the elements of the name grouped by the sibling list they stand in."},
};

}  // namespace

// The table exists for the whole run of the program, so the family may refer to it without a copy.
BuiltinFamily xml_tree_builtins() {
    return {"XML trees", kTreeBuiltins};
}

}  // namespace tarv::builtins
