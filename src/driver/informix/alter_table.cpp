/*
 * Carries out a table change as a series of Informix statements. inf_alter_table first refuses
 * what cannot be done in place and tests the added defaults, then answers by mode, and otherwise
 * runs index drops, column changes and index creation in that order, stopping at the first step
 * that fails. Helpers build the text of types and defaults, and failures travel upward as -1 or an
 * empty optional with the reason in dbs_errno. The column comparison at the end stands apart from
 * this path and sends nothing.
 */
#include "driver/informix/alter_table.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/framework/server/session.h"
#include "driver/informix/ddl_text.h"
#include "driver/informix/esql/esql.h"
#include "driver/informix/library.h"
#include "driver/informix/names.h"
#include "driver/informix/records.h"
#include "driver/informix/table_actions.h"
#include "driver/informix/values.h"
#include "text/cirvant.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kLongestDefault = 256;
// Put into dbs_errno when an index cannot be created, in place of the database's own error, unless
// that error was a missing table.
constexpr int32_t kIndexNotCreated = 114;

bool is_text_type(ValueType type) {
    return type == ValueType::kString || type == ValueType::kRaw || type == ValueType::kTstring;
}

// Trailing blanks go first, then inner quotes are doubled so that they cannot end the literal
// early: O'Neil followed by two blanks becomes 'O''Neil'.
std::string quoted(std::string_view text) {
    return "'" + replace_all(std::string(without_trailing_blanks(text)), "'", "''") + "'";
}

/// A Tstring default in the database's own characters, as an insert would send it; nothing with `dbs_errno` 205.
std::optional<std::string> native_text(const dbs_column& column, std::string_view value) {
    // At least one byte is taken even for a size of 0, because the capacity passed below is one
    // less than the buffer and must not become negative.
    std::string text(static_cast<size_t>(std::max(column.db_size, 1)), '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(value.size()),
                              .capacity = static_cast<int32_t>(text.size()) - 1,
                              .options = kConvertStopAtNul | kConvertPadWithBlanks};
    const int32_t size = CirvantTssToNative(value.data(), text.data(), &control);
    if (size < 0) {
        dbs_errno = E_QDM_OUT_OF_RANGE;
        return std::nullopt;
    }
    // The buffer began as zero bytes at full size, so it is cut to the converted length; otherwise
    // the zeros would end up inside the SQL literal.
    text.resize(static_cast<size_t>(size));
    return text;
}

/// The text of an added column's default, as the column's host type takes it; nothing with `dbs_errno` 205.
std::optional<std::string> default_text(const dbs_column& column, std::string_view value) {
    // Integers, dates and times arrive big-endian, while float and double are in the machine's own
    // byte order. The length of the value is not tested here, so it must hold at least as many
    // bytes as the type read from it.
    const char* bytes = value.data();
    switch (column.db_type) {
        case esql::kHostShort:
            // A kChar value is one unsigned byte, so 0xC8 gives 200. Other values for this host
            // type are two bytes, so 0x01 0x00 gives 256.
            return formatted("%d", column.type == ValueType::kChar ? static_cast<uint8_t>(bytes[0])
                                                                   : int{load_big_endian<int16_t>(bytes)});
        case esql::kHostInteger: {
            const int32_t number = load_big_endian<int32_t>(bytes);
            if (column.type != ValueType::kDate) return formatted("%d", number);
            // The day number becomes an Informix date and then month, day and year, so 3, 7 and
            // 2024 are written as '03/07/2024'. Either conversion can fail, and both failures
            // count as out of range.
            const std::optional<int32_t> date = inf_date_from_days(number);
            int16_t mdy[3] = {};
            if (!date || esql_calls.esql_date_to_mdy(*date, mdy) < 0) {
                dbs_errno = E_QDM_OUT_OF_RANGE;
                return std::nullopt;
            }
            return formatted("'%02d/%02d/%04d'", mdy[0], mdy[1], mdy[2]);
        }
        // The float is widened before printing, so its binary rounding shows: 0.1 as a float is
        // written 0.1000000014901161.
        case esql::kHostFloat: return formatted("%.16g", double{load_native<float>(bytes)});
        case esql::kHostDouble: return formatted("%.16g", load_native<double>(bytes));
        case esql::kHostDateTime:
        case esql::kHostFixedText:
        case esql::kHostText: {
            if (column.type == ValueType::kRaw) return quoted(inf_raw_encode(value));
            if (column.type == ValueType::kTstring) {
                const std::optional<std::string> text = native_text(column, value);
                return text ? std::optional(quoted(*text)) : std::nullopt;
            }
            // Raw and Tstring have been dealt with above. What remains is plain text unless the
            // column is a kTime or its host type is a datetime; those hold a four-byte UTC time
            // and need a DATETIME literal.
            if (column.type != ValueType::kTime && column.db_type != esql::kHostDateTime) return quoted(value);
            const std::optional<std::string> text = inf_utc_to_text(load_big_endian<int32_t>(bytes));
            if (!text) {
                dbs_errno = E_QDM_OUT_OF_RANGE;
                return std::nullopt;
            }
            return formatted("DATETIME(%s) year to second", text->c_str());
        }
        default: return std::string();
    }
}

