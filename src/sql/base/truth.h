#pragma once

#include "sql/base/value_types.h"

// Three-valued logic over single truth values and over sets of them. Only the three codes are valid inputs to the
// single-value operators; any other code counts as UNKNOWN.

namespace tarv {

SQLTruthValue sql_truth_and(SQLTruthValue a, SQLTruthValue b);
SQLTruthValue sql_truth_or(SQLTruthValue a, SQLTruthValue b);
SQLTruthValue sql_truth_not(SQLTruthValue a);

/// The set of `op(x, y)` over every x of `a` and y of `b`.
SQLTruthSet sql_truth_set_and(SQLTruthSet a, SQLTruthSet b);
SQLTruthSet sql_truth_set_or(SQLTruthSet a, SQLTruthSet b);
SQLTruthSet sql_truth_set_not(SQLTruthSet a);

constexpr void sql_truth_set_add(SQLTruthSet& set, SQLTruthValue value) {
    set |= value;
}
constexpr void sql_truth_set_add(SQLTruthSet& set, SQLTruthValue a, SQLTruthValue b) {
    set |= a | b;
}
constexpr void sql_truth_set_add(SQLTruthSet& set, SQLTruthValue a, SQLTruthValue b, SQLTruthValue c) {
    set |= a | b | c;
}
constexpr bool sql_truth_set_contains(SQLTruthSet set, SQLTruthValue value) {
    return (set & value) != 0;
}
constexpr void sql_truth_set_clear(SQLTruthSet& set) {
    set = kTruthSetEmpty;
}

}  // namespace tarv
