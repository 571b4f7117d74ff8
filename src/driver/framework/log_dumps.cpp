/*
 * Turns requests, dictionaries, bind values and rows into text for the driver log, each dump put
 * together from many small dbs_log_printf calls. The exported functions test the log mask or take
 * a dbs_log_lock, and the helpers above them write without doing either. A value travels from its
 * row or bind entry through its column's layout, which decides how the bytes are cut up, to
 * log_value, which formats one piece by its type. Whole-row dumps call dbs_log_column once for
 * each column and hold the lock around the loop.
 */
#include "driver/framework/log_dumps.h"

#include <utility>

#include "driver/common/command_names.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/value_format.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/session.h"
#include "env/texts/data_languages.h"
#include "platform/process.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The low six bits of the byte behind a multilanguage value are a language index, and the top bit
// is a flag shown apart from it. The byte 0x82 therefore reads as language 2 with flag 1.
constexpr uint8_t kLanguageIndexMask = 0x3f;

// Writes without testing the log mask, so each caller tests its own bit first.
void banner(int32_t session_id, const std::string& action, const std::string& subject) {
    dbs_log_printf("\n\n<%d> %s [%d]--------- %s on %s ------------\n", platform::process_id(), kProductWord,
                   session_id, action.c_str(), subject.c_str());
}

// The formatter gets a view of exactly `size` bytes and so needs no NUL behind the value. The size
// must not be negative, since the cast would turn it into a huge length.
void log_value(const char* data, ValueType type, int size) {
    dbs_log_printf("%s", dbs_format_value({data, static_cast<size_t>(size)}, type).c_str());
}

void log_counts(const dbs_dd& dd) {
    const std::pair<const char*, size_t> counts[] = {
        {"total columns", dd.columns.size()},
        {"real columns", dd.columns.size()},
        {"base columns", dd.base.size()},
        {"combined columns", dd.combined.size()},
        {"multilanguage columns", dd.n_mlf},
        {"column relations", dd.relations.size()},
        {"column conversions", dd.conversions.size()},
        {"indexes", dd.indexes.size()},
    };
    for (const auto& [what, count] : counts) dbs_log_printf("\nNumber of %s : %zu", what, count);
    // Printed in octal, and left out when no option is set, so a dump without this line means 0.
    if (dd.idxopt != 0) dbs_log_printf("\nTable idxopt: 0%o ", dd.idxopt);
    dbs_log_printf("\nTable row_len: %d", dd.row_len);
    // Shown only when it differs, so a dump without this line has a server row as long as row_len.
    if (dd.row_len_server != dd.row_len) dbs_log_printf("\nTable row_len_server: %d", dd.row_len_server);
}

// The base flag fills five characters whether it is set or not, which keeps the names behind it
// aligned. The other flags leave no gap when they are absent.
void log_column_flags(const dbs_column& column) {
    constexpr std::pair<DbsColumnFlag, const char*> kNames[] = {
        {kColArray, "ARRAY"},      {kColContinued, "CONT"}, {kColSplit, "SPLIT"}, {kColAudit, "AUDIT"},
        {kColCompressed, "COMPR"}, {kColKey, "KEY"},        {kColMlf, "MLF"},     {kColTrin, "TRIN"},
        {kColBinary, "BIN"},       {kColCdf, "CDF"},
    };
    dbs_log_printf("%s", column.has(kColBase) ? " BASE" : "     ");
    for (const auto& [flag, name] : kNames) {
        if (column.has(flag)) dbs_log_printf(" %s", name);
    }
}

