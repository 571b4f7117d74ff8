// The plan node that turns the NULL columns of unreferenced rows into cleared or marked values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/exec/tree_lists.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

/// The key of the tables that one referencing operand of REFERS TO reaches: tables of one key share its number,
/// and a copy of the operand tells at run time whether the reference was empty.
class SQLVTClearUnrefKey {
public:
    SQLVTClearUnrefKey(int32_t number, SQLVTSCRowValueConstrPtr operand)
        : number(number), operand(std::move(operand)) {}

    int32_t GetNumber() const { return number; }
    const SQLVTSCRowValueConstr& GetOperand() const { return *operand; }
    /// The projection renumbers the operand's column references to its output columns.
    SQLVTSCRowValueConstr& GetOperand() { return *operand; }
    /// The evaluable expression of each element of the operand, in order.
    pSQLRSSCValueExprList CreateRS(const SQLVTCreateRSContext& context) const { return operand->CreateRSList(context); }
    /// "ClearUnrefKey(", the number, ",", "( " the elements separated by ", " " )", ")".
    void Dump() const;

private:
    int32_t number;
    SQLVTSCRowValueConstrPtr operand;
};

/// The output columns whose NULLs follow one key.
struct SQLVTClearUnrefSpec {
    std::vector<int32_t> columns;
    SQLVTClearUnrefKeyRef key;

    int32_t GetKeyNumber() const { return key->GetNumber(); }
};

/// The topmost node of a query in the mode of 4GL programs, which know no NULL: from the query's output scope it
/// learns which output columns a REFERS TO reference may leave NULL, and how each is to be filled. The statement
/// hints belong to it.
class SQLVTClearUnref : public SQLVTNode {
public:
    /// The unref codes of output columns that the innermost scope level reports.
    enum Code : int32_t { kLeftAlone = 0, kClear = 1, kUnreferenced = 2, kClearOrUnreferenced = 3 };

    explicit SQLVTClearUnref(SQLVTNodePtr child);
    ~SQLVTClearUnref() override;

    SQLVTNode* BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) override;
    /// The clear-unreferenced operator over the child's row source: an Unref operation for the code-2 columns, a
    /// Clear operation for the code-1 columns, then one ClearUnref operation per key, with the key's expressions.
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext& context) const override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return child->GetColumnDescriptor(column); }
    int32_t GetNumCols() const override { return column_count; }
    bool IsForUpdate() const override { return child->IsForUpdate(); }
    void Dump() const override;
    /// Maps the child under the clear-unreferenced flag and sorts its output columns by their unref codes.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                     const SQLWhereUsedHook* hook) override;
    void CheckTypes() override { child->CheckTypes(); }
    void CheckArrayUse() override { child->CheckArrayUse(); }
    void SetIndexHintsOnTables(SQLVTIndexHintList& hints) override { child->SetIndexHintsOnTables(hints); }

    /// Columns of code 1, ascending; null while there is none.
    const std::vector<int32_t>* GetClearColumns() const { return clear_columns.get(); }
    /// Columns of code 2, ascending; null while there is none.
    const std::vector<int32_t>* GetUnrefColumns() const { return unref_columns.get(); }
    /// One spec per key of the columns of code 3, in the order of their first column; null while there is none.
    const std::vector<SQLVTClearUnrefSpec>* GetKeyedSpecs() const { return keyed_specs.get(); }

private:
    SQLVTNodePtr child;
    std::unique_ptr<std::vector<int32_t>> clear_columns;
    std::unique_ptr<std::vector<int32_t>> unref_columns;
    std::unique_ptr<std::vector<SQLVTClearUnrefSpec>> keyed_specs;
    int32_t column_count = 0;
};

/// The fill character of unreferenced strings: the resource noref_ch, "*" when it is unset or holds NUL.
char sql_noref_character();

}  // namespace tarv
