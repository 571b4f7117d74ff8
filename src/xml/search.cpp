/*
 * Finds nodes by name or pattern and compares two lists. Most functions first check and complete
 * their range with `resolve`, then let `xml_walk` or an XmlPattern visit the nodes until a
 * callback answers false. A search for one node returns the node itself; a search for many builds
 * a new tree in the given context whose entries hold the ids of the nodes found. That tree has no
 * parent, and it is the caller's to delete.
 */
#include "xml/search.h"

#include "xml/accessors.h"
#include "xml/pattern.h"
#include "xml/tree.h"

namespace tarv {
namespace {

constexpr std::string_view kNodesType = "InMemory XmlNodes";

/// False for a range that is empty or not valid.
bool resolve(const char* label, XmlRange& range) {
    // The assignment is meant: a range given by its last node alone gets its first one here, and
    // callers then use `range.first` directly.
    return xml_check_nodes(label, {range.first, range.last}) && (range.first = range.begin());
}

xml_node* xml_find_element(const char* label, XmlRange range, std::string_view name) {
    xml_node* found = nullptr;
    if (resolve(label, range))
        xml_walk(range, [&](xml_node& node, size_t) { return !(found = node.is_named(name) ? &node : nullptr); });
    return found;
}

xml_node* xml_find_by_pattern(const char* label, XmlRange range, std::string_view text) {
    xml_node* found = nullptr;
    // `resolve` stands before the test of the pattern, so that an invalid node is reported even
    // when the pattern is malformed.
    if (const auto pattern = XmlPattern::xml_parse_pattern(text); resolve(label, range) && pattern) {
        pattern->xml_match_pattern(range, [&](xml_node& node) { return !(found = &node); });
    }
    return found;
}

std::string entry_name(size_t number) {
    return 'e' + std::to_string(number);
}

// Makes an "Enumeration" element with one data element for each node added: e0, e1 and so on, each
// holding an id in decimal. It has no destructor that deletes the tree, so a root that is not
// handed on must be deleted by its user.
class EnumerationBuilder {
public:
    EnumerationBuilder(std::string_view type, xml_node* parent, xml_context& context)
        : context_(context), made_{xmlNewElement("Enumeration", parent, context)} {
        xmlSetAttribute(made_.root, "TYPE", type);
    }

    bool add(const xml_node& node) {
        if (!made_.root || !xmlNewDataElement(entry_name(made_.count), std::to_string(node.id), made_.root, context_))
            return false;
        // Counted only after the entry exists, so the count is also the number of the next entry.
        ++made_.count;
        return true;
    }

