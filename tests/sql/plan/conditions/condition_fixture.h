// Builders for the tests of the plan predicates: names, constants and rows as the parser delivers them, and a scope
// stack over tables in memory.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../expressions/plan_fixture.h"
#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"

namespace tarv::test {

inline SQLVTSCValueExprPtr name(const std::string& text, int32_t line = 0) {
    auto made = std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
    made->lineNumber = line;
    return made;
}

inline SQLVTSCValueExprPtr integer(int32_t value, int32_t line = 0) {
    auto made = std::make_unique<SQLVTSCIntegerConst>(value);
    made->lineNumber = line;
    return made;
}

inline SQLVTSCValueExprPtr real(double value) {
    return std::make_unique<SQLVTSCRealConst>(value);
}

inline SQLVTSCValueExprPtr text(const std::string& value) {
    return std::make_unique<SQLVTSCStringConst>(value.data(), static_cast<int64_t>(value.size()));
}

template <typename... Values>
SQLVTSCRowValueConstrPtr row_of(Values... values) {
    auto made = std::make_unique<SQLVTSCGenericRowValueConstr>();
    (made->AddElement(std::move(values)), ...);
    return made;
}

inline SQLVTSCRowValueConstrPtr single(SQLVTSCValueExprPtr value) {
    return std::make_unique<SQLVTSCImplicitRowValueConstr>(std::move(value));
}

template <typename... Values>
SQLVTSCValueExprList list_of(Values... values) {
    SQLVTSCValueExprList made;
    (made.Append(std::move(values)), ...);
    return made;
}

/// The table t: a INTEGER, s STRING, r REAL, d DATE, v an INTEGER array of 3, the company-number column and the
/// combined columns "one" (a) and "both" (a, s).
inline ScopeTable table_t() {
    return {"tccom001",
            "t",
            {column("a", QUARL_INTEGER), column("s", QUARL_STRING), column("r", QUARL_REAL), column("d", QUARL_DATE),
             column("v", QUARL_INTEGER, 3), column("_compnr", QUARL_INTEGER)},
            5,
            {{"one", {0}}, {"both", {0, 1}}}};
}

/// A scope stack with t at its innermost level, and an outer level of table o (x INTEGER and its company-number
/// column) when asked.
struct Scopes {
    explicit Scopes(bool outer = false) {
        if (outer)
            stack.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
                {"tccom002", "o", {column("x", QUARL_INTEGER), column("_compnr", QUARL_INTEGER)}, 1, {}}}));
        stack.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{table_t()}));
    }

    /// Resolves `condition` in place with `flags`.
    void Resolve(SQLVTSCSearchCondPtr& condition, uint32_t flags = 0) {
        sql_resolve_names(condition, stack, data, flags, restrictions, nullptr);
    }

    SQLVTScopeStack stack;
    SQLVTreeData data;
    CompnrRestrictionMap restrictions;
};

}  // namespace tarv::test
