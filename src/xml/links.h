#pragma once

// The two changes that every operation on trees is made of. `first` to `last` are siblings.

#include "xml/node.h"

namespace tarv {

/// Leaves them as a list of their own, without a parent.
inline void xml_cut_out(xml_node& first, xml_node& last) {
    xml_node* const parent = first.parent;
    if (first.prev || parent) (first.prev ? first.prev->next : parent->first_child) = last.next;
    if (last.next || parent) (last.next ? last.next->prev : parent->last_child) = first.prev;
    first.prev = last.next = nullptr;
    for (xml_node* node = &first; parent && node; node = node->next) node->parent = nullptr;
}

/// Puts a list of its own between two neighbours, either of which may be absent.
inline void xml_link_in(xml_node& first, xml_node& last, xml_node* parent, xml_node* before, xml_node* behind) {
    for (xml_node* node = &first; node; node = node->next) node->parent = parent;
    first.prev = before;
    last.next = behind;
    if (before || parent) (before ? before->next : parent->first_child) = &first;
    if (behind || parent) (behind ? behind->prev : parent->last_child) = &last;
}

}  // namespace tarv
