#pragma once

#include <optional>
#include <vector>

#include "xml/node.h"

namespace tarv {

/// A path through a tree. Each step is applied to the nodes from the one that the step before it chose to the end of
/// that list:
///
///     <name a b="1" ="2">   an element with that name and those attributes
///     ?<...>  -<...>        such an element at or below them, depth first or level first
///     ^<...>                such an element at or above the first of them
///     right left fChild lChild parent
///
/// Between two of the first three kinds, a step to the children is understood.
class XmlPattern {
public:
    /// Nothing for a pattern that is empty, malformed or too long.
    static std::optional<XmlPattern> xml_parse_pattern(std::string_view text);

    /// Hands over each match, once for every way that leads to it, until `take` answers false.
    void xml_match_pattern(XmlRange range, const std::function<bool(xml_node&)>& take) const { match(0, range, take); }

private:
    enum class Kind { kRight, kLeft, kFirstChild, kLastChild, kParent, kElement, kDepthFirst, kLevelFirst, kAncestors };
    struct xml_attr_condition {
        std::string name;  // empty: any attribute
        std::optional<std::string> value;
    };
    struct xml_pattern_step {
        Kind kind;
        std::string name;  // empty: any element
        std::vector<xml_attr_condition> conditions;

        bool selects() const { return kind >= Kind::kElement; }
        bool accepts(const xml_node& node) const;
    };

    void add_step(Kind kind);
    bool read_condition(std::string_view& text);
    bool match(size_t step, XmlRange range, const std::function<bool(xml_node&)>& take) const;

    std::vector<xml_pattern_step> steps_;
    size_t conditions_ = 0;
};

}  // namespace tarv
