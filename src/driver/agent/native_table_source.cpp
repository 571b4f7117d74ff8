#include "driver/agent/native_table_source.h"

#include <algorithm>
#include <mutex>

#include "driver/common/server_property.h"
#include "sql/native/value_expr.h"
#include "text/store_mode.h"
#include "util/strings.h"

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

/// Every table source alive, so that an entry leads back to its dictionary column. In-process drivers may read from
/// several threads, so the list has a lock.
struct Sources {
    std::mutex lock;
    std::vector<const SQLNatSchemaSource*> list;
};

Sources& sources() {
    static Sources all;
    return all;
}

}  // namespace

SQLNatSchemaSource::SQLNatSchemaSource(SQLSchemaPtr schema) : schema_(std::move(schema)) {
    const dbs_dd& dd = schema_->GetDBSDD();
    entries_.reserve(dd.columns.size());
    for (const dbs_column& column : dd.columns) entries_.push_back(entry_of(column));
    // A multi-language column's first entry leads to its translation indicator.
    const auto index_of = [&](const dbs_column* column) {
        return column >= dd.columns.data() && column < dd.columns.data() + dd.columns.size()
                   ? static_cast<size_t>(column - dd.columns.data())
                   : entries_.size();
    };
    for (size_t i = 0; i < dd.columns.size(); ++i) {
        const size_t trin = index_of(dd.columns[i].mlf_trin);
        if (dd.columns[i].has(kColMlf) && trin < entries_.size()) entries_[i].trin = &entries_[trin];
    }
    if (dd.shadow != nullptr && dd.uuid != nullptr && dd.shadow->uuid != nullptr && dd.shadow->lang != nullptr) {
        textTable_ = SQLNatTextTable{.name = dd.shadow->phys_name,
                                     .key_column = dd.shadow->uuid->db_name.str(),
                                     .language_column = dd.shadow->lang->db_name.str()};
    }
    for (int32_t i = 0; i < schema_->GetNumCols(); ++i) {
        const dbs_column* base = schema_->GetDBSBaseColumn(i);
        const bool in_dictionary =
            !dd.columns.empty() && base >= dd.columns.data() && base < dd.columns.data() + dd.columns.size();
        first_.push_back(in_dictionary ? static_cast<size_t>(base - dd.columns.data()) : entries_.size());
        if (!in_dictionary) {
            pseudo_ = entry_of(*base);
            pseudoColumn_ = base;
        }
    }
    const std::scoped_lock hold(sources().lock);
    sources().list.push_back(this);
}

SQLNatSchemaSource::~SQLNatSchemaSource() {
    const std::scoped_lock hold(sources().lock);
    std::erase(sources().list, this);
}

const dbs_column* SQLNatSchemaSource::GetDictionaryColumn(const SQLNatDBSColumn* entry) const {
    if (entry == &pseudo_) return pseudoColumn_;
    if (entries_.empty() || entry < entries_.data() || entry >= entries_.data() + entries_.size()) return nullptr;
    return &schema_->GetDBSDD().columns[static_cast<size_t>(entry - entries_.data())];
}

bool SQLNatSchemaSource::CastFixedCharColumns() const {
    return dbs_properties().cast_fixed_char_columns != 0;
}

const dbs_column* sql_nat_dictionary_column(const SQLNatDBSColumn* entry) {
    const std::scoped_lock hold(sources().lock);
    for (const SQLNatSchemaSource* source : sources().list) {
        if (const dbs_column* column = source->GetDictionaryColumn(entry)) return column;
    }
    return nullptr;
}

const ColumnDescriptor& SQLNatSchemaSource::GetColumnDescriptor(int32_t column) const {
    return schema_->GetColumnDescriptor(column);
}

const SQLNatDBSColumn* SQLNatSchemaSource::GetDBSBaseColumn(int32_t column) const {
    const size_t first = first_.at(static_cast<size_t>(column));
    return first < entries_.size() ? &entries_[first] : &pseudo_;
}

// The timestamp of a table without its own is the zero timestamp, in the database's form as the generator writes it.
std::shared_ptr<SQLRSNatValueExpr> SQLNatSchemaSource::CreateTimestampConst() const {
    return std::make_shared<SQLRSNatPTFFFunc>(
        replace_all(dbs_properties().timestamp_format, "%s", "1970-01-01 00:00:00"), SQLRSNatValueExprList{});
}

int32_t SQLNatSchemaSource::TextStoreMode() const {
    return static_cast<int32_t>(TSSmbstore_mode_cached());
}

}  // namespace tarv::driver
