#pragma once

// Making, deleting, moving and copying nodes. A new node becomes the last child of its parent, which may be absent.
// Failure is a null node.

#include "xml/context.h"

namespace tarv {

xml_node* xmlNewNode(std::string_view text, xml_node* parent, xml_context& context, XmlType type);
xml_node* xmlNewElement(std::string_view name, xml_node* parent, xml_context& context);
xml_node* xmlNewData(std::string_view text, xml_node* parent, xml_context& context);
/// An element that holds one text.
xml_node* xmlNewDataElement(std::string_view name, std::string_view text, xml_node* parent, xml_context& context);

/// Leaves each child of that name with nothing but the text; makes such a child when there is none.
/// Returns 0, -1 for a parent that is not valid, or -2 when a node cannot be made.
int xmlRewriteDataElement(xml_node* parent, std::string_view name, std::string_view text, xml_context& context);

/// With all below them. `context` should be the nodes' own.
bool xmlDeleteList(XmlRange range, xml_context& context);

/// Where a range goes, seen from the target.
enum class XmlPlace {
    kBefore = 1,
    kAfter = 2,
    kEndOfList = 3,
    kNowhere = 4,  // a list of its own; there is no target
    kFirstChild = 5,
    kLastChild = 6,
};

/// Both return the first of the nodes placed. A range cannot be moved into itself.
xml_node* xmlMoveList(XmlPlace place, XmlRange range, xml_node* target);
xml_node* xml_duplicate_place(XmlPlace place, XmlRange range, xml_node* target, xml_context& context);

inline xml_node* xmlUnlinkList(XmlRange range) {
    return xmlMoveList(XmlPlace::kNowhere, range, nullptr);
}
inline xml_node* xmlDuplicateList(XmlRange range, xml_context& context) {
    return xml_duplicate_place(XmlPlace::kNowhere, range, nullptr, context);
}

}  // namespace tarv
