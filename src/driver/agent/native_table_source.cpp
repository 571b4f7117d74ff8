#include "driver/agent/native_table_source.h"

#include "sql/native/value_expr.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

/// The native model's bits are those of the dictionary, without its mark of binary text columns.
constexpr uint16_t kDictionaryOnlyBits = kColBinary;

SQLNatDBSColumn entry_of(const dbs_column& column) {
    return {.name = column.name.str(),
            .db_name = column.db_name.str(),
            .flags = static_cast<uint16_t>(column.flags & ~kDictionaryOnlyBits),
            .type = static_cast<int32_t>(column.type),
            .length = static_cast<int16_t>(column.size)};
}

}  // namespace

SQLNatSchemaSource::SQLNatSchemaSource(SQLSchemaPtr schema) : schema_(std::move(schema)) {
    const dbs_dd& dd = schema_->GetDBSDD();
    entries_.reserve(dd.columns.size());
    for (const dbs_column& column : dd.columns) entries_.push_back(entry_of(column));
    for (int32_t i = 0; i < schema_->GetNumCols(); ++i) {
        const dbs_column* base = schema_->GetDBSBaseColumn(i);
        const bool in_dictionary =
            !dd.columns.empty() && base >= dd.columns.data() && base < dd.columns.data() + dd.columns.size();
        first_.push_back(in_dictionary ? static_cast<size_t>(base - dd.columns.data()) : entries_.size());
        if (!in_dictionary) pseudo_ = entry_of(*base);
    }
}

const ColumnDescriptor& SQLNatSchemaSource::GetColumnDescriptor(int32_t column) const {
    return schema_->GetColumnDescriptor(column);
}

const SQLNatDBSColumn* SQLNatSchemaSource::GetDBSBaseColumn(int32_t column) const {
    const size_t first = first_.at(static_cast<size_t>(column));
    return first < entries_.size() ? &entries_[first] : &pseudo_;
}

std::shared_ptr<SQLRSNatValueExpr> SQLNatSchemaSource::CreateTimestampConst() const {
    return std::make_shared<SQLRSNatPTFFFunc>("TIMESTAMP('1970-01-01 00:00:00')", SQLRSNatValueExprList{});
}

int32_t SQLNatSchemaSource::TextStoreMode() const {
    return static_cast<int32_t>(TSSmbstore_mode_cached());
}

bool sql_nat_reads_plain_columns(const SQLSchema& schema) {
    for (int32_t i = 0; i < schema.GetNumCols(); ++i) {
        const dbs_column& base = *schema.GetDBSBaseColumn(i);
        if (base.has(kColSplit | kColCompressed | kColMlf)) return false;
    }
    return true;
}

}  // namespace tarv::driver
