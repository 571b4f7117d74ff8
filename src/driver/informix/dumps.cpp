#include "driver/informix/dumps.h"

#include <cstdlib>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/fatal_sql_log.h"
#include "driver/common/log.h"
#include "driver/common/value_format.h"
#include "driver/informix/library.h"
#include "driver/informix/values.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kShownText = 1024;

template <class T>
T read_value(std::string_view value) {
    T result{};
    std::memcpy(&result, value.data(), std::min(value.size(), sizeof result));
    return result;
}

std::string_view until_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string quoted(std::string_view text) {
    std::string shown = "'" + std::string(text.substr(0, kShownText)) + "'";
    if (text.size() > kShownText) shown += formatted(" > %zu", kShownText);
    return shown;
}

al_daynum day_zero() {
    static const al_daynum day = al_date_to_days(1899, 12, 31);
    return day;
}

bool read_number(std::string_view text, size_t at, size_t digits, int32_t& number) {
    number = 0;
    if (at + digits > text.size()) return false;
    for (size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

const char* name_of(const ValueDescription& entry) {
    return entry.column ? entry.column->name.c_str() : "Special";
}

const int16_t* indicator_at(const qdb_buffer& buffer, int32_t row) {
    return buffer.indicators ? static_cast<const int16_t*>(buffer.indicators) + row : nullptr;
}

bool is_null(const qdb_output&, const qdb_buffer& buffer, int32_t row) {
    const int16_t* indicator = indicator_at(buffer, row);
    return indicator && *indicator != 0;
}

bool is_null(const qdb_var& variable, const qdb_buffer&, int32_t) {
    return (variable.flags & kBindNull) != 0;
}

/// A host value as the log shows it; a raw value's host text is decoded first.
std::string host_value(const ValueDescription& entry, const qdb_buffer& buffer, int32_t row) {
    const std::string_view host(buffer.value(row), static_cast<size_t>(buffer.db.size));
    const auto host_type = static_cast<int16_t>(buffer.db.type);
    if (entry.type() != ValueType::kRaw) return inf_dump_value(host, entry.type(), host_type);
    const size_t size = static_cast<size_t>(std::max(entry.size(), 0));
    std::string bytes(size + 64, '\0');
    if (!inf_raw_decode(until_nul(host), bytes)) return "????";
    bytes.resize(size);
    return inf_dump_value(bytes, ValueType::kRaw, host_type);
}

bool sqlda_printed() {
    static const bool asked = [] {
        const char* value = std::getenv("TARV_PRINT_SQLDA");
        return value && *value;
    }();
    return asked || dbs_logging(kDbsLogDebug);
}

void print_host_value(const esql::DescriptorEntry& entry) {
    const char* data = entry.data;
    const size_t length = static_cast<size_t>(std::max(entry.length, 0));
    switch (entry.type) {
        case esql::kHostShort: dbs_log_printf("short: %d\n", read_value<int16_t>({data, sizeof(int16_t)})); break;
        case esql::kHostInteger: dbs_log_printf("long: %d\n", read_value<int32_t>({data, sizeof(int32_t)})); break;
        case esql::kHostFloat:
            dbs_log_printf("float: %f\n", static_cast<double>(read_value<float>({data, sizeof(float)})));
            break;
        case esql::kHostDouble: dbs_log_printf("dbl: %lf\n", read_value<double>({data, sizeof(double)})); break;
        case esql::kHostFixedText:
            dbs_log_printf("fix string: ");
            for (size_t i = 0; i < length; ++i) dbs_log_printf("<%d>", static_cast<uint8_t>(data[i]));
            dbs_log_printf("\n");
            break;
        case esql::kHostText: dbs_log_printf("string: %.*s\n", std::max(entry.length - 1, 0), data); break;
        case esql::kHostDateTime: {
            char text[64];
            if (esql_calls.esql_datetime_to_text(reinterpret_cast<const esql::DateTime*>(data), text, sizeof text) <
                0) {
                dbs_log_printf("Read datetime error\n");
                break;
            }
            // Year to second, each field after a blank.
            std::string fields(text);
            for (char& c : fields) {
                if (c == '-' || c == ':') c = ' ';
            }
            dbs_log_printf("datetime: %s\n", fields.c_str());
            break;
        }
        case esql::kHostFixedBinary:
            dbs_log_printf("locator: '");
            for (size_t i = 0; i < length; ++i) dbs_log_printf("%02X", static_cast<uint8_t>(data[i]));
            dbs_log_printf("'\n");
            break;
        default: break;
    }
}

}  // namespace

int inf_dump_binds(std::span<const qdb_var> list, const qdb_buffers& buffers, int32_t row, int number,
                   const char* title) {
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", title);
    for (size_t i = 0; i < list.size() && i < buffers.entries.size(); ++i) {
        const qdb_var& variable = list[i];
        const qdb_buffer& buffer = buffers.entries[i];
        const std::string shown = is_null(variable, buffer, row) ? "[NULL]" : host_value(variable, buffer, row);
        dbs_log_printf(variable.type() == ValueType::kRaw ? "\nBind nr %d : %-10s : [%p] %-7s : %s"
                                                          : "\t\nBind nr %d : %-10s : [%p] %-7s : %s",
                       ++number, name_of(variable), static_cast<void*>(buffer.value(row)),
                       dbs_type_name(variable.type()), shown.c_str());
    }
    return number;
}

void inf_dump_results(std::span<const qdb_output> list, const qdb_buffers& buffers, int32_t row, const char* title) {
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", title);
    for (size_t i = 0; i < list.size() && i < buffers.entries.size(); ++i) {
        const qdb_output& output = list[i];
        const qdb_buffer& buffer = buffers.entries[i];
        dbs_log_printf("\nBind nr %zu : %-10s : [%p] %-7s : ", i + 1, name_of(output),
                       static_cast<void*>(buffer.value(row)), dbs_type_name(output.type()));
        if (is_null(output, buffer, row)) {
            dbs_log_printf("[NULL]");
        } else {
            dbs_log_printf("%s", host_value(output, buffer, row).c_str());
        }
    }
}

void inf_dump_null_results(std::span<const qdb_output> list, const qdb_buffers& buffers, int32_t row) {
    for (size_t i = 0; i < list.size() && i < buffers.entries.size(); ++i) {
        if (!is_null(list[i], buffers.entries[i], row)) continue;
        dbs_mesg_printf("\nBind nr %zu [%d]: %-10s : %-7s : ", i + 1, row, name_of(list[i]),
                        dbs_type_name(list[i].type()));
    }
    if (dbs_logging(kDbsLogDbms)) inf_dump_results(list, buffers, row, "Row fetched after error");
}

void inf_print_sqlda(const esql::Descriptor* descriptor) {
    if (!descriptor || !sqlda_printed()) return;
    const dbs_log_lock lock;
    dbs_log_printf("\n\nDisplay Sqlda = %p", static_cast<const void*>(descriptor));
    dbs_log_printf(" Sqlvar = %p, sqld = %d\n", static_cast<const void*>(descriptor->entries), descriptor->count);
    for (int32_t i = 0; i < descriptor->count; ++i) {
        const esql::DescriptorEntry& entry = descriptor->entries[i];
        dbs_log_printf("Name %-10s ", entry.name ? entry.name : "");
        dbs_log_printf("Type %3d ", entry.type);
        dbs_log_printf("Len %d ", entry.length);
        dbs_log_printf("Data [%p] ", static_cast<const void*>(entry.data));
        print_host_value(entry);
    }
    dbs_log_printf("\n");
}

void inf_log_fatal_sql(std::string_view sql) {
    static FatalSqlLog log("INF_DUMP_SQL", "log.inf.sql");
    log.write(sql);
}

std::optional<std::string> inf_date_text(int32_t date) {
    const std::optional<CalendarDate> calendar = al_days_to_date(day_zero() + date);
    if (!calendar) return std::nullopt;
    return formatted("Date %d : YY %d MM %d DD %d", date, calendar->year, calendar->month, calendar->day);
}

std::optional<int64_t> inf_time_seconds(std::string_view text) {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    if (!read_number(text, 0, 4, year) || !read_number(text, 5, 2, month) || !read_number(text, 8, 2, day) ||
        !read_number(text, 11, 2, hour) || !read_number(text, 14, 2, minute) || !read_number(text, 17, 2, second)) {
        return std::nullopt;
    }
    const al_daynum days = al_date_to_days(year, month, day);
    if (days == kInvalidDay || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return int64_t{days - kUnixEpochDay} * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::string inf_dump_value(std::string_view value, ValueType type, int16_t host_type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
            return host_type == esql::kHostInteger ? formatted("<%d>", read_value<int32_t>(value))
                                                   : formatted("<%d>", read_value<int16_t>(value));
        case ValueType::kLong:
            return host_type == esql::kHostDouble ? formatted("<%f>", read_value<double>(value))
                                                  : formatted("<%d>", read_value<int32_t>(value));
        case ValueType::kFloat: return formatted("<%9.9f>", static_cast<double>(read_value<float>(value)));
        case ValueType::kDouble: return formatted("<%f>", read_value<double>(value));
        case ValueType::kString:
        case ValueType::kBlob: return quoted(until_nul(value));
        case ValueType::kTstring: {
            const std::string_view text = until_nul(value);
            std::string shown = "'" + dbs_format_raw(text.substr(0, kShownText)) + "'";
            if (text.size() > kShownText) shown += formatted(" > %zu", kShownText);
            return shown;
        }
        case ValueType::kDate: {
            const int32_t date = read_value<int32_t>(value);
            return inf_date_text(date).value_or(formatted("Error in rjulmdy %d\n", date));
        }
        case ValueType::kRaw: return dbs_format_hex(value);
        case ValueType::kTime: {
            const std::string text(until_nul(value));
            const std::optional<int64_t> seconds = inf_time_seconds(text);
            return seconds ? formatted("Datetime %lld : %s", static_cast<long long>(*seconds), text.c_str())
                           : formatted("UTC Packing error  '%s'\n", text.c_str());
        }
        default: return "????";
    }
}

}  // namespace tarv::driver
