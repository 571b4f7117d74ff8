/*
 * Compiles a pattern into a list of steps and runs them over a tree by recursion. Parsing reads
 * the text from left to right, adding a step for each item and filling the newest one from what
 * stands between "<" and ">". Matching passes each chosen node on to the next step as the start of
 * a range that reaches to the end of its list. Answering false anywhere unwinds the whole search.
 */
#include "xml/pattern.h"

#include <algorithm>
#include <utility>

#include "util/strings.h"

namespace tarv {
namespace {

// Implied child steps count too: 32 adjacent elements make 63 steps and pass, 33 make 65 and are
// refused.
constexpr size_t kMostSteps = 64, kMostConditions = 64;

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

std::string take_name(std::string_view& text) {
    const std::string name(text.substr(0, text.find_first_of(" =>")));
    text.remove_prefix(name.size());
    return name;
}

bool ends_with_one_of(std::string_view rest, std::string_view enders) {
    return rest.empty() || enders.find(rest.front()) != enders.npos;
}

}  // namespace

std::optional<XmlPattern> XmlPattern::xml_parse_pattern(std::string_view text) {
    constexpr std::pair<std::string_view, Kind> kItems[] = {{"?", Kind::kDepthFirst},     {"-", Kind::kLevelFirst},
                                                            {"^", Kind::kAncestors},      {"right", Kind::kRight},
                                                            {"left", Kind::kLeft},        {"fChild", Kind::kFirstChild},
                                                            {"lChild", Kind::kLastChild}, {"parent", Kind::kParent}};
    // A word counts only when ".", "<" or the end follows it, while the signs "?", "-" and "^"
    // need nothing behind them.
    const auto begins = [&](const auto& item) {
        const auto& [word, kind] = item;
        return text.starts_with(word) && (kind >= Kind::kElement || ends_with_one_of(text.substr(word.size()), ".<"));
    };

    XmlPattern pattern;
    // True between a search sign and its "<": in "?<a>" the bracket completes the step of "?",
    // whereas a bracket without a sign gets an element step of its own.
    for (bool search_is_open = false; !text.empty();) {
        if (take(text, "<")) {
            if (!std::exchange(search_is_open, false)) pattern.add_step(Kind::kElement);
            if (!pattern.read_condition(text)) return std::nullopt;
        } else if (const auto* item = std::ranges::find_if(kItems, begins); item != std::end(kItems)) {
            text.remove_prefix(item->first.size());
            pattern.add_step(item->second);
            search_is_open = pattern.steps_.back().selects();
        } else {
            // A character that begins no item, such as the "." between two words, is passed over.
            text.remove_prefix(1);
        }
    }
    if (pattern.steps_.empty() || pattern.steps_.size() > kMostSteps || pattern.conditions_ > kMostConditions)
        return std::nullopt;
    return pattern;
}

void XmlPattern::add_step(Kind kind) {
    const xml_pattern_step step{kind};
    // "<a><b>" thus becomes three steps: element a, first child, element b.
    if (step.selects() && !steps_.empty() && steps_.back().selects()) steps_.push_back({Kind::kFirstChild});
    steps_.push_back(step);
}

bool XmlPattern::read_condition(std::string_view& text) {
    xml_pattern_step& step = steps_.back();
    std::string_view behind_name = text;
    const std::string name = take_name(behind_name);
    // In `<b="1">` the first word is an attribute's name, so `text` stays where it was and the
    // loop reads the word again as a condition.
    if (!behind_name.starts_with('=')) {
        step.name = name;
        text = behind_name;
    }
    // The end of the text closes the bracket as well as ">" does. Each turn takes at least one
    // character, so the loop ends.
    while (!(text = trim_left(text, " ")).empty() && !take(text, ">")) {
        xml_attr_condition condition{take_name(text)};
        if (take(text, "=") && take(text, "\"")) {
            if (text.find('"') == text.npos) return false;
            condition.value = take_field(text, '"');
            if (!ends_with_one_of(text, " >")) return false;
        }
        if (condition.name.empty() && !condition.value) continue;
        step.conditions.push_back(std::move(condition));
        ++conditions_;
    }
    return true;
}

bool XmlPattern::xml_pattern_step::accepts(const xml_node& node) const {
    if (!node.is_element_like() || (!name.empty() && node.text() != name)) return false;
    // Each condition looks through all attributes by itself, so one attribute may satisfy several.
    return std::ranges::all_of(conditions, [&](const xml_attr_condition& wanted) {
        for (const xml_attribute* attribute = node.attributes; attribute; attribute = attribute->next) {
            if ((wanted.name.empty() || attribute->name() == wanted.name) &&
                (!wanted.value || attribute->value() == *wanted.value))
                return true;
        }
        return false;
    });
}

/// False when the search is to stop.
bool XmlPattern::match(size_t index, XmlRange range, const std::function<bool(xml_node&)>& take) const {
    if (index == steps_.size()) return take(*range.first);
    const xml_pattern_step& step = steps_[index];
    // A missing neighbour, child or parent is no match but lets the search go on, hence true for
    // null.
    const auto go_on = [&](xml_node* chosen) { return !chosen || match(index + 1, {chosen}, take); };
    const auto test = [&](xml_node& node) { return !step.accepts(node) || go_on(&node); };
    const auto each_of = [](XmlRange nodes, auto visit) {
        xml_node* node = nodes.first;
        while (node && visit(*node)) node = nodes.after(*node);
        return !node;
    };

    switch (step.kind) {
        case Kind::kRight: return each_of(range, [&](xml_node& node) { return go_on(node.next); });
        case Kind::kLeft: return each_of(range, [&](xml_node& node) { return go_on(node.prev); });
        // Only the first node is entered. The range also holds later siblings of the chosen node,
        // and "<a><b>" must not find a b below one of those.
        case Kind::kFirstChild: return go_on(range.first->first_child);
        case Kind::kLastChild: return each_of(range, [&](xml_node& node) { return go_on(node.last_child); });
        case Kind::kParent: return each_of(range, [&](xml_node& node) { return go_on(node.parent); });
        case Kind::kElement: return each_of(range, test);
        case Kind::kDepthFirst: return xml_walk(range, [&](xml_node& node, size_t) { return test(node); });
        case Kind::kLevelFirst:
            // Takes each list of siblings whole before going below it. With a and b under r, x
            // under a and y under b, the order is r, a, b, x, y.
            return each_of(range, test) &&
                   xml_walk(range, [&](xml_node& node, size_t) { return each_of({node.first_child}, test); });
        case Kind::kAncestors: break;
    }
    // Climbs from the first node itself and may leave the range that the search began with.
    xml_node* node = range.first;
    while (node && test(*node)) node = node->parent;
    return !node;
}

}  // namespace tarv
