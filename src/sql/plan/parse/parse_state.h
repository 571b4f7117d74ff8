// The state of the running parse that the grammar's actions and the parse aid read.
#pragma once

#include <cstdint>

namespace tarv {

class SQLVTreeData;

enum SQLParseFlag : int32_t {
    /// Tables named in the select list and by REFERS TO predicates join the FROM clause.
    kParseImplicitFrom = 0x2,
    /// A query statement gets a clear-unreferenced node on top.
    kParseClearUnref = 0x4,
    /// Parse mode 'ansi'.
    kParseAnsi = 0x10,
};

/// Set by the parse entry for each statement; one statement is parsed at a time in a process.
struct SQLParseState {
    int32_t flags = 0;
    /// The statement's tree data; not owned.
    SQLVTreeData* tree_data = nullptr;
    /// 1 while the statement's outermost query expression is parsed (its UNION branches and derived tables
    /// included), one more inside each predicate subquery.
    int32_t subquery_level = 1;
};

/// The process's parse state.
SQLParseState& sql_parse_state();

}  // namespace tarv
