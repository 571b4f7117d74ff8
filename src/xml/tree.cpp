/*
 * Builds, deletes, moves and copies ranges of sibling nodes together with what lies below them.
 * The public functions check the nodes they are given and then call the helpers in the anonymous
 * namespace, which rely on that check. Moving and copying share xml_place_list, which turns an
 * XmlPlace into a parent and two neighbours. A move cuts the range out before it is linked in
 * again, whereas a copy is built as a detached list and linked in only once it is complete.
 */
#include "xml/tree.h"

#include <utility>

#include "xml/links.h"

namespace tarv {
namespace {

// The label is found by the value of the type less one, so the enumerators must run from 1 in the
// order of the labels and no other type may get here. The result can be null, which callers have
// to test.
xml_node* construct(XmlType type, std::string_view text, xml_node* parent, xml_context& context) {
    constexpr const char* kLabels[] = {"NewData", "NewElement", "NewDTD", "NewPI"};
    xml_node* node = context.xml_new_node(type, text, parent);
    xml_check_node(kLabels[static_cast<size_t>(type) - 1], node, &context);
    return node;
}

// Dereferences the beginning at once, so the range must not be empty. A range without a last node
// runs to the end of its sibling list.
xml_node& end_of(XmlRange range) {
    xml_node* node = range.begin();
    while (range.after(*node)) node = node->next;
    return *node;
}

void xml_delete_range(XmlRange range, xml_context& context) {
    xml_node& first = *range.begin();
    // Cutting out comes first, so that neither the parent nor the neighbours still point at nodes
    // about to be freed. It also makes the range a list of its own, which is why the walk below
    // needs only its first node.
    xml_cut_out(first, end_of(range));
    // Runs as the leave step, after the children of a node have been dealt with, so a parent is
    // not freed before what hangs below it.
    const auto release = [&](xml_node& node, size_t) {
        xml_check_node("DeleteList", &node, &context);
        context.xml_free_node(node);
        return true;
    };
    xml_walk(
        {&first}, [](xml_node&, size_t) { return true; }, release);
}

// All or nothing: when the text cannot be made, the element, which may already hang below the
// parent, is deleted again.
xml_node* xml_new_data_element(std::string_view name, std::string_view text, xml_node* parent, xml_context& context) {
    xml_node* element = construct(XmlType::kElement, name, parent, context);
    if (!element || construct(XmlType::kData, text, element, context)) return element;
    xml_delete_range(XmlRange::only(element), context);
    return nullptr;
}

// The first text child is reused and everything on either side of it goes, subtrees included. With
// the children element, "x", element, "y" and the text "z", the node of "x" stays and holds "z".
// The text is made before anything is deleted, so after a failure the other children are still
// there.
bool keep_only_text(xml_node& element, std::string_view text, xml_context& context) {
    xml_node* data = element.first_child;
    while (data && data->type != XmlType::kData) data = data->next;
    if (data) {
        data->context->set_text(*data, text);
    } else if (!(data = construct(XmlType::kData, text, &element, context))) {
        return false;
    }
    if (data->prev) xml_delete_range({nullptr, data->prev}, context);
    if (data->next) xml_delete_range({data->next}, context);
    return true;
}

// xml_place_list dereferences the target for each place but kNowhere and relies on this test. A
// value outside the enumeration, such as 7, reaches the last line and fails the span from 1 to 3.
bool accepts(XmlPlace place, const xml_node* target) {
    if (place == XmlPlace::kNowhere) return !target;
    if (place == XmlPlace::kFirstChild || place == XmlPlace::kLastChild) return target && target->is_element_like();
    return target && place >= XmlPlace::kBefore && place <= XmlPlace::kEndOfList;
}

// The range must be detached by now, which is why kNowhere has nothing to do. In a list A B with B
// as the target, kBefore links between A and B, and kAfter links between B and null.
xml_node* xml_place_list(XmlPlace place, xml_node& first, xml_node& last, xml_node* target) {
    switch (place) {
        case XmlPlace::kBefore: xml_link_in(first, last, target->parent, target->prev, target); break;
        case XmlPlace::kAfter: xml_link_in(first, last, target->parent, target, target->next); break;
        case XmlPlace::kEndOfList:
            // Top-level nodes have no parent to name the last child, so their list is walked from
            // the target to its end.
            xml_link_in(first, last, target->parent, target->parent ? target->parent->last_child : &end_of({target}),
                        nullptr);
            break;
        case XmlPlace::kNowhere: break;
        case XmlPlace::kFirstChild: xml_link_in(first, last, target, nullptr, target->first_child); break;
        case XmlPlace::kLastChild: xml_link_in(first, last, target, target->last_child, nullptr); break;
    }
    return &first;
}

// Climbs from the target to its ancestor on the level of the range and looks for that one among
// the nodes of the range. A grandchild of a node in the range thus counts as inside, as does a
// node of the range itself. Without this test a move could hang a node below itself.
bool lies_within(const xml_node* target, XmlRange range) {
    const xml_node* const first = range.begin();
    while (target && target->parent != first->parent) target = target->parent;
    for (const xml_node* node = first; target && node; node = range.after(*node)) {
        if (node == target) return true;
    }
    return false;
}

/// A list of its own; empty after a failure.
XmlRange xml_copy_list(XmlRange range, xml_context& context) {
    XmlRange copy;
    // The copy below which the next node is made; null while the walk is on the top level of the
    // range.
    xml_node* open = nullptr;
    const auto enter = [&](const xml_node& original, size_t) {
        xml_node* const made = construct(original.type, original.text(), open, context);
        if (!made) return false;
        for (const xml_attribute* attribute = original.attributes; attribute; attribute = attribute->next) {
            context.set_attribute(*made, attribute->name(), attribute->value());
        }
        // construct has no parent to link a top-level copy to, so these are chained here. The
        // exchange yields the former last copy as the left neighbour and records the new one: for
        // A B, A is linked after null and then B after A.
        if (!open) {
            xml_link_in(*made, *made, nullptr, std::exchange(copy.last, made), nullptr);
            if (!copy.first) copy.first = made;
        }
        open = made;
        return true;
    };
    const auto leave = [&](const xml_node&, size_t) {
        open = open->parent;
        return true;
    };
    if (xml_walk(range, enter, leave)) return copy;
    // Nodes below the top level were linked to their parents as they were made, so deleting the
    // top-level list also removes a half-finished subtree.
    if (copy.first) xml_delete_range(copy, context);
    return {};
}

}  // namespace

xml_node* xmlNewNode(std::string_view text, xml_node* parent, xml_context& context, XmlType type) {
    const bool known = type >= XmlType::kData && type <= XmlType::kInstruction;
    return xml_check_nodes("xmlNewNode", {parent}, &context) && known ? construct(type, text, parent, context)
                                                                      : nullptr;
}

xml_node* xmlNewElement(std::string_view name, xml_node* parent, xml_context& context) {
    return xml_check_nodes("xmlNewElement", {parent}, &context) ? construct(XmlType::kElement, name, parent, context)
                                                                : nullptr;
}

xml_node* xmlNewData(std::string_view text, xml_node* parent, xml_context& context) {
    return xml_check_nodes("xmlNewData", {parent}, &context) ? construct(XmlType::kData, text, parent, context)
                                                             : nullptr;
}

xml_node* xmlNewDataElement(std::string_view name, std::string_view text, xml_node* parent, xml_context& context) {
    return xml_check_nodes("xmlNewDataElement", {parent}, &context) ? xml_new_data_element(name, text, parent, context)
                                                                    : nullptr;
}

int xmlRewriteDataElement(xml_node* parent, std::string_view name, std::string_view text, xml_context& context) {
    constexpr int kInvalidParent = -1, kNoNode = -2;
    // Unlike the parent of a new node, this one may not be null, since its children are read next.
    if (!xml_require_node("xmlRewriteDataElement", parent, &context)) return kInvalidParent;
    bool found = false;
    for (xml_node* child = parent->first_child; child; child = child->next) {
        if (!child->is_named(name)) continue;
        found = true;
        // Has to be read before the call below, which gives the child its text. A child that was
        // empty ends the loop once it is filled, so later ones of that name are left as they are.
        const bool was_empty = !child->first_child;
        if (!keep_only_text(*child, text, context)) return kNoNode;
        if (was_empty) break;
    }
    return found || xml_new_data_element(name, text, parent, context) ? 0 : kNoNode;
}

bool xmlDeleteList(XmlRange range, xml_context& context) {
    if (!xml_check_nodes("xmlDeleteList", {range.first, range.last}, &context) || !range.begin()) return false;
    xml_delete_range(range, context);
    return true;
}

xml_node* xmlMoveList(XmlPlace place, XmlRange range, xml_node* target) {
    if (!xml_check_nodes("xmlMoveList*", {range.first, range.last, target}) || !range.begin()) return nullptr;
    // The refusals come before the first change of a link, so a refused move leaves the tree as it
    // was.
    if (!accepts(place, target) || lies_within(target, range)) return nullptr;
    xml_node &first = *range.begin(), &last = end_of(range);
    // The neighbours of the target may belong to the range until it is cut out. Moving B before C
    // in A B C first makes A the left neighbour of C, and B is then linked between the two.
    xml_cut_out(first, last);
    return xml_place_list(place, first, last, target);
}

xml_node* xml_duplicate_place(XmlPlace place, XmlRange range, xml_node* target, xml_context& context) {
    if (!xml_check_nodes("xmlDuplicate*", {range.first, range.last, target}, &context) || !accepts(place, target))
        return nullptr;
    // The target may lie within the range here, because the copy is finished before it is linked
    // in and so cannot contain itself.
    const XmlRange copy = xml_copy_list(range, context);
    return copy.first ? xml_place_list(place, *copy.first, *copy.last, target) : nullptr;
}

}  // namespace tarv
