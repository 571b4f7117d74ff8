#include "driver/db2/ddl_text.h"

#include <algorithm>

#include "driver/common/parameter_files.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/values.h"
#include "text/cirvant.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using Text = std::optional<std::string>;

Text out_of_range() {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    return std::nullopt;
}

/// Empty for a type that DB2 has no column for.
std::string column_type_text(const dbs_column& column) {
    switch (column.type) {
        case ValueType::kChar:
        case ValueType::kShort: return "SMALLINT";
        case ValueType::kLong: return "INTEGER";
        case ValueType::kFloat: return "FLOAT";
        case ValueType::kDouble: return "DOUBLE";
        case ValueType::kString:
        case ValueType::kTstring:
            return TSSis_utft() ? formatted("VARGRAPHIC(%d)", column.db_size / 2)
                                : formatted("CHAR(%d)", column.db_size);
        case ValueType::kDate: return "DATE";
        case ValueType::kRaw: return formatted("CHAR(%d) FOR BIT DATA", column.db_size);
        case ValueType::kTime: return "TIMESTAMP";
        case ValueType::kBlob: return "BLOB(1G)";
        default: return "";
    }
}

/// The word after `key`, which may also be written in lower case, as " clause word".
std::string storage_clause(std::string_view parameters, std::string_view key, std::string_view clause) {
    const size_t found = std::min(parameters.find(key), parameters.find(to_lower(key)));
    if (found == std::string_view::npos) return "";
    std::string_view rest = trim_left(parameters.substr(found + key.size()));
    return std::string(clause).append(take_field(rest, ' '));
}

Text db2_index_name(const dbs_dd& dd, const dbs_index& index) {
    constexpr size_t kShortLimit = 17, kLongLimit = 127;
    constexpr int32_t kFirstVersionWithLongNames = 9000;
    std::string_view table = dd.phys_name;
    take_field(table, '.');
    if (table.empty()) {
        dbs_internal_error(Condition::kIllegal, {dd.phys_name, dd.name.view()});
        dbs_mesg_begin();
        dbs_mesg_printf("\nTable name format <owner>.<table>");
        return std::nullopt;
    }
    const bool named = index.has(kIndexNamed);
    const std::string name =
        std::string("I").append(table) + '_' + (named ? index.custdef_name.c_str() : std::to_string(index.number));
    return name.substr(0, named && db2_settings().version >= kFirstVersionWithLongNames ? kLongLimit : kShortLimit);
}

std::string_view content_of(std::string_view value) {
    return without_trailing_blanks(up_to_nul(value));
}

std::string db2_quote_string(std::string_view value) {
    return formatted("'%s'", replace_all(content_of(value), "'", "''").c_str());
}

/// In the database's encoding; UTF-16 has its high bytes first, as a literal wants them. A value longer than the
/// column fails, as in an insert: the database would take it as a default that no fetch could then read.
Text converted(const dbs_column& column, std::string_view value) {
    const std::string_view text = content_of(value);
    std::string result(std::min(text.size() * sizeof(char16_t), static_cast<size_t>(column.db_size)), '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                              .capacity = static_cast<int32_t>(result.size()),
                              .options = kConvertNoTerminator | kConvertBigEndian};
    const int32_t size =
        (TSSis_utft() ? CirvantTssToUtf16Bytes : CirvantTssToNative)(text.data(), result.data(), &control);
    return size < 0 ? out_of_range() : result.substr(0, size);
}

Text multibyte_literal(const dbs_column& column, std::string_view value) {
    const Text text = converted(column, value);
    if (!text) return std::nullopt;
    return TSSis_utft() ? formatted("UX'%s'", hex_encode(*text).c_str()) : db2_quote_string(*text);
}

Text date_literal(al_daynum day) {
    const std::optional<CalendarDate> date = al_days_to_date(day == kNoDay ? 1 : day);
    return date ? formatted("'%02d/%02d/%04d'", date->month, date->day, date->year) : out_of_range();
}