void log_column_definitions(const dbs_dd& dd) {
    const bool mlf = dd.n_mlf != 0;
    // The two multilanguage headings take 20 characters, and the rule below grows by 20 dashes to
    // match. Heading, rule and the pointers in each row depend on the same `mlf`, so a change to
    // one needs the others.
    dbs_log_printf("\nn    Address  Column    Type Size Offset Dept Elem Diga %sDbSz DbTp DbName         Flags",
                   mlf ? "mlf_trin mlf_shadow " : "");
    dbs_log_printf(
        "\n-----------------------------------------------------------%s"
        "------------------------------------------",
        mlf ? "--------------------" : "");
    for (int number = 0; const dbs_column& column : dd.columns) {
        // The type is printed in octal, unlike the numbers around it: a type of 10 appears as 12.
        // Columns are numbered from 1.
        dbs_log_printf("\n%-4d %p %-9s %4o %4d %6d %4d %4d %4d", ++number, static_cast<const void*>(&column),
                       column.name.c_str(), static_cast<unsigned>(column.type), column.size, column.offset,
                       column.depth, column.element, column.digits);
        if (mlf) {
            dbs_log_printf(" %p   %p", static_cast<const void*>(column.mlf_trin),
                           static_cast<const void*>(column.mlf_shadow));
        }
        dbs_log_printf(" %4d %4d %-14s", column.db_size, column.db_type, column.db_name.c_str());
        log_column_flags(column);
    }
}

void log_part_names(ColumnList parts) {
    for (const dbs_column* part : parts) dbs_log_printf("%-8s ", part->name.c_str());
}

// Takes no lock and does not follow `dd.shadow`. dbs_log_dict does both, and calls this once for
// each of the two dictionaries.
void log_dictionary(const dbs_dd& dd, const char* title) {
    dbs_log_printf("\n<%d> ----- Dictionary for %s %s compnr %03d -----\n", platform::process_id(), title,
                   dd.name.c_str(), dd.log_compnr);
    if (!dd.phys_name.empty()) dbs_log_printf("\nPhysical table name : '%s'", dd.phys_name.c_str());
    log_counts(dd);
    log_column_definitions(dd);
    dbs_log_printf("\n\nCombined columns: \nName     Parts");
    for (const dbs_combined& field : dd.combined) {
        dbs_log_printf("\n%-8s ", field.name.c_str());
        log_part_names(field.parts);
    }
    dbs_log_printf("\n\nIndexes: \nI   Dupl Opt Status Parts");
    for (const dbs_index& index : dd.indexes) {
        dbs_log_printf("\n%-3d %4d %3o %6d ", index.number, index.dupl, index.opt, index.status);
        log_part_names(index.parts);
        if (index.has(kIndexNamed)) dbs_log_printf("custdef_name: %s", index.custdef_name.c_str());
    }
    dbs_log_printf("\n\t--------------------------------\n");
}

/// The rest of a value that is split over several database columns is shown as it lies.
bool is_later_part(const dbs_column& column) {
    return column.has(kColSplit) && !column.has(kColBase);
}

// Shows an array whose elements lie back to back in one database column. The count in the heading
// is `depth`, but for a split column it is size / element, so that 240 bytes of 30-byte elements
// give 8; `element` must not be 0 there.
void log_compressed_array(const char* data, const dbs_column& column) {
    dbs_log_printf("compressed array column [no %d type %s size %d]:",
                   column.has(kColSplit) ? column.size / column.element : column.depth, dbs_type_name(column.el_type),
                   column.element);
    if (is_later_part(column)) {
        dbs_log_printf("(Split: non-base) ");
        // A later part is written as one run of bytes in the column's own type, without element
        // numbers.
        log_value(data, column.type, column.size);
        return;
    }
    for (int i = 0; i < column.depth; ++i) {
        dbs_log_printf("\n   [%d] : ", i);
        // No separator lies between elements, so with 10-byte elements number 3 starts at byte 30.
        // Each is formatted by the element type, not by the type of the whole column.
        log_value(data + i * column.element, column.el_type, column.element);
    }
}

// Walks a value that is stored once per language, each time as its parts followed by one indicator
// byte. With parts of 20 and 10 bytes and an element size of 30, the indicator is byte 30 and the
// next language starts at byte 31. The inner loop moves `data` over the parts and the loop header
// steps over the indicator, so the part sizes must add up to `column.element`.
void dbs_log_mlf_column(const char* data, const dbs_column& column) {
    for (int language = 0; language < column.depth; ++language, ++data) {
        // Made unsigned before the shift: with a signed char the top bit would come out as -1
        // instead of 1.
        const auto indicator = static_cast<uint8_t>(data[column.element]);
        const std::string code(al_lang_code(language));
        dbs_log_printf("\nMLF Col  %10s : %-7s : %s :[%s][%d] %p ", column.db_name.c_str(), dbs_type_name(column.type),
                       code.c_str(), std::string(al_lang_code(indicator & kLanguageIndexMask)).c_str(), indicator >> 7,
                       static_cast<const void*>(data));
        for (const dbs_column& part : dbs_col_parts(column)) {
            // The line for the column itself has already been started above, with its indicator,
            // so only further parts begin a line of their own.
            if (&part != &column) {
                dbs_log_printf("\n         %10s           : %s           %p ", part.db_name.c_str(), code.c_str(),
                               static_cast<const void*>(data));
            }
            log_value(data, part.type, part.size);
            data += part.size;
        }
    }
}

