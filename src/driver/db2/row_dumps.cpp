/*
 * Turns the values in bound buffers into text for the log and for exception messages. Each value
 * passes through shown, which handles nulls and then calls the formatter it was given:
 * db2_dump_value for the detailed log, db2_value_text for the compact rows of an exception.
 * Variables and buffers are matched by position. The two logging functions hold the log lock for a
 * whole block, so its lines stay together.
 */
#include "driver/db2/row_dumps.h"

#include "driver/common/log.h"
#include "driver/common/value_format.h"
#include "driver/db2/values.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;
using ValueText = std::string (*)(std::string_view value, ValueType type);

std::string date_text(std::string_view value) {
    const auto date = load_native<DATE_STRUCT>(value.data());
    return formatted("%d/%d/%d", date.month, date.day, date.year);
}

std::string time_text(std::string_view value) {
    const auto time = load_native<TIMESTAMP_STRUCT>(value.data());
    // TIMESTAMP_STRUCT begins with the same year, month and day as DATE_STRUCT, so date_text can
    // read the same bytes.
    return date_text(value) + formatted(" %d:%d:%d", time.hour, time.minute, time.second);
}

/// The bytes between quotes, each zero byte shown as \0, cut after 1024 characters: bytes, or of UTF-16 the units,
/// a surrogate pair counting as one.
std::string escaped_bytes(std::string_view value, bool utf16 = false) {
    constexpr int kMaxShown = 1024;
    constexpr char16_t kSurrogateMask = 0xFC00, kHighSurrogate = 0xD800;
    size_t end = 0;
    for (int shown = 0; end < value.size() && shown < kMaxShown; ++shown) {
        // A single byte left at the end of UTF-16 text counts as one character, so no unit is read
        // past the end.
        if (!utf16 || end + sizeof(char16_t) > value.size()) {
            ++end;
            continue;
        }
        const bool pair = (load_native<char16_t>(&value[end]) & kSurrogateMask) == kHighSurrogate;
        // Capped at the size, in case the text ends with the first half of a pair.
        end = std::min(value.size(), end + (pair ? 2 : 1) * sizeof(char16_t));
    }
    // The length 1 is needed because a bare "\0" would make an empty pattern. Once the zero bytes
    // are replaced, %s prints the text to its end: UTF-16 'A' in little-endian order shows as A\0.
    const std::string text = formatted("'%s'", replace_all(value.substr(0, end), {"\0", 1}, "\\0").c_str());
    return end < value.size() ? text + formatted(" > %d", kMaxShown) : text;
}

std::string db2_value_text(std::string_view value, ValueType type) {
    switch (type) {
        case ValueType::kChar:
        // Both types are read as 16 bits, so the value must hold at least two bytes.
        case ValueType::kShort: return std::to_string(load_native<int16_t>(value.data()));
        case ValueType::kLong: return std::to_string(load_native<int32_t>(value.data()));
        case ValueType::kFloat: return formatted("%9.9f", load_native<double>(value.data()));
        case ValueType::kDouble: return formatted("%f", load_native<double>(value.data()));
        case ValueType::kString:
        case ValueType::kTstring: return std::string("'").append(value) + '\'';
        case ValueType::kDate: return date_text(value);
        case ValueType::kTime: return time_text(value);
        case ValueType::kRaw: {
            std::vector<std::string> bytes;
            // The cast keeps bytes above 127 positive: 0x0A and 0xFF give '10.255'.
            for (const char byte : value) bytes.push_back(std::to_string(static_cast<uint8_t>(byte)));
            return formatted("'%s'", join(bytes, ".").c_str());
        }
        default: return formatted("???? [%d]", static_cast<int>(type));
    }
}

std::string shown(ValueText text_of, const ValueDescription& entry, const qdb_buffer& buffer, int32_t row) {
    // The indicator is tested before the data is looked at. Otherwise the formatter gets the full
    // buffer size, not the length in the indicator.
    if (db2_indicators(buffer)[row] == SQL_NULL_DATA) return "[NULL]";
    return text_of({buffer.value(row), static_cast<size_t>(buffer.db.size)}, entry.type());
}

void log_entry(int number, const ValueDescription& entry, const qdb_buffer& buffer, int32_t row) {
    dbs_log_printf("\nBind nr %d : %-10s : [%p] %-7s : ", number, entry.column ? entry.column->name.c_str() : "Special",
                   static_cast<void*>(buffer.value(row)), dbs_type_name(entry.type()));
}

void log_list(const char* title, std::span<const qdb_var> list, const qdb_buffers& buffers, int32_t row, int& number) {
    if (!list.empty()) dbs_log_printf("\n----- %s ----", title);
    for (size_t i = 0; i < list.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        // The number is the caller's variable, so it runs on from one list to the next: after
        // three values the first bind is nr 4.
        log_entry(++number, list[i], buffer, row);
        dbs_log_printf("db_ind %3d : db_size %3d : %s", db2_indicators(buffer)[row], buffer.db.size,
                       shown(db2_dump_value, list[i], buffer, row).c_str());
    }
}

}  // namespace

std::string db2_dump_value(std::string_view value, ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat: return formatted("<%s>", db2_value_text(value, type).c_str());
        // Shown with an exponent here, unlike the %f in db2_value_text, so very small values stay
        // visible.
        case ValueType::kDouble: return formatted("<%e>", load_native<double>(value.data()));
        case ValueType::kDate: return date_text(value) + " (mm/dd/yyyy)";
        case ValueType::kTime: return time_text(value) + " (mm/dd/yyyy hour:minute:sec)";
        case ValueType::kRaw: return dbs_format_hex(value);
        case ValueType::kString:
        case ValueType::kTstring:
            // In the Unicode store the buffer holds UTF-16, whose zero bytes must be escaped to be
            // readable.
            return TSSis_utft() ? escaped_bytes(value, true) + " [utf-16]"
                                : dbs_format_quoted(value, ValueType::kString);
        case ValueType::kBlob: return escaped_bytes(value);
        default: return db2_value_text(value, type);
    }
}

void db2_log_inputs(const dbs_sql_cursor& cursor, int32_t row) {
    if (!dbs_logging(kDbsLogDbms)) return;
    const dbs_log_lock lock;
    int number = 0;
    log_list("DBMS Update Input", cursor.values(), cursor.value_buffers, row, number);
    // The where values are read from row 0 whichever row is logged.
    log_list("DBMS Where Input", cursor.binds(), cursor.bind_buffers, 0, number);
}

void db2_write_output(const dbs_sql_cursor& cursor, int32_t row) {
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", "DBMS Output Row");
    for (int number = 0; const qdb_output& output : cursor.outputs()) {
        // Read before log_entry raises the number, so buffer 0 goes with "Bind nr 1".
        const qdb_buffer& buffer = cursor.output_buffers.entries[number];
        log_entry(++number, output, buffer, row);
        dbs_log_printf("%s", shown(db2_dump_value, output, buffer, row).c_str());
    }
}

std::string db2_exception_rows(const dbs_sql_cursor& cursor, int32_t rows) {
    std::string text;
    for (int32_t row = 0; row < rows; ++row) {
        std::vector<std::string> values;
        for (const qdb_var& value : cursor.values()) {
            // The count of values gathered so far is the index of the next buffer, so each
            // variable must add exactly one text. Row 0 with 5 and AB gives <1>. "5,'AB'".
            values.push_back(shown(db2_value_text, value, cursor.value_buffers.entries[values.size()], row));
        }
        text += formatted("\n<%d>. \"", row + 1) + join(values, ",") + '"';
    }
    return text;
}

}  // namespace tarv::driver
