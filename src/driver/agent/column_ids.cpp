#include "driver/agent/column_ids.h"

#include "driver/framework/dictionary/columns.h"
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"

namespace tarv::driver {

SQLQdbColumnIdTable::Level SQLQdbColumnIdTable::Pop() {
    if (levels.empty()) sql_internal_error(__FILE__, __LINE__, "Column id table is empty");
    Level top = std::move(levels.back());
    levels.pop_back();
    return top;
}

void SQLQdbColumnIdTable::Replace(Level level) {
    if (levels.empty()) sql_internal_error(__FILE__, __LINE__, "Column id table is empty");
    levels.back() = std::move(level);
}

std::span<const SQLQdbColumnId> SQLQdbColumnIdTable::Current(int32_t relative) const {
    const int32_t level = Top() + relative;
    if (relative > 0 || level < 0) sql_internal_error(__FILE__, __LINE__, "Column id level %d not found", relative);
    return levels[static_cast<size_t>(level)];
}

const SQLQdbColumnId& SQLQdbColumnIdTable::Entry(int32_t relative, int32_t index) const {
    const std::span<const SQLQdbColumnId> level = Current(relative);
    if (index < 0 || static_cast<size_t>(index) >= level.size())
        sql_internal_error(__FILE__, __LINE__, "Column id %d not found", index);
    return level[static_cast<size_t>(index)];
}

int32_t sql_data_language_count() {
    return std::max(al_lang_count(), 1);
}

uint64_t sql_all_data_languages() {
    const int32_t count = sql_data_language_count();
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

namespace {

/// The source that the internal errors of the column ids' description name.
constexpr const char* kDescriptionSource = "\\db\\lib\\sql\\rowsource\\rsqdbfetch\\sqlqdbcolumnid";

bool is_readable(ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat:
        case ValueType::kDouble:
        case ValueType::kString:
        case ValueType::kDate:
        case ValueType::kRaw:
        case ValueType::kTstring:
        case ValueType::kTime:
        case ValueType::kBlob: return true;
        default: return false;
    }
}

ValueType checked(ValueType type) {
    if (!is_readable(type))
        sql_internal_error(kDescriptionSource, __LINE__, "Unexpected type %d", static_cast<int>(type));
    return type;
}

int32_t part_count(const dbs_column& column) {
    return static_cast<int32_t>(dbs_col_parts(column).size());
}

SQLQdbColumnShape describe_aggregate(const SQLQdbColumnId& id) {
    const dbs_column& column = *id.column;
    const ValueType type = checked(dbs_col_value_type(column));
    switch (id.flags & kColumnIdAggregateKinds) {
        case kColumnIdMin:
        case kColumnIdMax: return {1, dbs_col_value_size(column), type, 1};
        case kColumnIdSum:
            return is_floating(type) ? SQLQdbColumnShape{1, 8, ValueType::kDouble, 1}
                                     : SQLQdbColumnShape{1, 4, ValueType::kLong, 1};
        case kColumnIdAvg: return {1, 8, ValueType::kDouble, 1};
        case kColumnIdCount: return {1, 4, ValueType::kLong, 1};
        default: sql_internal_error(kDescriptionSource, __LINE__, "Unexpected _flags %d", static_cast<int>(id.flags));
    }
}

SQLQdbColumnShape describe_column(const SQLQdbColumnId& id) {
    const dbs_column& column = *id.column;
    const ValueType type = checked(dbs_col_value_type(column));
    switch (id.flags & kColumnIdPartKinds) {
        case kColumnIdLanguage: return {1, dbs_col_size(column), type, part_count(column)};
        case kColumnIdElement: return {1, dbs_col_element_size(column), type, 1};
        default: break;
    }
    if (column.has(kColMlf)) {
        // Each language: its code, then its text; the code is the translation indicator's.
        const int32_t languages = std::max<int32_t>(column.depth, 1);
        return {languages, kLanguageHeaderLength + dbs_col_size(column), type, languages * (part_count(column) + 1)};
    }
    const int32_t depth = dbs_col_depth(column);
    if (depth > 1) return {depth, dbs_col_element_size(column), type, column.has(kColCompressed) ? 1 : depth};
    return {1, dbs_col_size(column), type, part_count(column)};
}

}  // namespace

SQLQdbColumnShape sql_qdb_describe(const SQLQdbColumnId& id) {
    if (id.flags & kColumnIdTimeStamp) return {1, 4, ValueType::kTime, 1};
    if (id.flags & kColumnIdConstant || id.flags == kColumnIdCountStar) return {1, 4, ValueType::kLong, 1};
    if (id.flags & kColumnIdAggregate) return describe_aggregate(id);
    return describe_column(id);
}

}  // namespace tarv::driver