// The switch has no default, which lets a compiler warn about an enumerator without a name. A
// value outside the enumerators ends at the question marks.
const char* dbs_range_name(BindRange range) {
    switch (range) {
        case BindRange::kRecord: return "RECORD";
        case BindRange::kLow: return "LOW";
        case BindRange::kHigh: return "HIGH";
    }
    return "???";
}

// The order of the tests matters. A NULL entry made by qdb_col_to_value has a null pointer as its
// value, so it must return before anything is read. A LOW or HIGH bound is shown by name alone,
// and only a kRecord entry has its bytes formatted.
void dbs_log_bind_value(const qdb_var& entry, int number) {
    if (entry.flags & kBindNull) return dbs_log_printf("\nBind :%-3d : [NULL]", number);
    dbs_log_printf("\nBind :%-3d : %-7s : ", number, dbs_type_name(entry.type()));
    if (entry.range != BindRange::kRecord) return dbs_log_printf("%s", dbs_range_name(entry.range));
    dbs_log_printf("[%p] ", static_cast<const void*>(entry.value));
    if (!(entry.flags & kBindNative)) return log_value(entry.value, entry.type(), entry.size());
    // A native value may be held in another type than the one it is bound as. The integer 5 bound
    // to a floating column is still an int32_t in memory, and reading it as a double would take
    // eight bytes instead of four, so the flags choose the type for formatting.
    const ValueType held_as = entry.flags & kBindHeldAsLong     ? ValueType::kLong
                              : entry.flags & kBindHeldAsDouble ? ValueType::kDouble
                                                                : entry.type();
    dbs_log_printf("%s", dbs_format_native_value(entry.value, held_as, entry.size()).c_str());
}

// An entry without a column is shown as "Special". The data is read only in the loaded state; the
// other states print a word in its place.
void dbs_log_output_column(const qdb_output& entry, int number) {
    dbs_log_printf("\nBind %-3d : %-7s : %-7s : ", number, entry.column ? entry.column->name.c_str() : "Special",
                   dbs_type_name(entry.type()));
    switch (entry.state) {
        case ValueState::kNull: return dbs_log_printf("[NULL]");
        // The number comes from `dbs_errno` at the time of the dump, not from the entry, so the
        // row must be logged before another call changes it.
        case ValueState::kError: return dbs_log_printf("[ERROR %d]", dbs_errno);
        case ValueState::kCleared: return dbs_log_printf("[CLEAR]");
        case ValueState::kUnreferenced: return dbs_log_printf("[UNREF]");
        case ValueState::kLoaded: return log_value(entry.data, entry.type(), entry.size());
    }
}

}  // namespace

void dbs_log_row_banner(const dbs_cursor& cursor, uint32_t code) {
    if (dbs_logging(kDbsLogRow)) banner(cursor.session().id, dbs_row_action_name(code), cursor.dd().key);
}

void dbs_log_table_banner(const dbs_cursor& cursor, uint32_t code, int32_t argument) {
    // Tested before the action text is formatted, so that a disabled log costs no string building.
    if (!dbs_logging(kDbsLogTable)) return;
    banner(cursor.session().id, formatted("%s %d", dbs_table_action_name(code), argument), cursor.dd().key);
}

void dbs_log_alter_banner(int32_t session_id, const TableName& table, int compnr, AlterMode mode) {
    if (!dbs_logging(kDbsLogTable)) return;
    // There is no cursor here to supply a dictionary key, so the key is built from the table and
    // `compnr`.
    banner(session_id, formatted("ALTER TABLE %s", alter_mode_name(mode)), dbs_dd_key(table, compnr));
}

