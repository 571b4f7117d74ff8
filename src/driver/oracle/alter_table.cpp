/*
 * Applies a table change in place on Oracle and renders the initial values of new columns as SQL
 * literals. Two checks run first and decide whether the change can be done here and whether it
 * fits in one ALTER TABLE; a check-only call ends with that answer. The statements then follow a
 * fixed order: old indexes go, columns are dropped, others are added or widened, the temporary
 * defaults are cleared, language columns are filled and new indexes are created. The outcome is an
 * AlterResult, while the reason for a failed statement travels in dbs_errno, which some steps read
 * and overwrite.
 */
#include "driver/oracle/alter_table.h"

#include <charconv>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/values.h"
#include "text/cirvant.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kIndexNotCreated = 114;
constexpr int32_t kIndexMissing = 109;

bool is_sized(ValueType type) {
    return type == ValueType::kString || type == ValueType::kRaw || type == ValueType::kTstring;
}

// Refuses a change that would shorten a sized column: 40 to 20 is turned down, 20 to 40 passes.
// Other types are not compared by length.
bool possible(const dbs_alter& alter) {
    for (const dbs_alter::Modified& modified : alter.modify_columns) {
        if (is_sized(modified.new_column->type) && modified.new_column->size < modified.old_column->size) return false;
    }
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (added.column->has(kColTrin)) {
            dbs_log_trace("\nAlterCommandIsPossible: not possible because a TRIN column is added");
            return false;
        }
    }
    return true;
}

// Adding and modifying share one statement through column_list, but dropping needs its own, so a
// drop combined with either of them takes two.
bool atomic(const dbs_alter& alter) {
    if (!alter.drop_columns.empty() && (!alter.add_columns.empty() || !alter.modify_columns.empty())) return false;
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (added.column->has(kColTrin)) {
            dbs_log_trace("\nisAtomicAlterCommand: not atomic because a TRIN column is added");
            return false;
        }
    }
    return true;
}

/// The shortest text that reads back as the same double.
std::string exact_number(double value) {
    char buffer[64];
    // Without a precision argument to_chars picks the shortest round-trip form, which for a double
    // is far shorter than 64 characters, so the result needs no error check.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, written.ptr);
}

// Sets the error code and flushes the message at once. The literal builders ignore the return
// value and signal failure with an empty optional.
int refuse(const char* title, const char* text) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_open(title);
    dbs_mesg_printf("%s", text);
    return dbs_mesg_flush();
}

std::optional<std::string> unicode_literal(std::string_view tss) {
    // Room for one UTF-16 unit per source byte, plus one more.
    std::string utf16(tss.size() * 2 + 2, '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(tss.size()),
                              .capacity = static_cast<int32_t>(utf16.size()),
                              .options = kConvertStopAtNul | kConvertNoTerminator};
    if (CirvantTssToUtf16Bytes(tss.data(), utf16.data(), &control) < 0) {
        refuse("Unicode literal", "TSS to Oracle Unicode literal can not handle supplementary characters");
        return std::nullopt;
    }
    utf16.resize(static_cast<size_t>(control.written));
    size_t units = utf16.size() / 2;
    // Trailing blanks are dropped unless char_columns is set, matching ora_quote_string. A value
    // of blanks alone ends up with no units and is caught below.
    while (units > 0 && load_native<char16_t>(&utf16[(units - 1) * 2]) == u' ' && !ora_settings().char_columns) {
        --units;
    }
    std::string body;
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = load_native<char16_t>(&utf16[i * 2]);
        // The mask matches both halves of a surrogate pair, D800 to DFFF. For example U+1F600
        // arrives as D83D DE00, and D83D & F800 gives D800, so the value is refused.
        if ((unit & 0xF800) == 0xD800) {
            refuse("Unicode literal", "TSS to Oracle Unicode literal can not handle supplementary characters");
            return std::nullopt;
        }
        // The backslash starts an escape inside UNISTR, so a literal one has to be doubled.
        if (unit == u'\\') {
            body += "\\\\";
        } else if (unit == u'\'') {
            // The literal's own quote is doubled, as in any SQL text.
            body += "''";
        } else if (unit < 128) {
            body += static_cast<char>(unit);
        } else {
            // UNISTR takes exactly four hex digits, hence the zero padding: U+00E9 becomes \00e9.
            body += formatted("\\%04x", static_cast<unsigned>(unit));
        }
    }
    // Oracle reads an empty string as NULL, which the NOT NULL of an added column would reject, so
    // one blank stands in.
    if (body.empty()) body = " ";
    return formatted("UNISTR('%s')", body.c_str());
}

std::optional<std::string> classic_literal(const dbs_column& column, std::string_view tss) {
    std::string native(static_cast<size_t>(column.size) * 4 + 1, '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(tss.size()),
                              .capacity = static_cast<int32_t>(native.size()),
                              .options = kConvertStopAtNul | kConvertNoTerminator};
    const int32_t result = CirvantTssToUtf8(tss.data(), native.data(), &control);
    // A conversion that had to use replacement characters is still accepted; other negative
    // results are reported and stop the change.
    if (result < 0 && result != kReplacementUsed) {
        refuse("TSS data", "TSS to native RDBMS conversion of a default failed");
        return std::nullopt;
    }
    native.resize(static_cast<size_t>(control.written));
    return ora_quote_string(native);
}

