#pragma once

// What the dbadm functions share: their traces, and the option sets and parameters that they work on.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/node.h"

namespace tarv::dbadm {

void trace_entry(std::string_view function);
/// Returns `result`.
int trace_return(std::string_view function, int result = 0);

/// The active option set; ends the run with 15 when there is none.
xml_node* active_option_set();
/// The parameter `element` named `name` of the active option set.
xml_node* active_parameter(std::string_view element, std::string_view name);
/// The child `element` of `option_set` named `name`, without the traces of the search.
xml_node* parameter_in(xml_node* option_set, std::string_view element, std::string_view name);

/// How the search for the option sets of a scope traces itself.
struct ScopeTraces {
    const char* all = "\tAdd to all '%d' Option Sets\n";
    const char* single = "\tAdd to a single Option Set\n";
};
/// Applies `change` to each option set of the scope, in document order, until it answers nonzero, which is then the
/// result; 1, after "Get Option Set failed", when there is none.
int for_each_option_set(int scope, const std::function<int(xml_node*)>& change, const ScopeTraces& traces = {});

/// Copies an attribute; false when it is missing or longer than kValueLimit, leaving `value` as it was.
bool copy_attribute(const xml_node* element, std::string_view name, std::string& value);

std::string_view true_or_false(bool flag);

}  // namespace tarv::dbadm
