// The values that a QDB fetch's query description takes from the SQL engine before every execution.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/agent/value_bind.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/tree_lists.h"

namespace tarv::driver {

struct qps_table;

/// A column of an enclosing row source, `nesting` levels out (negative), bound into a variable of the query.
struct SQLOuterCRef2QPSBind {
    int32_t nesting = -1;
    int32_t column = 0;
    qps_bind_var* variable = nullptr;
    SQLValueStore* value = nullptr;  // resolved at Prepare
};

/// The start and length of a substring that the query computes, which the engine works out as plain integers.
struct SQLSubstrParams2QPSBinds {
    SQLRSSCValueExprRefPtr string, start, length;  // the length may be empty
    SQLValueStore* stringValue = nullptr;
    SQLValueStore* startValue = nullptr;
    SQLValueStore* lengthValue = nullptr;
    qps_bind_var* startVariable = nullptr;
    qps_bind_var* lengthVariable = nullptr;
};

/// Connects the engine's values with the query description's bind variables: statement parameters (value binds),
/// columns of enclosing row sources, and substring bounds; beside them the tables of the query. The conversions that
/// push work into the fetch fill it, marking the lists before an attempt and restoring them when it fails; the fetch
/// resolves it at Prepare and binds it before every execution.
class SQLRSFetchParameters {
public:
    void AddParamBind(SQLParameter& parameter, qps_bind_var& variable, bool fixed = false);
    void AddOuterRefBind(int32_t nesting, int32_t column, qps_bind_var& variable);
    void AddSubstrBind(SQLRSSCValueExprRefPtr string, SQLRSSCValueExprRefPtr start, SQLRSSCValueExprRefPtr length,
                       qps_bind_var& startVariable, qps_bind_var* lengthVariable);
    void AddTable(qps_table& table);
    /// Moves the tables of `other` behind this set's.
    void TakeTables(SQLRSFetchParameters& other);
    /// Moves the value binds of `other` behind this set's, with its outer references and substring bounds.
    void TakeBinds(SQLRSFetchParameters& other);

    /// Remembers the lengths of the lists; `Restore` drops what was added since.
    void Mark();
    void Restore();

    /// Outer references take the value stores of the enclosing scopes of `context`, tables their numbers and
    /// aliases "a0" to "a9", "b0", ..., substring operands their value stores.
    void ResolveValueStores(SQLPrepareContext& context);
    void AttachSubstrOperands(int32_t session);
    void DetachSubstrOperands();
    void ResetSubstrOperands();
    /// Fits every value bind to its parameter's value again.
    void PrepareParamBinds();
    /// Whether an outer reference reaches `levels` out: its nesting plus `levels` is 0 or less.
    bool HasOuterReferences(int32_t levels) const;
    /// No value bind and no outer reference that reaches `levels` out.
    bool IsIndependent(int32_t levels) const;
    /// After ResolveValueStores: appends the stores that Bind reads, of the value binds' parameters and of the outer
    /// references; false while a substring's bounds, which it computes, are bound too.
    bool GetBoundStores(std::vector<const SQLValueStore*>& stores) const;
    /// The value binds, then the outer references, then the substring bounds. Throws what a value bind throws.
    void Bind();
    /// `sql_log_tree_info`: the parameters, outer references and tables, through the SQL trace logger while it is on.
    void Print() const;

    bool HasValueBinds() const { return !paramBinds.empty(); }
    const std::vector<std::unique_ptr<SQLRSValueBind>>& GetValueBinds() const { return paramBinds; }
    const std::vector<qps_table*>& GetTables() const { return tables; }

private:
    std::vector<std::unique_ptr<SQLRSValueBind>> paramBinds;
    std::vector<SQLOuterCRef2QPSBind> outerRefBinds;
    std::vector<qps_table*> tables;
    std::vector<SQLSubstrParams2QPSBinds> substrBinds;
    std::array<size_t, 4> marks{};
    bool marked = false;
};

}  // namespace tarv::driver