Text time_literal(int32_t seconds) {
    if (seconds < 0) return out_of_range();
    const cli::TIMESTAMP_STRUCT time = db2_timestamp(seconds);
    return formatted("'%04d-%02d-%02d %02d:%02d:%02d'", time.year, time.month, time.day, time.hour, time.minute,
                     time.second);
}

Text db2_default_literal(const dbs_column& column, std::string_view value) {
    switch (column.type) {
        case ValueType::kChar: return std::to_string(static_cast<uint8_t>(value.front()));
        case ValueType::kShort: return std::to_string(load_big_endian<int16_t>(value.data()));
        case ValueType::kLong: return std::to_string(load_big_endian<int32_t>(value.data()));
        case ValueType::kFloat: return formatted("%.17g", load_native<float>(value.data()));
        case ValueType::kDouble: return formatted("%.17g", load_native<double>(value.data()));
        case ValueType::kString: return db2_quote_string(value);
        case ValueType::kDate: return date_literal(load_big_endian<int32_t>(value.data()));
        case ValueType::kRaw: return formatted("x'%s'", hex_encode(value).c_str());
        case ValueType::kTstring: return multibyte_literal(column, value);
        case ValueType::kTime: return time_literal(load_big_endian<int32_t>(value.data()));
        case ValueType::kBlob: return "BLOB(X'')";
        default: return "";
    }
}

}  // namespace

Text db2_create_table_text(const dbs_dd& dd) {
    std::vector<std::string> columns;
    for (const dbs_column& column : dd.columns) {
        const std::string type = column_type_text(column);
        if (type.empty()) {
            dbs_internal_error(Condition::kIllegal,
                               {static_cast<int64_t>(column.type), dd.phys_name, column.name.view()});
            return std::nullopt;
        }
        const char* name = column.db_name.c_str();
        columns.push_back((column.type == ValueType::kBlob ? formatted("%s BLOB(1G) DEFAULT BLOB(X'')", name)
                                                           : formatted("%s %s", name, type.c_str())) +
                          " NOT NULL");
    }
    const Text storage = qdb_read_storage_params(dd.name, dd.phys_compnr, kWholeTable);
    if (!storage) return std::nullopt;
    return "CREATE TABLE " + dd.phys_name + " (" + join(columns, ",") + ")" +
           storage_clause(*storage, "T_SPACE", " IN ") + storage_clause(*storage, "I_SPACE", " INDEX IN ");
}

Text db2_create_index_text(const dbs_dd& dd, const dbs_index& index) {
    const Text name = db2_index_name(dd, index);
    if (!name) return std::nullopt;
    std::vector<std::string_view> columns;
    for (const dbs_column* part : index.parts) columns.push_back(part->db_name);
    return formatted("CREATE %sINDEX %s ON %s (%s) ALLOW REVERSE SCANS ", index.dupl ? "" : "UNIQUE ", name->c_str(),
                     dd.phys_name.c_str(), join(columns, ",").c_str());
}

Text db2_drop_index_text(const dbs_dd& dd, const dbs_index& index) {
    const Text name = db2_index_name(dd, index);
    return name ? Text("DROP INDEX " + *name) : std::nullopt;
}

Text db2_add_column_text(const dbs_alter::Added& added) {
    const Text value = db2_default_literal(*added.column, added.initial_value);
    if (!value) return std::nullopt;
    return formatted(" ADD COLUMN %s %s NOT NULL DEFAULT %s", added.column->db_name.c_str(),
                     column_type_text(*added.column).c_str(), value->c_str());
}

std::optional<bool> db2_default_fits(const dbs_alter::Added& added) {
    constexpr size_t kLongestDefault = 252, kQuotes = 2;
    if (!is_text(added.column->type)) return true;
    const bool multibyte = added.column->type == ValueType::kTstring;
    const Text text = multibyte ? converted(*added.column, added.initial_value) : added.initial_value;
    if (!text) return std::nullopt;
    if (multibyte && TSSis_utft()) return text->size() / sizeof(char16_t) <= kLongestDefault;
    const bool has_quote = text->find('\'') != std::string::npos;
    return db2_quote_string(*text).size() - kQuotes <= kLongestDefault - has_quote;
}

}  // namespace tarv::driver
