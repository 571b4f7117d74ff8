/*
 * Pairs rows in memory with a native subquery over a table of the same name, so that one leaf
 * serves both the engine and the conversion. Both constructors hand the column descriptions to the
 * in-memory fetch and the schema to the prototype subquery.
 */
#include "sql/native/support/native_table.h"

#include "sql/native/column_refs.h"

namespace tarv::test {

PlainTableSource::PlainTableSource(std::vector<ColumnDescriptor> columns) : columns_(std::move(columns)) {
    for (const ColumnDescriptor& column : columns_) {
        // The zero sets no column flags, so no column is split or continued.
        entries_.push_back({column.name, column.name, 0, column.type, static_cast<int16_t>(column.length)});
    }
}

SQLRSNatValueExprPtr PlainTableSource::CreateTimestampConst() const {
    return std::make_shared<SQLRSNatIntConst>(0);
}

NativeTable::NativeTable(std::string name, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows)
    : SQLRSMemoryFetch(columns, std::move(rows)),
      prototype_(std::move(name), std::make_shared<PlainTableSource>(std::move(columns))) {}

namespace {

std::vector<ColumnDescriptor> columns_of(const SQLNatTableSource& schema) {
    std::vector<ColumnDescriptor> columns;
    for (int32_t i = 0; i < schema.GetNumCols(); ++i) columns.push_back(schema.GetColumnDescriptor(i));
    return columns;
}

}  // namespace

// The base is initialised before the member, so the schema is read before it is moved away.
NativeTable::NativeTable(std::string name, SQLNatTableSourcePtr schema, std::vector<SQLRow> rows)
    : SQLRSMemoryFetch(columns_of(*schema), std::move(rows)), prototype_(std::move(name), std::move(schema)) {}

// Each call returns a fresh copy, leaving the prototype unchanged for later conversions.
std::unique_ptr<SQLRSNatSubquery> NativeTable::CreateNatSubquery(SQLRSNatScopeStack*) {
    return std::make_unique<SQLRSNatSubquery>(prototype_);
}

}  // namespace tarv::test
