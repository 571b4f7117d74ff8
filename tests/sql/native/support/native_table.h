// A native fetch stand-in for the conversions: a leaf over rows in memory, which the engine runs, that answers the
// native subquery over a database table of the same name and columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/native/conversion.h"
#include "sql/native/dictionary.h"
#include "sql/native/subquery.h"
#include "sql/support/memory_fetch.h"

namespace tarv::test {

/// Plain columns, each one DBMS column of the column's name.
class PlainTableSource : public SQLNatTableSource {
public:
    explicit PlainTableSource(std::vector<ColumnDescriptor> columns);

    int32_t GetNumCols() const override { return static_cast<int32_t>(columns_.size()); }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const override { return columns_.at(column); }
    const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const override { return &entries_.at(column); }
    const SQLNatTextTable* GetTextTable() const override { return nullptr; }
    bool HasOwnTimeStamp() const override { return true; }
    SQLRSNatValueExprPtr CreateTimestampConst() const override;
    bool CastFixedCharColumns() const override { return false; }
    int32_t TextStoreMode() const override { return 1; }

private:
    std::vector<ColumnDescriptor> columns_;
    std::vector<SQLNatDBSColumn> entries_;
};

class NativeTable : public SQLRSMemoryFetch, public SQLNatSubqueryLeaf {
public:
    NativeTable(std::string name, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows);
    /// A table that the schema describes.
    NativeTable(std::string name, SQLNatTableSourcePtr schema, std::vector<SQLRow> rows);

    int32_t GetRSType() override { return kRSNatFetch; }
    std::unique_ptr<SQLRSNatSubquery> CreateNatSubquery(SQLRSNatScopeStack* scopes) override;

private:
    SQLRSNatSubquery prototype_;
};

}  // namespace tarv::test