// Folds every nonzero result into -1 so that callers can test for < 0. dbs_errno is left as the
// call set it, because the index steps look at it.
int exec_admin(const std::string& sql) {
    return ora_exec_admin(sql) == 0 ? 0 : -1;
}

// Builds the add and modify clauses of a single ALTER TABLE. ok is only ever set to false, so the
// caller must start it at true, and the text is empty after a failure.
std::string column_list(const dbs_alter& alter, bool& ok) {
    std::string text;
    if (!alter.add_columns.empty()) {
        text += "add (";
        bool first = true;
        for (const dbs_alter::Added& added : alter.add_columns) {
            const std::optional<std::string> type = ora_column_type_text(*added.column, false);
            const std::optional<std::string> literal = ora_default_literal(*added.column, added.initial_value);
            if (!type || !literal) {
                ok = false;
                return {};
            }
            // The default gives rows already in the table a value, without which NOT NULL would
            // fail on a filled table. Name and type are joined without a blank, so the type text
            // must bring its own separator.
            text += formatted("%s%s%s DEFAULT %s NOT NULL", first ? "" : ",", added.column->db_name.c_str(),
                              type->c_str(), literal->c_str());
            first = false;
        }
        text += ") ";
    }
    if (!alter.modify_columns.empty()) {
        text += "modify (";
        bool first = true;
        for (const dbs_alter::Modified& modified : alter.modify_columns) {
            const std::optional<std::string> type = ora_column_type_text(*modified.new_column, false);
            if (!type) {
                ok = false;
                return {};
            }
            text += formatted("%s%s%s", first ? "" : ",", modified.new_column->db_name.c_str(), type->c_str());
            first = false;
        }
        text += ") ";
    }
    return text;
}

}  // namespace

std::string ora_quote_string(std::string_view text) {
    if (!ora_settings().char_columns) {
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    // A length of one means that just the opening quote was written. Thus O'Neil with two trailing
    // blanks gives 'O''Neil' in VARCHAR2 mode, and blanks alone give ' '.
    if (quoted.size() == 1) quoted += ' ';
    return quoted + "'";
}

// The numeric, date and time cases read their full width from value without looking at its size,
// so the caller must pass the complete field. Integers, dates and times are big-endian, while
// floating-point values are in native order.
std::optional<std::string> ora_default_literal(const dbs_column& column, std::string_view value) {
    const char* bytes = value.data();
    switch (column.type) {
        case ValueType::kChar: return formatted("%d", static_cast<uint8_t>(bytes[0]));
        case ValueType::kShort: return formatted("%d", load_big_endian<int16_t>(bytes));
        case ValueType::kLong: return formatted("%d", load_big_endian<int32_t>(bytes));
        // The float is widened first, so the digits are those of the double: 0.1f is written as
        // 0.10000000149011612.
        case ValueType::kFloat: return exact_number(load_native<float>(bytes));
        case ValueType::kDouble: return exact_number(load_native<double>(bytes));
        case ValueType::kString: return ora_quote_string(up_to_nul(value));
        case ValueType::kDate: {
            const int32_t day = load_big_endian<int32_t>(bytes);
            // Day 0, the empty date, is stored as 1 January -4712. The format %+05d writes a sign
            // and at least four digits, as SYYYY expects: 33 becomes +0033.
            if (day == 0) return formatted("TO_DATE('%+05d%02d%02d','SYYYYMMDD')", -4712, 1, 1);
            const std::optional<CalendarDate> date = day > 0 ? al_days_to_date(day) : std::nullopt;
            if (!date) {
                dbs_errno = E_QDM_OUT_OF_RANGE;
                return std::nullopt;
            }
            return formatted("TO_DATE('%+05d%02d%02d','SYYYYMMDD')", date->year, date->month, date->day);
        }
        case ValueType::kRaw: {
            std::string text = "'";
            // The cast to unsigned keeps a byte such as 0xFF at two digits instead of
            // sign-extending it.
            for (const char byte : value) text += formatted("%02X", static_cast<uint8_t>(byte));
            return text + "'";
        }
        case ValueType::kTstring:
            return TSSmbstore_mode() == StoreMode::kUtfT ? unicode_literal(value) : classic_literal(column, value);
        case ValueType::kTime: {
            const int64_t seconds = load_big_endian<int32_t>(bytes);
            // Splits the seconds into whole days and a remainder: 90061 is 1 day and 3661 seconds,
            // giving 2 January 1970, 01:01:01.
            const int64_t days = seconds / kSecondsPerDay, of_day = seconds % kSecondsPerDay;
            const CalendarDate date = *al_days_to_date(static_cast<al_daynum>(kUnixEpochDay + days));
            return formatted("TO_DATE('%+05d%02d%02d%02d%02d%02d','SYYYYMMDDHH24MISS' )", date.year, date.month,
                             date.day, static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60),
                             static_cast<int>(of_day % 60));
        }
        // An empty LOB is not NULL in Oracle, so it satisfies the NOT NULL of the added column.
        case ValueType::kBlob: return std::string("EMPTY_BLOB()");
        default: return std::string();
    }
}

