#include "db/client/find_statements.h"

#include <limits>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/dictionary/keys.h"
#include "text/locale.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr double kFloatLimit = 1.0e32;
constexpr double kDoubleLimit = 9.999999999999e75;

const char* comparison_of(FindQuery query) {
    constexpr const char* kComparisons[] = {"=", "=", ">", "<=", "<", ">=", ">", "<"};
    return kComparisons[static_cast<size_t>(query)];
}

bool steps_among_duplicates(FindQuery query) {
    return query == FindQuery::kNext || query == FindQuery::kPrevious;
}

bool needs_primary_key(const qpd_index& index, FindQuery query) {
    return index.dupl && (query == FindQuery::kCurrent || steps_among_duplicates(query));
}

std::string markers(size_t first, size_t count) {
    std::vector<std::string> names;
    for (size_t number = first; number < first + count; ++number) names.push_back(formatted(":%zu", number));
    return join(names, ", ");
}

std::string condition(const qpd_table& table, const qpd_index& index, FindQuery query) {
    const char* const name = table.name.c_str();
    const char* const comparison = comparison_of(query);
    const size_t parts = qpd_copy_column_list(index.parts).size();
    const std::string key = markers(1, parts);
    const std::string on_index = formatted("%s._index%d %s { %s } ", name, index.nr, comparison, key.c_str());
    if (!needs_primary_key(index, query)) return on_index;

    const std::string primary_key = markers(parts + 1, qpd_primary_key_columns(table).size());
    if (!steps_among_duplicates(query)) {
        return on_index + formatted("AND %s._index1 %s { %s } ", name, comparison, primary_key.c_str());
    }
    return on_index + formatted("OR ( %s._index%d = { %s } AND %s._index1 %s {%s } ) ", name, index.nr, key.c_str(),
                                name, comparison, primary_key.c_str());
}

ColumnVector index_columns(const qpd_table& table, const qpd_index& index, bool with_primary_key) {
    ColumnVector columns = qpd_copy_column_list(index.parts);
    if (with_primary_key) std::ranges::copy(qpd_primary_key_columns(table), std::back_inserter(columns));
    return columns;
}

std::string ordering(const qpd_table& table, const qpd_index& index, FindQuery query) {
    const char comparison = *comparison_of(query);
    if (comparison == '=' && !index.dupl) return {};
    std::vector<std::string> items;
    for (const qpd_column* column : index_columns(table, index, index.dupl)) {
        items.push_back(formatted(" %s %s", column->name.c_str(), comparison == '<' ? "DESC" : "ASC"));
    }
    return "ORDER BY " + join(items, ", ");
}

std::pair<int32_t, int32_t> integer_limits(ColumnType type) {
    switch (type) {
        // One-byte columns hold 0 to 255 here: a highest value of 127 would hide the rows above it from db_last.
        case QDM_CHAR:
        case QDM_ENUM: return {0, std::numeric_limits<uint8_t>::max()};
        case QDM_SHORT: return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
        case QDM_DATE: return {kNoDay, kLastDay};
        case QDM_TIME: return {0, std::numeric_limits<int32_t>::max()};
        default: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

DbStatus c_ssts_limit_column(const qpd_column& column, Row value, bool lowest) {
    if (is_integer_type(column.type)) {
        const auto [low, high] = integer_limits(column.type);
        put_integer(column.type, value, lowest ? low : high);
    } else if (is_real_type(column.type)) {
        const double high = column.type == QDM_FLOAT ? kFloatLimit : kDoubleLimit;
        put_real(column.type, value, lowest ? -high : high);
    } else if (column.type == QDM_STRING) {
        TssStringSetUltim(value, lowest ? LimitKind::kSingleByteDatabaseMin : LimitKind::kSingleByteDatabaseMax);
    } else if (column.type == QDM_MBSTRING) {
        TssStringSetUltim(value, lowest ? LimitKind::kDatabaseMin : LimitKind::kDatabaseMax);
    } else {
        return c_failure(E_QDM_ILLEGAL_STATE, "Illegal type", "Illegal column type %d specified for %s", column.type,
                         column.name.c_str());
    }
    return {};
}

}  // namespace

std::string c_ssts_statement_text(const qpd_table& table, const qpd_index& index, FindQuery query, int32_t set_rows) {
    return formatted("SELECT %s.* FROM %s WHERE %s%s AS SET WITH %d ROWS", table.name.c_str(), table.name.c_str(),
                     condition(table, index, query).c_str(), ordering(table, index, query).c_str(), set_rows);
}

ColumnVector c_ssts_parameters(const qpd_table& table, const qpd_index& index, FindQuery query) {
    return index_columns(table, index, needs_primary_key(index, query));
}

DbStatus c_ssts_limit_key(const qpd_index& index, Row row, KeyLimit limit) {
    for (const qpd_column* column : qpd_copy_column_list(index.parts)) {
        const DbStatus limited = c_ssts_limit_column(*column, column->place(row), limit == KeyLimit::kLowest);
        if (!limited) return limited;
    }
    return {};
}

}  // namespace tarv
