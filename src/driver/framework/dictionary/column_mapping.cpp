/*
 * Turns the columns that a client describes into the database columns that store them.
 * `get_real_column_info` first counts the database columns needed, marks arrays for compression
 * while the total exceeds the table's limit, and then builds the `dbs_column` records. Counting
 * and building both rely on `split_of`, so a change to the splitting rule affects the compression
 * decision as well. A record is shown to the database layer's `info` before it joins the list, and
 * the first failure ends the mapping. Limits, separators and the name prefix come from
 * `dbs_properties`.
 */
#include "driver/framework/dictionary/column_mapping.h"

#include <algorithm>
#include <set>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/server/server.h"
#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint8_t kQdmByte = 16;
constexpr int kLongestCharacterRest = 3;

/// A client column, as far as its mapping depends on it.
struct ClientColumn {
    // A reference into the client's description, which therefore has to outlive the mapping.
    const TableDescription::Column& sent;
    ColumnType type;
    int32_t size;  // of a multi-language column: in one language
    bool compressed;

    bool is_array() const { return (sent.flags & kColumnArray) != 0; }
    bool is_multi_language() const { return (sent.flags & kColumnMultiLanguage) != 0; }
    // An array of 40 bytes with `dept` 10 has elements of 4 bytes. The division needs a `dept`
    // above 0; `dbs_check_description` refuses an array without one.
    int32_t element_size() const { return is_array() ? size / sent.dept : size; }
};

// The cast lets `kQdmByte`, a plain number, stand beside the named codes as a case label. A code
// that is not listed becomes raw bytes instead of an error.
ValueType value_type_of(ColumnType type) {
    switch (static_cast<uint8_t>(type)) {
        case QDM_CHAR:
        case QDM_ENUM:
        case kQdmByte: return ValueType::kChar;
        case QDM_SHORT: return ValueType::kShort;
        case QDM_LONG:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return ValueType::kLong;
        case QDM_FLOAT: return ValueType::kFloat;
        case QDM_DOUBLE: return ValueType::kDouble;
        case QDM_STRING: return ValueType::kString;
        case QDM_DATE: return ValueType::kDate;
        case QDM_TIME: return ValueType::kTime;
        case QDM_MBSTRING:
        case QDM_MULTI_LANGUAGE: return ValueType::kTstring;
        case QDM_BLOB: return ValueType::kBlob;
        default: return ValueType::kRaw;
    }
}

/// Without a store-mode file, an environment of the classic kind has no multibyte text.
bool has_multibyte_text() {
    // Worked out once per process, so a store-mode file that appears later goes unnoticed. The
    // file is looked for only when `TSSis_utft()` is false.
    static const bool answer = TSSis_utft() || al_qrv_path_list("lib/tss_mbstore" + al_version_text()) != nullptr;
    return answer;
}

ClientColumn client_column(const TableDescription::Column& sent) {
    ClientColumn column{sent, static_cast<ColumnType>(sent.type), sent.size, false};
    // From here on such a column counts as a plain string, so the string rules for limits and
    // splitting apply to it.
    if (column.type == QDM_MBSTRING && !has_multibyte_text()) column.type = QDM_STRING;
    // The size sent covers all languages, each with its indicator byte: 62 bytes for 2 languages
    // give 62 / 2 - 1 = 30 bytes of text.
    if (column.is_multi_language()) column.size = sent.size / sent.dept - 1;
    // In the other array modes the mark starts out false, and `dbs_array_compress` may still set
    // it.
    column.compressed = column.is_array() && dbs_properties().array_mode == ArrayMode::kAlwaysCompressed;
    return column;
}

uint8_t client_type_of(const ClientColumn& column) {
    // Tested before the tools version, so the code survives for old tools too; `dbs_col_row_size`
    // recognises a multi-language column by it.
    if (column.is_multi_language()) return QDM_MULTI_LANGUAGE;
    // Tools before 7.1 know enumerations, sets and the like only as plain integers.
    const bool is_time = column.type == QDM_DATE || column.type == QDM_TIME;
    return al_dt_version_flag() || is_time ? column.type : storage_type(column.type);
}

int32_t size_limit(ValueType type) {
    return type == ValueType::kRaw ? dbs_properties().max_raw_column_size : dbs_properties().max_column_size;
}

/// A part of a multibyte text leaves room to finish a character.
int32_t part_limit(ValueType type) {
    if (type != ValueType::kTstring) return size_limit(type);
    const int32_t configured = dbs_properties().max_tstring_part_size;
    // With a column limit of 4000 and no configured part size, a part gets 3997 bytes.
    return configured != 0 ? configured : size_limit(type) - kLongestCharacterRest;
}

