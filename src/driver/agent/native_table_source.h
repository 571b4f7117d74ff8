// A table of the driver as native SQL generation reads it: the server-side schema's columns with the dictionary
// entries behind them, in the form of the native model.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "driver/agent/schema.h"
#include "sql/native/dictionary.h"

namespace tarv::driver {

/// Keeps the schema, and with it the dictionary, for as long as a native statement reads the table.
class SQLNatSchemaSource final : public SQLNatTableSource {
public:
    explicit SQLNatSchemaSource(SQLSchemaPtr schema);
    ~SQLNatSchemaSource() override;

    SQLNatSchemaSource(const SQLNatSchemaSource&) = delete;
    SQLNatSchemaSource& operator=(const SQLNatSchemaSource&) = delete;

    int32_t GetNumCols() const override { return schema_->GetNumCols(); }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const override;
    /// The first of the column's chain of entries, which stand one after the other.
    const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const override;
    /// The shadow table that holds the further languages, joined on the uuid and the language code; null when the
    /// table has no multi-language columns.
    const SQLNatTextTable* GetTextTable() const override { return textTable_ ? &*textTable_ : nullptr; }
    bool HasOwnTimeStamp() const override { return schema_->HasOwnTimeStamp(); }
    /// TIMESTAMP('1970-01-01 00:00:00'), the time that a table without a stamp of its own reads.
    std::shared_ptr<SQLRSNatValueExpr> CreateTimestampConst() const override;
    /// The server property `cast_fixed_char_columns`.
    bool CastFixedCharColumns() const override;
    int32_t TextStoreMode() const override;

    const SQLSchema& GetSchema() const { return *schema_; }
    /// The dictionary column that `entry`, one of this table's entries, stands for; null for another's.
    const dbs_column* GetDictionaryColumn(const SQLNatDBSColumn* entry) const;

private:
    SQLSchemaPtr schema_;
    std::vector<SQLNatDBSColumn> entries_;  // every database column of the dictionary, in its order
    std::vector<size_t> first_;             // each schema column's first entry
    SQLNatDBSColumn pseudo_;                // the pseudo "rcd_utc"
    const dbs_column* pseudoColumn_ = nullptr;
    std::optional<SQLNatTextTable> textTable_;
};

/// The dictionary column behind an entry of a table that some native statement of this process reads: the entries
/// of a split or compressed column lead back to their element types and sizes. Null when no such table holds it.
const dbs_column* sql_nat_dictionary_column(const SQLNatDBSColumn* entry);

}  // namespace tarv::driver