// A shorter length also answers true; once such a column is listed in modify_columns, possible()
// refuses the change.
bool ora_column_needs_modify(const dbs_column& old_column, const dbs_column& new_column) {
    return is_sized(old_column.type) && old_column.size != new_column.size;
}

bool ora_index_needs_rebuild(const dbs_index& old_index, const dbs_index& new_index) {
    if (!ora_settings().linguistic_sort) return false;
    // Parts are compared by position up to the shorter list; a differing number of parts does not
    // by itself ask for a rebuild.
    for (size_t i = 0; i < old_index.parts.size() && i < new_index.parts.size(); ++i) {
        if (is_text(old_index.parts[i]->type) && old_index.parts[i]->size != new_index.parts[i]->size) return true;
    }
    return false;
}

std::optional<AlterResult> oracle_alter_table(dbs_session&, const dbs_alter& alter, AlterMode mode) {
    dbs_log_trace("\nIn oracle_alter_table");
    if (!possible(alter)) return AlterResult::kNotPossible;
    const bool is_atomic = atomic(alter);
    if (mode == AlterMode::kCheck) return is_atomic ? AlterResult::kOk : AlterResult::kNotAtomic;
    // Oracle commits each DDL statement on its own, so earlier ones stay in effect when a later
    // one fails. A caller that insists on atomic is therefore turned away before anything runs.
    if (mode == AlterMode::kAtomic && !is_atomic) return AlterResult::kNotAtomic;
    const dbs_dd& dd = *alter.new_dd;
    const char* table = dd.phys_name.c_str();
    for (const dbs_index* index : alter.drop_indexes) {
        // The name to drop comes from the old definition, whereas new indexes are built from the
        // new one.
        const std::optional<std::string> name = ora_index_name(*alter.old_dd, *index);
        if (!name) return AlterResult::kError;
        if (exec_admin(formatted("drop index %s", name->c_str())) == 0) continue;
        // These codes are tolerated and the loop goes on; dbs_errno is then cleared so that a
        // successful return does not carry a stale error.
        if (dbs_errno != kIndexMissing && dbs_errno != E_QDM_NO_TABLE && dbs_errno != 2418) {
            return AlterResult::kError;
        }
        dbs_errno = 0;
    }
    if (!alter.drop_columns.empty()) {
        std::string sql = formatted("alter table %s drop (", table);
        bool first = true;
        for (const dbs_column* column : alter.drop_columns) {
            sql += (first ? "" : ",") + std::string(column->db_name.c_str());
            first = false;
        }
        if (exec_admin(sql + ") ") < 0) return AlterResult::kError;
    }
    if (!alter.add_columns.empty() || !alter.modify_columns.empty()) {
        bool ok = true;
        const std::string columns = column_list(alter, ok);
        if (!ok || exec_admin(formatted("alter table %s %s", table, columns.c_str())) < 0) return AlterResult::kError;
        // The defaults have served their purpose once existing rows are filled. Setting them to
        // NULL keeps later inserts that omit the column from silently taking the initial value;
        // BLOB columns keep theirs. With modifications alone the list stays empty and no statement
        // is sent.
        std::string reset;
        for (const dbs_alter::Added& added : alter.add_columns) {
            if (added.column->type == ValueType::kBlob) continue;
            reset += formatted("%s%s DEFAULT NULL", reset.empty() ? "" : ",", added.column->db_name.c_str());
        }
        if (!reset.empty() && exec_admin(formatted("alter table %s modify (%s) ", table, reset.c_str())) < 0) {
            return AlterResult::kError;
        }
    }
    // A multi-language column that is new in the shadow table starts with the text of the base table's column.
    if (const std::optional<std::string> fill = dbs_alter_language_fill(alter); fill && exec_admin(*fill) < 0) {
        return AlterResult::kError;
    }
    // Indexes come last because they may cover columns that were just added, widened or filled.
    for (const dbs_index* index : alter.add_indexes) {
        const std::optional<std::string> sql = ora_build_ddl(dd, DdlMode::kCreateIndex, index->number);
        if (!sql || exec_admin(*sql) < 0) {
            // The specific cause is replaced by the general index code, except for a missing
            // table, which the caller can still tell apart.
            if (dbs_errno != E_QDM_NO_TABLE) dbs_errno = kIndexNotCreated;
            return AlterResult::kError;
        }
    }
    dbs_log_trace("\nOut oracle_alter_table");
    return AlterResult::kOk;
}

}  // namespace tarv::driver