// Asks the layer through a scratch column how much room a text takes in the database; other types
// are taken to need their row size. A refusal by the layer is not reported here: the row size
// stands in, and `append` asks again with the real column.
int32_t database_size(ValueType type, int32_t size) {
    if (!is_text(type)) return size;
    dbs_column scratch;
    scratch.type = type;
    scratch.size = size;
    return dbs_layer().info(scratch) < 0 ? size : scratch.db_size;
}

int32_t divide_rounding_up(int32_t a, int32_t b) {
    // Ten bytes in parts of 4 give (10 + 4 - 1) / 4 = 3 parts. `b` has to be positive.
    return (a + b - 1) / b;
}

/// How a value is cut into database columns, in bytes of the row.
struct Split {
    int32_t count;
    int32_t part_size;  // of all but the last
    int32_t spare = 0;  // what the database column of such a part can hold beyond that
};

Split split_of(ValueType type, int32_t size) {
    const int32_t in_database = database_size(type, size);
    // The limit is compared with the size in the database, while the sizes returned are bytes of
    // the row. The two can differ for text, hence the ratios below.
    if (in_database <= size_limit(type)) return {1, size};
    int32_t part_size = part_limit(type);
    int32_t spare = size_limit(type) - part_size;
    if (TSSis_utft() && type == ValueType::kTstring) {
        // Here the row may use more bytes than the database. With a limit of 4000 and parts of
        // 3997, a text of 20000 row bytes that needs 5000 in the database has ratio 4: parts of
        // 15988 row bytes, a spare of 12, and a count of 2.
        const int32_t ratio = std::max(size / in_database, 1);
        part_size *= ratio;
        spare *= ratio;
    } else if (TSSis_utft() && type == ValueType::kString) {
        // Here the text may grow in the database. If 3000 row bytes need 6000 there, a limit of
        // 4000 shrinks to parts of 2000 row bytes, which makes 2 parts. The lower bound of 1
        // prevents a division by zero when the text shrinks instead.
        part_size /= std::max(in_database / size, 1);
    }
    return {divide_rounding_up(size, part_size), part_size, spare};
}

int32_t dbs_col_count(const ClientColumn& column) {
    // A compressed array counts as one raw value of its full size. Ten elements that fit a column
    // each count as 10 uncompressed, but as 1 when their bytes together fit a raw column.
    if (column.compressed) return split_of(ValueType::kRaw, column.size).count;
    return split_of(value_type_of(column.type), column.element_size()).count *
           (column.is_array() ? column.sent.dept : 1);
}

// `count` is the total for the table, with the driver's added columns included. It is a copy, so
// the caller learns the outcome from the `compressed` marks and has to count again.
DbStatus dbs_array_compress(std::vector<ClientColumn>& columns, int32_t count, const TableName& table) {
    // Shown in the trace only; it does not limit the number of arrays.
    constexpr int kExpectedArrays = 64;
    dbs_log_trace("\nChecking for array column compression.");
    // The database columns saved by compressing an array, and the array itself. The pointers lead
    // into `columns`, which must not grow while they are in use.
    std::vector<std::pair<int32_t, ClientColumn*>> effects;
    for (ClientColumn& column : columns) {
        // Arrays that were marked beforehand already have their compressed count in the total.
        if (!column.is_array() || column.compressed) continue;
        effects.emplace_back(dbs_col_count(column) - split_of(ValueType::kRaw, column.size).count, &column);
    }
    if (effects.empty()) {
        log_mesg("array compression", 0, "Too many columns (%d) and no array compression possible.", count);
        return DbFailure{E_QDM_DD_CORRUPT};
    }
    dbs_log_trace("\nNumber of array columns: %zu, exp %d.", effects.size(), kExpectedArrays);
    for (const auto& [effect, column] : effects) {
        dbs_log_trace("\nCol %s : compression effect %d.", column->sent.name.c_str(), effect);
    }

    // The greatest effect first, and of equal ones the later column: stored tables depend on this order.
    std::ranges::sort(effects, std::greater<>());
    const int32_t limit = dbs_properties().max_table_columns;
    // Compresses no more arrays than needed. With a limit of 1000, a count of 1030 and savings of
    // 19, 19 and 9, the total falls to 1011 and then 992, and the third array keeps its element
    // columns.
    for (const auto& [effect, column] : effects) {
        column->compressed = true;
        dbs_log_trace("\nCol %s marked for compression.", column->sent.name.c_str());
        count -= effect;
        if (count > limit) continue;
        dbs_log_trace("\nNew number of columns: %d ", count);
        return {};
    }
    // Reached when the table is still too wide with every array compressed.
    log_mesg("Array Compress", 0, "Too many columns (%d > %d) after compressing table '%s'", count, limit,
             table.c_str());
    dbs_log_trace("\nError %d : cols %d > %d.", E_QDM_DD_CORRUPT, count, limit);
    return DbFailure{E_QDM_DD_CORRUPT};
}

