// A row of values where a predicate or a plan node works on a whole row: a parenthesised list, a single value
// written without parentheses, or the columns of a combined column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sql/exec/tree_lists.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/expressions/value_expr_list.h"
#include "sql/plan/object.h"

namespace tarv {

class SQLVTSCRowValueConstr;
using SQLVTSCRowValueConstrPtr = std::unique_ptr<SQLVTSCRowValueConstr>;

/// The elements in written order, owned, with a cursor for the walks of predicates, plan nodes and the parser.
class SQLVTSCRowValueConstr : public SQLVTObject {
public:
    enum Kind : int32_t { kGeneric = 0, kImplicit = 1, kPseudoColumn = 2 };

    virtual Kind GetKind() const = 0;
    /// A whole copy of the same form.
    virtual SQLVTSCRowValueConstrPtr Clone() const = 0;
    /// Appends the expression, which the row now owns.
    virtual void AddElement(SQLVTSCValueExprPtr expression);
    /// Resolves every element in place, each where a single value is allowed, and answers what the caller stores
    /// in place of `self`, which must be this row. A combined column inside a parenthesised list raises 42I11.
    virtual SQLVTSCRowValueConstrPtr ResolveNames(SQLVTSCRowValueConstrPtr self, SQLVTScopeStack& scopes,
                                                  SQLVTreeData& data, uint32_t flags, const SQLWhereUsedHook* hook);

    int32_t Count() const { return elements.Count(); }
    /// The cursor on the first element; false when there is none.
    bool FirstElement() { return elements.First(); }
    /// The cursor on the next element; true while one is current.
    bool NextElement() { return elements.Next(); }
    /// The element at the cursor, which stays owned by the row.
    SQLVTSCValueExpr* CurrentElement() { return elements.HasCurrent() ? elements.Current().get() : nullptr; }
    /// Puts `expression` at the cursor; the element there before is handed back.
    SQLVTSCValueExprPtr SetCurrentElement(SQLVTSCValueExprPtr expression);
    /// Takes the element at the cursor out and hands it over; the next NextElement lands on the one after it.
    SQLVTSCValueExprPtr RemoveCurrentElement() { return elements.RemoveCurrent(); }
    /// Deletes the elements from position `n` (0 for the first) to the end; nothing when `n` is not below Count.
    void Truncate(int32_t n);
    /// MapColumnIds of every element in order.
    void MapElementColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges);
    /// The evaluable counterpart of every element, in order.
    pSQLRSSCValueExprList CreateRSList(const SQLVTCreateRSContext& context) const;

    SQLVTSCValueExprList& GetElements() { return elements; }
    const SQLVTSCValueExprList& GetElements() const { return elements; }

protected:
    SQLVTSCRowValueConstr() = default;
    explicit SQLVTSCRowValueConstr(SQLVTSCValueExprList elements) : elements(std::move(elements)) {}

    /// Copies of the elements appended to `copy`.
    void CloneElementsInto(SQLVTSCRowValueConstr& copy) const;

    SQLVTSCValueExprList elements;
};

/// "( ", the elements' dumps separated by ", ", " )"; the elements are asked even while the trace is off.
void sql_dump_value_list(const SQLVTSCRowValueConstr& row);

/// A parenthesised list of values, filled by AddElement in written order.
class SQLVTSCGenericRowValueConstr : public SQLVTSCRowValueConstr {
public:
    SQLVTSCGenericRowValueConstr() = default;

    Kind GetKind() const override { return kGeneric; }
    SQLVTSCRowValueConstrPtr Clone() const override;
};

/// A single value written without parentheses. Where it resolves to a combined column, the row becomes the row of
/// the combined column's columns.
class SQLVTSCImplicitRowValueConstr : public SQLVTSCRowValueConstr {
public:
    explicit SQLVTSCImplicitRowValueConstr(SQLVTSCValueExprPtr value);

    Kind GetKind() const override { return kImplicit; }
    /// A copy of the first element only.
    SQLVTSCRowValueConstrPtr Clone() const override;
    /// Answers a new pseudo-column row of the combined column's columns when the value resolves to one.
    SQLVTSCRowValueConstrPtr ResolveNames(SQLVTSCRowValueConstrPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                          uint32_t flags, const SQLWhereUsedHook* hook) override;
};

/// The columns of a combined column, under its name.
class SQLVTSCPseudoColRowValueConstr : public SQLVTSCRowValueConstr {
public:
    explicit SQLVTSCPseudoColRowValueConstr(std::string name) : name(std::move(name)) {}
    SQLVTSCPseudoColRowValueConstr(std::string name, SQLVTSCValueExprList elements)
        : SQLVTSCRowValueConstr(std::move(elements)), name(std::move(name)) {}

    const std::string& GetName() const { return name; }

    Kind GetKind() const override { return kPseudoColumn; }
    SQLVTSCRowValueConstrPtr Clone() const override;

private:
    std::string name;
};

/// Replaces `row` by what its ResolveNames answers.
void sql_resolve_names(SQLVTSCRowValueConstrPtr& row, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                       const SQLWhereUsedHook* hook);
/// The copy of a row that may be absent.
inline SQLVTSCRowValueConstrPtr sql_clone(const SQLVTSCRowValueConstrPtr& row) {
    return row ? row->Clone() : nullptr;
}

}  // namespace tarv