/// The reason why the change cannot be made in place, or nothing.
const char* impossible_change(const dbs_alter& alter) {
    for (const auto& [old_column, new_column] : alter.modify_columns) {
        // The type tested is that of the new column, so a column that becomes raw from another
        // type is held to the same size rule. For raw, growing is refused as well as shrinking,
        // whereas a Tstring may grow from 20 to 30.
        if (new_column->type == ValueType::kRaw && old_column->size != new_column->size) {
            return "Modification of raw column length is not possible\n";
        }
        if (new_column->type == ValueType::kTstring && new_column->size < old_column->size) {
            return "Reducing string length is not possible\n";
        }
        if (new_column->type == ValueType::kBlob) return "Cannot modify a BLOB column\n";
    }
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (added.column->type == ValueType::kBlob) return "Cannot add a BLOB column\n";
    }
    return nullptr;
}

/// An added text column's default must fit the statement; nothing when a Tstring has no native form.
std::optional<bool> defaults_fit(const dbs_alter& alter) {
    for (const auto& [column, value] : alter.add_columns) {
        if (!is_text_type(column->type)) continue;
        std::optional<std::string> text(value);
        // Converting here, before any statement is sent, means that a Tstring default without a
        // native form stops the change while the table is still untouched.
        if (column->type == ValueType::kTstring && !(text = native_text(*column, value))) return std::nullopt;
        // A raw column is judged by its database size and not by the value: 257 passes and 258
        // does not. Other text is measured without trailing blanks, so 256 characters followed by
        // ten blanks still fit.
        const bool fits = column->type == ValueType::kRaw ? column->db_size <= static_cast<int32_t>(kLongestDefault) + 1
                                                          : without_trailing_blanks(*text).size() <= kLongestDefault;
        if (!fits) {
            dbs_log_trace("Default value of column %s exceeds the limit\n", column->db_name.c_str());
            return false;
        }
    }
    return true;
}

/// One statement on the group's connection, in a transaction of its own.
int ddl(const inf_session& session, const std::string& text) {
    return inf_group_ddl(session, text);
}

std::string type_text(const dbs_column& column) {
    // The blank at the end separates the type from the "not null" or "DEFAULT" that callers append
    // directly.
    return inf_column_type_text(column).value_or("") + " ";
}

int drop_indexes(const inf_session& session, const dbs_alter& alter) {
    dbs_log_trace("In Drop indexes\n");
    for (const dbs_index* index : alter.drop_indexes) {
        if (ddl(session, inf_drop_index_text(*alter.old_dd, *index)) == 0) continue;
        // An index that is already gone counts as dropped, so repeating a change that stopped
        // halfway gets past the indexes removed the first time.
        if (dbs_errno != 109) {
            dbs_log_trace("Error %d while dropping index %d\n", dbs_errno, index->number);
            return -1;
        }
        dbs_log_trace("Index %d does not exist, ignored\n", index->number);
        // Cleared so that the ignored error is not mistaken later for the result of the whole
        // change.
        dbs_errno = 0;
    }
    dbs_log_trace("Out Drop indexes\n");
    return 0;
}