std::string database_name(std::string_view name) {
    constexpr size_t kPrefixLength = 2;
    // At most two characters of the configured prefix are used, and points are replaced in the
    // prefix as well. With prefix "x_" and replacement "_", "item.no" becomes "x_item_no".
    std::string db_name = dbs_properties().column_prefix.substr(0, kPrefixLength).append(name);
    std::ranges::replace(db_name, '.', dbs_properties().dot_replacement);
    return db_name;
}

/// The column as if one database column could hold all of it.
dbs_column whole_column(const ClientColumn& client, std::string_view table) {
    dbs_column column;
    column.name = client.sent.name;
    column.db_name = database_name(client.sent.name);
    column.type = value_type_of(client.type);
    column.c_type = client_type_of(client);
    column.digits = client.sent.digv;
    column.size = client.size;
    column.offset = client.sent.offset;
    // Right for a column that stays whole; `piece_of` takes the flag away from all pieces but the
    // first.
    column.flags = kColBase;
    if (client.sent.flags & kColumnListed) column.flags |= kColAudit;
    if ((client.sent.flags & kColumnCdf) && !dbs_is_audit_server()) column.flags |= kColCdf;
    if (dbs_is_binary_column(table, client.sent.name)) column.flags |= kColBinary;
    if (client.is_multi_language()) {
        if (!dbs_is_audit_server()) column.flags |= kColMlf;
        column.element = client.size;
        column.depth = client.sent.dept;
    } else if (client.is_array()) {
        column.flags |= kColArray;
        // Has to be copied before the compressed case below overwrites `type` with raw, or the
        // type of the elements would be lost.
        column.el_type = column.type;
        column.depth = client.sent.dept;
    }
    if (client.compressed) {
        column.flags |= kColCompressed;
        column.type = ValueType::kRaw;
        column.element = client.element_size();
    }
    return column;
}

/// Part or element `number` of `count`, each of which takes `step` bytes but the last.
dbs_column piece_of(const dbs_column& whole, char separator, int number, int count, int32_t step) {
    dbs_column piece = whole;
    piece.db_name = formatted("%s%c%d", whole.db_name.c_str(), separator, number);
    // Piece 3 of 3 with a step of 4000, from a column of 9000 bytes at offset 100, lies at 8100
    // and gets the remaining 1000 bytes.
    piece.offset += (number - 1) * step;
    piece.size = number < count ? step : whole.size - (number - 1) * step;
    if (number > 1) piece.flags &= ~(kColBase | kColAudit);
    // `dbs_col_parts` follows this flag from piece to piece, so the last one must not carry it and
    // the pieces must stay adjacent.
    if (number < count) piece.flags |= kColContinued;
    return piece;
}

DbStatus append(std::vector<dbs_column>& columns, dbs_column column, int32_t spare = 0) {
    // The layer sizes the database column with the spare room included. Afterwards the size goes
    // back to the bytes that the part really occupies in the row.
    column.size += spare;
    if (DbStatus status = dbs_status(dbs_layer().info(column)); !status) return status;
    column.size -= spare;
    dbs_log_trace("\n\tdbs column : size %d, type 0%o, flag 0%o, dept %d, el_type 0%o, element %d", column.size,
                  static_cast<unsigned>(column.type), column.flags, column.depth, static_cast<unsigned>(column.el_type),
                  column.element);
    columns.push_back(column);
    return {};
}

DbStatus append_elements(std::vector<dbs_column>& columns, const dbs_column& array) {
    const int32_t size = array.size / array.depth;
    // Elements become one database column each and are not split further, so one that is too long
    // is an error.
    if (size > size_limit(array.type)) {
        return dbs_status(dbs_internal_error(Condition::kUnexpected, {array.name.view(), int64_t{size}}));
    }
    for (int number = 1; number <= array.depth; ++number) {
        dbs_column element = piece_of(array, dbs_properties().element_separator, number, array.depth, size);
        element.element = number;
        if (DbStatus status = append(columns, element); !status) return status;
    }
    return {};
}

