#pragma once

// Searches by name and by pattern (xml/pattern.h). Several nodes are answered as an enumeration, a tree of its own:
// <Enumeration TYPE="..."><e0>id</e0><e1>id</e1></Enumeration>.

#include <optional>

#include "xml/context.h"

namespace tarv {

/// The first element of that name in document order, at or below the nodes.
xml_node* xmlFindFirst(xml_node* node, std::string_view name);
xml_node* xmlFindFirstInList(XmlRange range, std::string_view name);

xml_node* xmlFindFirstMatch(xml_node* node, std::string_view pattern);
xml_node* xmlFindFirstMatchInList(XmlRange range, std::string_view pattern);

/// An enumeration of all matches, which is empty for a faulty pattern.
xml_node* xmlFindMatch(xml_node* node, std::string_view pattern, xml_context& context);
xml_node* xmlFindMatchInList(XmlRange range, std::string_view pattern, xml_context& context);

struct XmlEnumeration {
    xml_node* root = nullptr;  // null when nothing was found
    int32_t count = 0;
};
/// A limit of 0 or less is none.
XmlEnumeration xmlFindNodes(xml_node* node, std::string_view name, int32_t limit, xml_context& context);
/// From `first` to the end of its list and below. Each list with matches gives an entry, named after its depth, that
/// holds an enumeration of its own.
XmlEnumeration xmlFindSetOfSiblingNodes(xml_node* first, std::string_view name, int32_t limit, xml_context& context);

/// 0 when the two are alike in everything, attribute order included; 1 when not; -1 for a range that is not valid.
int xmlListCmp(XmlRange a, XmlRange b);

}  // namespace tarv
