// The unit that the native query builders grow and the driver's native fetch owns and prints: a complete native query,
// or while there is none the select items and FROM list of a simple one; the descriptions of its result columns; and
// an optional ORDER BY.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/exec/tree_lists.h"
#include "sql/native/dictionary.h"
#include "sql/native/queries.h"

namespace tarv {

class SQLRSNatSubquery {
public:
    /// Reads every column of one table: `name` is its DBMS name, and the schema lists its columns with their
    /// dictionary entries. Only a driver has a dictionary to build from.
    SQLRSNatSubquery(std::string name, SQLNatTableSourcePtr schema);
    /// A copy of an object that has no query yet: the same tables and items, copies of the descriptors, no ORDER BY.
    SQLRSNatSubquery(const SQLRSNatSubquery& other);
    SQLRSNatSubquery& operator=(const SQLRSNatSubquery&) = delete;

    const SQLRSNatQueryPtr& GetQuery() const { return query_; }
    /// Makes the object a complete query; its FROM list goes.
    void SetQuery(SQLRSNatQueryPtr query);
    const std::optional<SQLSortSpecList>& GetOrderBy() const { return orderBy_; }
    void SetOrderBy(std::optional<SQLSortSpecList> order_by) { orderBy_ = std::move(order_by); }
    SQLRSNatSelectList& GetSelectList() { return selectList_; }
    const SQLRSNatSelectList& GetSelectList() const { return selectList_; }
    std::vector<ColumnDescriptor>& GetColumnDescriptors() { return descriptors_; }
    const std::vector<ColumnDescriptor>& GetColumnDescriptors() const { return descriptors_; }
    /// Empty once there is a query.
    SQLRSNatTableList& GetFromList() { return from_; }
    const SQLRSNatTableList& GetFromList() const { return from_; }

    /// Narrows the first table of the FROM list to the languages that the simplified tree reads; for an object that
    /// reads one base table.
    void SimplifyTree(const SQLNatLanguageUsage& usage);
    /// The statement's text; its parameter markers are entered in the context in the order of binding.
    void Print(Printer& printer, SQLRSNatPrintContext& context) const;
    /// The text of the statement, and its parameters in `context`.
    std::string ToString(SQLRSNatPrintContext& context) const;

private:
    SQLRSNatValueExprPtr MakeColumnExpression(const SQLRSNatTableName& table, const SQLNatTableSource& schema,
                                              const SQLNatDBSColumn& entry, ColumnDescriptor descriptor) const;

    SQLRSNatQueryPtr query_;
    std::optional<SQLSortSpecList> orderBy_;
    SQLRSNatSelectList selectList_;
    std::vector<ColumnDescriptor> descriptors_;
    SQLRSNatTableList from_;
};

}  // namespace tarv