DbStatus append_parts(std::vector<dbs_column>& columns, const dbs_column& whole) {
    const Split split = split_of(whole.type, whole.size);
    // A value that fits keeps its name without a number and gets no `kColSplit`. Compressed arrays
    // come this way too, as raw values.
    if (split.count == 1) return append(columns, whole);
    for (int number = 1; number <= split.count; ++number) {
        dbs_column part = piece_of(whole, dbs_properties().split_separator, number, split.count, split.part_size);
        part.flags |= kColSplit;
        if (DbStatus status = append(columns, part, split.spare); !status) return status;
    }
    return {};
}

DbStatus dbs_map_column(std::vector<dbs_column>& columns, const ClientColumn& client, std::string_view table) {
    // `element` and `depth` mean different things for the two kinds, so one record could not
    // describe both.
    if (client.is_multi_language() && client.is_array()) {
        dbs_log_trace("\nERROR: Multi Language is not supported on ARRAY fields");
        return DbFailure{E_QDM_ILLEGAL_STATE};
    }
    const dbs_column whole = whole_column(client, table);
    const bool by_element = client.is_array() && !client.compressed;
    dbs_log_trace("\nmap column '%s': flag 0%o, compr %d, c_type 0%o, type 0%o, size %d.", whole.name.c_str(),
                  client.sent.flags, client.compressed, whole.c_type, static_cast<unsigned>(whole.type),
                  by_element ? client.element_size() : client.size);
    return by_element ? append_elements(columns, whole) : append_parts(columns, whole);
}

std::set<std::string> read_binary_columns() {
    const StreamPtr file = al_qrv_path_list("lib/binarycolumns");
    std::string text = file ? sread_all(*file).value_or("") : "";
    // The leading space keeps the last name in the file apart from the first one here. Without the
    // file, these names and the configured ones still apply.
    text += " ttadv304.layo ttadv335.layo ttadv364.layo tttxt010.text " + dbs_properties().extra_binary_columns;
    std::ranges::replace_if(text, is_space, ' ');
    const std::vector<std::string_view> names = split(text, ' ');
    return {names.begin(), names.end()};
}

}  // namespace

DbResult<std::vector<dbs_column>> get_real_column_info(const TableDescription& description, size_t added_columns) {
    std::vector<ClientColumn> clients;
    auto count = static_cast<int32_t>(added_columns);
    for (const TableDescription::Column& sent : description.columns) {
        // Counted with the compression that the array mode sets from the start.
        count += dbs_col_count(clients.emplace_back(client_column(sent)));
    }
    dbs_log_trace("\nNumber of columns : %d ", count);
    if (count > dbs_properties().max_table_columns) {
        if (DbStatus status = dbs_array_compress(clients, count, description.table); !status)
            return DbFailure{status.error()};
    }

    // Counts again, because compression may have changed the marks.
    count = static_cast<int32_t>(added_columns);
    for (const ClientColumn& client : clients) count += dbs_col_count(client);
    dbs_log_trace("\nGetting real column info (%d columns).", count);
    // The list of binary columns is searched with this form of the name, not with the name as
    // sent.
    const std::string table = plain_version_name(description.table);
    std::vector<dbs_column> columns;
    for (const ClientColumn& client : clients) {
        if (DbStatus status = dbs_map_column(columns, client, table); !status) return DbFailure{status.error()};
    }
    dbs_log_trace("\nget_real_column_info done.");
    return columns;
}

DbStatus dbs_add_column(std::vector<dbs_column>& columns, std::string_view name, ValueType type, int32_t size,
                        int32_t offset, const char* remark, bool to_shadow) {
    dbs_column column;
    // The leading character sets the driver's columns apart from the client's, whose names have to
    // start with a letter.
    column.name = dbs_properties().dot_replacement + std::string(name);
    column.db_name = database_name(column.name);
    column.type = type;
    column.c_type = type == ValueType::kRaw ? QDM_RAW : QDM_STRING;
    column.flags = kColBase;
    column.size = size;
    column.offset = offset;
    // The column is not split, so `size` has to suit the layer as it is. A failure leaves
    // `columns` unchanged.
    if (DbStatus status = dbs_status(dbs_layer().info(column)); !status) return status;
    dbs_log_flagged(kDbsLogDict, "\nAdd  column %10s to%s table [%s] (db_name = %s) %s", column.name.c_str(),
                    to_shadow ? " shadow" : "", dbs_type_name(type), column.db_name.c_str(), remark);
    columns.push_back(column);
    return {};
}

bool dbs_is_binary_column(std::string_view table, std::string_view column) {
    if (dbs_settings().use_binary_columns == 0) return false;
    // Read at the first question that gets past the setting, then kept for the life of the
    // process.
    static const std::set<std::string> names = read_binary_columns();
    return names.contains(std::string(table) + "." + std::string(column));
}

}  // namespace tarv::driver
