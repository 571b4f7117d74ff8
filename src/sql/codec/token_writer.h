// The token-string form of row-source trees, search conditions and value expressions, which the SQL agent of a
// driver reads back into the same tree. The item sequence of every node kind is a wire format.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sql/wire/token_string.h"

namespace tarv {

class SQLRowSource;
class SQLRSSCSearchCond;
class SQLRSSCValueExpr;
class SQLParameter;
class SQLHints;
struct SQLIndexHint;
struct ColumnDescriptor;

/// A column of a query block outside the written tree, sent as a parameter: the absolute level of its block
/// (negative), its column number in that block's row source, and the parameter that stands for it.
struct SQLOuterCRef2Param {
    int32_t level = 0;
    int32_t column = 0;
    std::unique_ptr<SQLParameter> parameter;
};

/// The parameters that stand for outer column references of one written tree, in the order they were first
/// met. The holder (a network fetch, delete or update) owns the list and its parameters, binds the outer columns'
/// values to them and sends them with every execution.
class SQLOuterCRef2ParamList {
public:
    /// The parameter of (level, column); a new one, of the descriptor's type, length and depth, the first time.
    SQLParameter& Find(int32_t level, int32_t column, const ColumnDescriptor& descriptor);
    const std::vector<SQLOuterCRef2Param>& GetEntries() const { return entries; }
    bool IsEmpty() const { return entries.empty(); }
    /// Moves the entries of `other`, whose tree is merged into this one's, after this list's own: they keep their
    /// parameters, which the merged string names.
    void TakeOver(SQLOuterCRef2ParamList& other);

private:
    std::vector<SQLOuterCRef2Param> entries;
};

/// A row source that keeps its own ready-made token string (the network fetch): it is written unchanged.
class SQLTokenStringLeaf {
public:
    virtual const SQLTokenString& GetTokenString() const = 0;

protected:
    ~SQLTokenStringLeaf() = default;
};

/// Writes trees depth first, operands and children in wire order, at `level`: 0 for the tree the caller writes,
/// one more inside every subquery. A column reference whose block lies inside the written tree is written as a
/// column reference; one whose block lies outside becomes a reference to its parameter in `outer`.
///
/// A text, raw constant, function name or hint text over 65,535 bytes raises "22001" and leaves a partial tree that
/// the caller discards. A node that the optimiser cannot have handed over (a nullify, cloner, company-number table
/// or clear-unreferenced node, an operator, type, field or join type outside its table) stops the engine through
/// sql_internal_error.
void sql_write_row_source(SQLTokenString& tokens, SQLRowSource& source, int32_t level, SQLOuterCRef2ParamList& outer);
/// A null condition is written as SQLNWTNull.
void sql_write_search_cond(SQLTokenString& tokens, const SQLRSSCSearchCond* condition, int32_t level,
                           SQLOuterCRef2ParamList& outer);
/// A null expression is written as SQLNWTNull.
void sql_write_value_expr(SQLTokenString& tokens, const SQLRSSCValueExpr* expression, int32_t level,
                          SQLOuterCRef2ParamList& outer);

/// The leaf that a fetch keeps for its table: SQLNWTRSTable, the name, the company number and the index hint (or
/// SQLNWTNoIndexHints without one, or with one of no index).
void sql_write_table_leaf(SQLTokenString& tokens, std::string_view table, int32_t compnr, const SQLIndexHint* hint);
/// The hint items of `hints` that have a form, in wire order, and SQLNWTTerminator; without the SQLNWTRSHints
/// token, which the caller writes or prepends.
void sql_write_hint_items(SQLTokenString& tokens, const SQLHints& hints);

}  // namespace tarv
