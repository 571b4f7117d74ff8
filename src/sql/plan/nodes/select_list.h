// The select list and the SET clauses of a statement as written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/object.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

/// A name the statement wrote, with its line.
struct SQLVTNameText {
    std::string text;
    int32_t line = 0;
};

/// One item of a select list.
class SQLVTSelectItem : public SQLVTObject {
public:
    enum Kind : int32_t {
        kAllColumns = 0,    // *
        kTableColumns = 1,  // table.*
        kColumn = 2,        // one column identifier
        kExpression = 3,    // a value expression
    };

    /// "*".
    SQLVTSelectItem();
    /// "table.*": the table's name is the identifier's qualifier.
    explicit SQLVTSelectItem(SQLVTIdentifierName table);
    /// A column identifier, with its select target and alias.
    SQLVTSelectItem(SQLVTIdentifierName column, std::optional<SQLVTNameText> target, std::optional<std::string> alias);
    /// A value expression, with its select target and alias.
    SQLVTSelectItem(SQLVTSCValueExprPtr expression, std::optional<SQLVTNameText> target,
                    std::optional<std::string> alias);

    Kind GetKind() const { return kind; }
    /// The identifier of kinds kTableColumns and kColumn.
    const std::optional<SQLVTIdentifierName>& GetIdentifier() const { return identifier; }
    /// The expression of kind kExpression; null otherwise.
    SQLVTSCValueExprPtr& GetExpression() { return expression; }
    const std::optional<SQLVTNameText>& GetTarget() const { return target; }
    const std::optional<std::string>& GetAlias() const { return alias; }
    /// Take the select target's and the alias's text out of the item; none when it has none.
    std::optional<std::string> ReleaseFirstText();
    std::optional<std::string> ReleaseSecondText();

    /// "VTSelectItem(", "*" or the identifier or the expression, the alias as ",\"alias\"" or ",NULL", the target
    /// as ",:name" or ",NULL", ")".
    void Dump() const;

private:
    Kind kind;
    std::optional<SQLVTIdentifierName> identifier;
    SQLVTSCValueExprPtr expression;
    std::optional<SQLVTNameText> target;
    std::optional<std::string> alias;
};

/// The items of a select list in the order written.
class SQLVTSelectList : public SQLVTObject {
public:
    void Add(std::unique_ptr<SQLVTSelectItem> item) { items.push_back(std::move(item)); }
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    SQLVTSelectItem& operator[](int32_t index) { return *items[static_cast<size_t>(index)]; }
    std::vector<std::unique_ptr<SQLVTSelectItem>>& GetItems() { return items; }

    /// Set by the grammar when a set function occurs in the list: any of them, and AVG, MAX, MIN or SUM.
    int32_t hasSetFunction = 0;
    int32_t hasValueSetFunction = 0;

private:
    std::vector<std::unique_ptr<SQLVTSelectItem>> items;
};

/// One SET clause of an UPDATE: the column as written until name mapping gives its number, and the new value.
class SQLVTSetClause : public SQLVTObject {
public:
    SQLVTSetClause(SQLVTIdentifierName column, SQLVTSCValueExprPtr value);

    const std::optional<SQLVTIdentifierName>& GetColumn() const { return column; }
    SQLVTSCValueExprPtr& GetValue() { return value; }
    int32_t GetColumnNumber() const { return column_number; }

    /// Resolves the column to set to its number in the updated table and forgets the name: 42I03 for an unknown
    /// column, QP060 for "rcd_utc", 42I63 for a combined column of several columns. The clause keeps its name
    /// when it raises.
    void MapColumnIds(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags);

    /// "SetClause(", the column's text, or its number once mapped, ",", the value, ")".
    void Dump() const;

private:
    std::optional<SQLVTIdentifierName> column;
    SQLVTSCValueExprPtr value;
    int32_t column_number = 0;
};

/// The SET clauses in the order written.
class SQLVTSetClauseList : public SQLVTObject {
public:
    void Add(std::unique_ptr<SQLVTSetClause> clause) { clauses.push_back(std::move(clause)); }
    std::vector<std::unique_ptr<SQLVTSetClause>>& GetClauses() { return clauses; }
    /// Every clause's MapColumnIds, in order.
    void MapColumnIds(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags);

    /// "SetClauseList(", each clause on a line of its own, those after the first preceded by ",", ")".
    void Dump() const;

private:
    std::vector<std::unique_ptr<SQLVTSetClause>> clauses;
};

}  // namespace tarv
