/*
 * Holds the client's trace word and writes what its bits ask for: calls of statements, time stamps
 * and fetch times. The word comes from a resource, and a change of that resource reports on the
 * open statements for each bit that has just gone on. The trace functions test their bit
 * themselves, so callers need not. The functions that turn values into text test nothing, and
 * serve other traces too.
 */
#include "db/classic/trace.h"

#include <cstdarg>
#include <ranges>

#include "db/client/client.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "env/time/time_zone.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

/// No setting can switch this bit on.
constexpr uint32_t kReservedTraceBit = 0x100;
constexpr const char* kUnknown = "< unknown >";
constexpr size_t kSeparatorWidth = 48;
constexpr int32_t kNanosecondsPerMillisecond = 1'000'000;

uint32_t requested_trace() {
    const uint32_t bits = db_resources().tt_sql_trace;
    // A negative or zero setting means no trace at all. Otherwise the reserved bit is taken out:
    // 0x104 gives 0x4.
    return static_cast<int32_t>(bits) > 0 ? bits & ~kReservedTraceBit : 0;
}

std::string time_stamp() {
    if (!qp_tracing(kQpTraceTimeStamps)) return {};
    const TimeStamp now = al_stamp();
    // Whole milliseconds, cut off and padded to three digits: 45,678,901 nanoseconds give .045.
    // The bracket opened by the date is closed here.
    return format_time("Q:%Y-%m-%d[%H:%M:%S", tz_localtime(now.seconds)) +
           formatted(".%03d]:", now.nanoseconds / kNanosecondsPerMillisecond);
}

void qp_dump_queries() {
    qp_log(0, "---- start of query dump\n");
    // The register runs from oldest to newest, so the dump shows the newest statement first.
    for (const SqlId* query : qp_open_queries() | std::views::reverse) {
        qp_trace_call(*query, "SqlParse: before parsed");
        qp_log(0, "Trans %d (%s) Query:\n%s\n", query->trans_id, qp_transaction_name(*query), qp_query_text(*query));
        qp_trace_call(*query, "SqlParse: after parsed");
    }
    qp_log(0, "---- end of query dump\n");
}

void qp_init_times() {
    qp_log(0, "---- initialize times\n");
    // Replaces times that were already measured, so all open statements start from zero together.
    for (SqlId* query : qp_open_queries()) query->times.emplace();
}

/// Drivers that are started later inherit the value.
void qp_trace_changed() {
    const uint32_t before = std::exchange(TT_SQL_TRACE, requested_trace());
    // Only bits that were off before count: going from 0x4 to 0x6 leaves 0x2. A bit that stays on
    // causes no second dump and does not reset the fetch times.
    const uint32_t switched_on = TT_SQL_TRACE & ~before;
    if (switched_on & kQpTraceCalls) qp_dump_queries();
    if (switched_on & kQpTraceFetchTimes) qp_init_times();
    qp_log(0, "\n---- TT_SQL_TRACE set to %#o\n", TT_SQL_TRACE.value());
    // Written in octal with a leading 0, as the trace line above shows it.
    al_setenv("TT_SQL_TRACE", formatted("%#o", TT_SQL_TRACE.value()));
}

void qp_dump_separator(char character) {
    qp_log(0, "%s\n", std::string(kSeparatorWidth, character).c_str());
}

void print_time(const char* label, int32_t milliseconds) {
    qp_log(0, "%-31s : %6.3f sec\n", label, milliseconds / 1000.0);
}

}  // namespace

void qp_set_trace() {
    // The word is read from the environment of the process: pointing the process at another clears it, so that it is
    // taken from the new one's resource.
    [[maybe_unused]] static const bool forgettable = (on_forget_process_state([] { TT_SQL_TRACE.clear(); }), true);
    if (TT_SQL_TRACE != 0) return;
    TT_SQL_TRACE = requested_trace();
    if (TT_SQL_TRACE != 0) qp_log(0, "Tracing on: TT_SQL_TRACE = %#o\n", TT_SQL_TRACE.value());
    dbc_on_resource_change("tt_sql_trace", qp_trace_changed);
}

