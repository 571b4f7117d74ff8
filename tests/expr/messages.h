#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "expr/diagnostics.h"

namespace tarv::test {

inline std::string expression_messages;

/// Starts collecting afresh: what an earlier test left uncollected is dropped.
inline void collect_expression_messages() {
    expression_messages.clear();
    yy_set_log_hook([](std::string_view message) { expression_messages.append(message); });
}

inline std::string take_expression_messages() {
    return std::exchange(expression_messages, {});
}

}  // namespace tarv::test