    const XmlEnumeration& made() const { return made_; }

private:
    xml_context& context_;
    XmlEnumeration made_;
};

xml_node* xml_enumerate_nodes(const char* label, XmlRange range, std::string_view text, xml_context& context) {
    if (!resolve(label, range)) return nullptr;
    EnumerationBuilder matches(kNodesType, nullptr, context);
    // A malformed pattern gives an enumeration without entries, unlike an invalid range, which
    // gives null. A node reached in two ways is entered twice.
    if (const auto pattern = XmlPattern::xml_parse_pattern(text))
        pattern->xml_match_pattern(range, [&](xml_node& node) { return matches.add(node); });
    return matches.made().root;
}

// Callers get either a tree with at least one entry or nothing: the root goes, with its entries,
// after a failure too.
XmlEnumeration unless_empty(XmlEnumeration found, bool failed, xml_context& context) {
    if (found.count > 0 && !failed) return found;
    xmlDeleteList({found.root}, context);
    return {};
}

// Attributes must agree in order as well as in content. Of the children only their presence is
// compared; `xmlListCmp` walks through them.
bool alike(const xml_node& a, const xml_node& b) {
    const xml_attribute *mine = a.attributes, *theirs = b.attributes;
    while (mine && theirs && mine->name() == theirs->name() && mine->value() == theirs->value()) {
        mine = mine->next;
        theirs = theirs->next;
    }
    return !mine && !theirs && a.type == b.type && a.text() == b.text() && !a.first_child == !b.first_child;
}

}  // namespace

xml_node* xmlFindFirst(xml_node* node, std::string_view name) {
    return xml_find_element("xmlFindFirst", XmlRange::only(node), name);
}

xml_node* xmlFindFirstInList(XmlRange range, std::string_view name) {
    return xml_find_element("xmlFindFirstInList", range, name);
}

xml_node* xmlFindFirstMatch(xml_node* node, std::string_view pattern) {
    return xml_find_by_pattern("xmlFindFirstMatch", XmlRange::only(node), pattern);
}

xml_node* xmlFindFirstMatchInList(XmlRange range, std::string_view pattern) {
    return xml_find_by_pattern("xmlFindFirstMatchInList", range, pattern);
}

xml_node* xmlFindMatch(xml_node* node, std::string_view pattern, xml_context& context) {
    return xml_enumerate_nodes("xmlFindMatch", XmlRange::only(node), pattern, context);
}

xml_node* xmlFindMatchInList(XmlRange range, std::string_view pattern, xml_context& context) {
    return xml_enumerate_nodes("xmlFindMatchInList", range, pattern, context);
}

XmlEnumeration xmlFindNodes(xml_node* node, std::string_view name, int32_t limit, xml_context& context) {
    if (!xml_require_node("xmlFindNodes", node, &context)) return {};
    EnumerationBuilder found(kNodesType, nullptr, context);
    bool failed = false;
    xml_walk(XmlRange::only(node), [&](const xml_node& candidate, size_t) {
        failed = candidate.is_named(name) && !found.add(candidate);
        // A limit of 0 or less means none. With a limit of 2 the walk stops as soon as e1 is made.
        return !failed && (limit <= 0 || found.made().count < limit);
    });
    return unless_empty(found.made(), failed, context);
}

// Groups the matches by sibling list. Each list with a match gets an entry below the root, named
// after its depth, so two lists of children one level down are both called e1. The limit and the
// count concern nodes, not sets: with a limit of 3, two matches at the top leave room for one
// below.
XmlEnumeration xmlFindSetOfSiblingNodes(xml_node* first, std::string_view name, int32_t limit, xml_context& context) {
    if (!xml_require_node("xmlFindSetOfSiblingNodes", first, &context)) return {};
    XmlEnumeration sets = EnumerationBuilder("Enumeration", nullptr, context).made();
    bool failed = !sets.root;
    const auto goes_on = [&] { return !failed && (limit <= 0 || sets.count < limit); };
    const auto search_list = [&](const xml_node* node, size_t depth) {
        for (std::optional<EnumerationBuilder> set; node && goes_on(); node = node->next) {
            if (!node->is_named(name)) continue;
            // Made at the first match, so that a list without one leaves no empty set.
            if (!set) set.emplace("InMemory XmlNodeId", xmlNewElement(entry_name(depth), sets.root, context), context);
            failed = !set->add(*node);
            ++sets.count;
        }
        return goes_on();
    };
    // The top list is searched first; the walk then searches the children of each node it enters,
    // hence the depth plus one.
    if (search_list(first, 0))
        xml_walk({first}, [&](const xml_node& node, size_t depth) { return search_list(node.first_child, depth + 1); });
    return unless_empty(sets, failed, context);
}

// Gives 0 for equal lists, 1 for different ones and -1 when either is empty or invalid, even if
// both are empty.
int xmlListCmp(XmlRange a, XmlRange b) {
    if (!resolve("xmlListCmp", a) || !resolve("xmlListCmp", b)) return -1;
    // `twin` goes through b in step with the walk through a.
    const xml_node* twin = b.first;
    const auto enter = [&](const xml_node& node, size_t) {
        if (!alike(node, *twin)) return false;
        // The walk goes down at the same moment, since `alike` has made sure that both nodes have
        // children or neither has.
        if (twin->first_child) twin = twin->first_child;
        return true;
    };
    const auto leave = [&](const xml_node& node, size_t depth) {
        const xml_node* following = depth == 0 ? b.after(*twin) : twin->next;
        // Lists of different length part here: after the second of two nodes against three, only
        // one side goes on.
        if (!following != !(depth == 0 ? a.after(node) : node.next)) return false;
        // With nothing following, the walk climbs and leaves the parent next, so `twin` must stand
        // on its own parent by then.
        twin = following ? following : twin->parent;
        return true;
    };
    return xml_walk(a, enter, leave) ? 0 : 1;
}

}  // namespace tarv