void qp_trace_call(const SqlId& query, const char* label, ...) {
    // Tested before the arguments are formatted, so a call costs little while the trace is off.
    if (!qp_tracing(kQpTraceCalls)) return;
    va_list arguments;
    va_start(arguments, label);
    const std::string text = vformatted(label, arguments);
    va_end(arguments);
    qp_log(0, "%s[%s] SqlId : %p - QID : %u - Status : %d\n", time_stamp().c_str(), text.c_str(),
           static_cast<const void*>(&query), query.qid, static_cast<int>(query.status));
}

// The times are taken out and replaced by zeros, but stay present, so measuring goes on for the
// next report. Nothing is printed when neither a row nor any time was counted.
void qp_print_fetch_times(SqlId& query, const char* label) {
    if (!qp_tracing(kQpTraceFetchTimes) || !query.times) return;
    const FetchTimes times = std::exchange(*query.times, {});
    if (times.rows == 0 && times.total == 0) return;
    qp_dump_separator('=');
    qp_log(0, "Fetch times of Query (QID : %u) Trans %d (%s) in %s :\n\n%s\n", query.qid, query.trans_id,
           qp_transaction_name(query), label, qp_query_text(query));
    qp_dump_separator('-');
    qp_log(0, "Nr Rows Fetched                 : %5d\n", times.rows);
    if (times.rows > 0) print_time("Fetch Time for 1st Row", times.first_row);
    if (times.rows > 1) {
        print_time("Max Fetch Time", times.longest);
        print_time("Average Fetch Time", times.total / times.rows);
        // More than one row keeps the divisor above zero. For 3 rows, a total of 90 ms and a
        // longest of 50 ms, the average is 30 ms, and 20 ms without the longest. Divisions are in
        // whole milliseconds.
        print_time("Average Fetch Time (except Max)", (times.total - times.longest) / (times.rows - 1));
    }
    print_time("Total Time", times.total);
    qp_dump_separator('=');
}

void dump_one_col(const qpd_column* column, ConstRow value, ColumnType type) {
    // A column knows its own format, so it goes before the type. The type decides only for values
    // without a column, such as those of an aggregate.
    if (column) return qp_log(0, "%s", qp_column_value_text(*column, value).c_str());
    if (type == QDM_NO_TYPE) return;
    if (const auto text = qp_compact_value_text(value, type)) return qp_log(0, "%s", text->c_str());
    if (type == QDM_BLOB) return qp_log(0, "qp_dump:dump_one_col() does not support QDM_BLOB datatype");
    qp_log(0, "Illegal type %d in put_extvar\n", type);
}

std::string qp_column_value_text(const qpd_column& column, ConstRow value) {
    std::string text;
    // The value must be a whole number of elements, and an element must not be empty: 30 bytes
    // with elements of 10 give three texts. An empty value gives an empty text.
    for (size_t size = column.element_size(); !value.empty(); value = value.subspan(size)) {
        text += c_format_value(column, as_text(value.first(size))) + ' ';
    }
    return text;
}

std::optional<std::string> qp_compact_value_text(ConstRow value, ColumnType type) {
    switch (storage_type(type)) {
        case QDM_CHAR: return formatted("%3d ", get_integer(type, value));
        case QDM_SHORT: return formatted("%5d ", get_integer(type, value));
        case QDM_LONG: return formatted("%7d ", get_integer(type, value));
        case QDM_FLOAT:
        case QDM_DOUBLE: return formatted("%-4.4f ", get_real(type, value));
        case QDM_STRING:
        // The size limits the output, for the bytes of a value need not end in a zero byte.
        case QDM_MBSTRING: return formatted("'%.*s' ", static_cast<int>(value.size()), value.data());
        default: return std::nullopt;
    }
}

const char* qp_query_text(const SqlId& query) {
    return query.text.empty() ? kUnknown : query.text.c_str();
}

const char* qp_transaction_name(const SqlId& query) {
    const dbc_transaction* transaction = c_lookup_transaction(query.trans_id);
    return transaction ? transaction->name.c_str() : kUnknown;
}

}  // namespace tarv::classic