void dbs_log_session_banner(int32_t session_id, uint32_t code) {
    if (dbs_logging(kDbsLogDb)) banner(session_id, dbs_session_command_name(code), "session");
}

void dbs_log_error(uint32_t bits, int32_t error) {
    if (error != 0 && dbs_logging(bits)) dbs_log_printf("\nError %s.", dbs_errno_text(error).c_str());
}

void dbs_log_dict(const dbs_dd& dd) {
    if (!dbs_logging(kDbsLogDict)) return;
    // One lock spans both dictionaries, which keeps the shadow table's dump directly behind that
    // of its table.
    const dbs_log_lock lock;
    log_dictionary(dd, "table");
    if (dd.shadow) log_dictionary(*dd.shadow, "shadow table");
}

// A failure is logged instead of the row, whose buffer is then not read at all.
void dbs_log_row_result(const dbs_cursor& cursor, const char* title, int32_t error) {
    if (!dbs_logging(kDbsLogRow)) return;
    if (error != 0) return dbs_log_printf("\nError %s.", dbs_errno_text(error).c_str());
    // dbs_log_column takes the same kind of lock again inside the loop, so the lock has to allow
    // nesting within a thread.
    const dbs_log_lock lock;
    dbs_log_printf("\n%s", title);
    for (const dbs_column& column : cursor.dd().columns) dbs_log_column(cursor.row.data() + column.offset, column);
}

void dbs_log_key_values(const dbs_cursor& cursor) {
    // Null stands for two cases here, a log bit that is off and a table without a primary index.
    // The index is looked up only when the bit is on.
    const dbs_index* primary = dbs_logging(kDbsLogRow) ? dbs_dd_find_index(cursor.dd(), kPrimaryIndex) : nullptr;
    if (!primary) return;
    const dbs_log_lock lock;
    dbs_log_printf("\nKey values index %d, idxopt %o:", primary->number, primary->opt);
    for (const dbs_column* part : primary->parts) dbs_log_column(cursor.row.data() + part->offset, *part);
}

void dbs_log_bind_list(const qdb_var_list& list, const char* title) {
    if (!dbs_logging(kDbsLogRow)) return;
    const dbs_log_lock lock;
    dbs_log_printf("\n------ %s -------", title);
    for (int number = 0; const qdb_var& entry : list.entries) dbs_log_bind_value(entry, ++number);
}

void dbs_log_output_row(const qdb_array_spec& output) {
    if (!dbs_logging(kDbsLogRow)) return;
    const dbs_log_lock lock;
    dbs_log_printf("\n------ QPS Output Row -------");
    for (int number = 0; const qdb_output& entry : output.entries) dbs_log_output_column(entry, ++number);
}

// The database name is preferred and the dictionary name stands in when it is empty. A compressed
// array goes to log_compressed_array, which tells later parts apart itself, so that test comes
// first. Of the other arrays a later part is shown in hex, because it may begin in the middle of
// an element; everything else is formatted as one value.
void dbs_log_column(const char* data, const dbs_column& column) {
    const dbs_log_lock lock;
    const char* name = column.db_name.empty() ? column.name.c_str() : column.db_name.c_str();
    dbs_log_printf("\nCol  %-10s : %-7s : ", name, dbs_type_name(column.type));
    if (column.has(kColArray) && column.has(kColCompressed)) {
        log_compressed_array(data, column);
    } else if (column.has(kColArray) && is_later_part(column)) {
        dbs_log_printf("(Split: non-base) %s", dbs_format_hex({data, static_cast<size_t>(column.size)}).c_str());
    } else {
        log_value(data, column.type, column.size);
    }
    if (column.has(kColMlf)) dbs_log_printf("(MLF) ");
}

void dbs_log_column_group(ConstRow row, const dbs_column& column) {
    const dbs_log_lock lock;
    // The parts of a multilanguage column repeat for each language, so they are found by stepping
    // through the bytes from the first offset. Parts of other columns are found by their own
    // offsets.
    if (column.has(kColMlf)) return dbs_log_mlf_column(row.data() + column.offset, column);
    for (const dbs_column& part : dbs_col_parts(column)) dbs_log_column(row.data() + part.offset, part);
}

}  // namespace tarv::driver