int change_columns(const inf_session& session, const dbs_alter& alter) {
    const char* table = alter.old_dd->phys_name.c_str();
    dbs_log_trace("In Alter drop columns\n");
    // Each dropped or modified column has a statement of its own, so a failure leaves the columns
    // before it changed and those after it as they were.
    for (const dbs_column* column : alter.drop_columns) {
        if (ddl(session, formatted("alter table %s drop %s;\n", table, column->db_name.c_str())) < 0) return -1;
    }
    dbs_log_trace("Out Alter drop columns\n");
    dbs_log_trace("In Alter modify columns\n");
    for (const auto& [old_column, new_column] : alter.modify_columns) {
        const std::string text = formatted("alter table %s modify %s ", table, new_column->db_name.c_str()) +
                                 type_text(*new_column) + "not null;\n";
        if (ddl(session, text) < 0) return -1;
    }
    dbs_log_trace("Out Alter modify columns\n");
    // Without added columns the closing modify statement would have an empty column list.
    if (alter.add_columns.empty()) return 0;
    dbs_log_trace("In Alter add columns\n");
    // Columns are added in two steps. The default in the first statement gives existing rows a
    // value, which "not null" needs. The modify at the end names the added columns again without a
    // default, and since Informix drops attributes that a modify does not repeat, the default does
    // not stay in the table's definition.
    std::vector<std::string> without_defaults;
    for (const auto& [column, value] : alter.add_columns) {
        const std::optional<std::string> initial = default_text(*column, value);
        if (!initial) return -1;
        const std::string text = formatted("alter table %s add %s ", table, column->db_name.c_str()) +
                                 type_text(*column) + "DEFAULT " + *initial + " not null;\n";
        if (ddl(session, text) < 0) return -1;
        without_defaults.push_back(formatted("%s ", column->db_name.c_str()) + type_text(*column) + "NOT NULL");
    }
    dbs_log_trace("Out Alter add columns\n");
    // For added columns a and b the list reads "(a type NOT NULL,b type NOT NULL)", with each
    // one's type text in place, so one statement removes both defaults.
    return ddl(session, formatted("alter table %s modify (", table) + join(without_defaults, ",") + ") ");
}

int create_indexes(const inf_session& session, const dbs_alter& alter) {
    dbs_log_trace("In Create indexes\n");
    for (const dbs_index* index : alter.add_indexes) {
        // Storage parameters are looked up under the new dictionary's name, once for the whole
        // table and once for the index number. Where none are found, an empty text is passed on.
        const std::string parameters =
            qdb_read_storage_params(alter.new_dd->name, alter.new_dd->phys_compnr, kWholeTable).value_or("");
        const std::string index_parameters =
            qdb_read_storage_params(alter.new_dd->name, alter.new_dd->phys_compnr, index->number).value_or("");
        if (ddl(session, inf_create_index_text(*alter.new_dd, *index, parameters, index_parameters)) == 0) continue;
        // A missing table keeps its own error code, so the caller can tell it from an index that
        // could not be built.
        if (dbs_errno != E_QDM_NO_TABLE) dbs_errno = kIndexNotCreated;
        return -1;
    }
    dbs_log_trace("Out Create indexes\n");
    return 0;
}

}  // namespace

std::optional<AlterResult> inf_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) {
    dbs_log_trace("In Alter table\n");
    // The cast below needs the session's layer data to exist.
    if (!session.layer_data) return AlterResult::kError;
    const inf_session& own = static_cast<const inf_session&>(*session.layer_data);
    if (const char* reason = impossible_change(alter)) {
        dbs_log_trace("%s", reason);
        return AlterResult::kNotPossible;
    }
    const std::optional<bool> fit = defaults_fit(alter);
    if (!fit) return AlterResult::kError;
    if (!*fit) return AlterResult::kNotPossible;
    // Dropped and added indexes do not count here; one added and one modified column make 2,
    // whatever happens to the indexes.
    const size_t changed = alter.add_columns.size() + alter.modify_columns.size() + alter.drop_columns.size();
    // A check ends here, after the tests for impossible changes and long defaults but before any
    // statement is sent.
    if (mode == AlterMode::kCheck) return changed < 2 ? AlterResult::kOk : AlterResult::kNotAtomic;
    if (mode == AlterMode::kAtomic && changed >= 2) return AlterResult::kNotAtomic;
    // The order matters: old indexes go before the columns they may use, and new ones come after
    // the columns they need. A failed step keeps the later ones from running, so indexes dropped
    // before a failed column change stay dropped.
    if (drop_indexes(own, alter) < 0 || change_columns(own, alter) < 0 || create_indexes(own, alter) < 0) {
        return AlterResult::kError;
    }
    dbs_log_trace("Out Alter table\n");
    return AlterResult::kOk;
}

// The arguments are not interchangeable: kChar against kShort gives false, but kShort against
// kChar gives true. For the three text types the sizes alone decide, and the type of b is not
// looked at. Types not listed give false.
bool inf_compare_values(const dbs_column& a, const dbs_column& b) {
    switch (a.type) {
        case ValueType::kChar: return b.type != ValueType::kShort;
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat: return true;
        case ValueType::kString:
        case ValueType::kRaw:
        case ValueType::kTstring: return a.size != b.size;
        default: return false;
    }
}

}  // namespace tarv::driver
