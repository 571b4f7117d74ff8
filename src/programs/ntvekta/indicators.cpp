/*
 * Turns one event text from the client into one committed row of table dbreg110.
 * log_memory_cpu_indicators opens the table on first use, looks up the columns, reads the run and
 * the event name from the text, measures memory and processor time, fills the row buffer, inserts
 * and commits. The cursor, buffer, session, event count and baseline live in one static Indicators
 * object and carry over from call to call. A step that fails tells the client why and ends the
 * call.
 */
#include "programs/ntvekta/indicators.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/dictionary/dictionary.h"
#include "memory/report.h"
#include "platform/clock.h"
#include "platform/virtual_memory.h"
#include "util/strings.h"
#include "vm/user_messages.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

constexpr std::string_view kTable = "dbreg110";
constexpr const char* kSessionName = "vekta(log_memory_cpu_indicators)";
constexpr Compnr kCompany = 0;

// The values index kColumnNames and the array from columns(), so both lists must keep the same
// order: kGrowth is 4, and the name at 4 is "m_sbrk". kColumnCount has to stay last, as it gives
// the size.
enum Column { kEventId, kEventName, kRunId, kTotal, kGrowth, kPrivate, kUserTime, kSystemTime, kColumnCount };
constexpr std::array<std::string_view, kColumnCount> kColumnNames = {"event_id", "event_nm", "run_id", "m_total",
                                                                     "m_sbrk",   "m_arena",  "utime",  "stime"};

/// Made by the first call that finds the table, and kept until the runtime ends.
struct Indicators {
    dbc_table_handle* cursor = nullptr;
    // Handed to the cursor when it is opened. The insert names no row of its own, so the values
    // travel in this buffer, which must not be resized while the cursor is in use.
    std::vector<char> row;
    // Kept when opening the table fails, so that the next attempt does not start a second session.
    std::optional<int32_t> session;
    // Goes up before the text is checked, so numbers can be skipped: if the second event lacks
    // run_id, the rows are numbered 1 and 3.
    int32_t events = 0;
    std::optional<uint64_t> baseline;  // the address space in use at the first measurement
};

Indicators& indicators() {
    static Indicators state;
    return state;
}

// The attribute lets the compiler check the arguments against the format. The message is sent for
// process 0, not for the current process.
[[gnu::format(printf, 2, 3)]] void tell(MessageKind kind, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    ds_send_message(0, kind, text);
}

bool open_table(Indicators& state) {
    const qpd_table* const table = qpd_get_table(kTable);
    if (!table) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: can't open dd_table of dbreg110\n\r");
        return false;
    }
    // Sized from the dictionary's row length and filled with zero bytes once. Later attempts to
    // open reuse the buffer.
    if (state.row.empty()) state.row.assign(table->int_len, '\0');
    if (!state.session) state.session = qdm_start_session(kSessionName);
    state.cursor = qdm_open(kTable, kCompany, Row(state.row), *state.session);
    if (!state.cursor) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: qdm_errno %d on qdm_open on dbreg110\n\r", qdm_errno);
        return false;
    }
    return true;
}

// All or nothing: one missing column gives no result, so a row is never filled in part. The full
// names look like "dbreg110.event_id".
std::optional<std::array<const qpd_column*, kColumnCount>> columns() {
    std::array<const qpd_column*, kColumnCount> found{};
    for (size_t i = 0; i < kColumnCount; ++i) {
        found[i] = qpd_get_field(std::string(kTable) + "." + std::string(kColumnNames[i]));
        if (!found[i]) {
            tell(MessageKind::kError, "log_memory_cpu_indicators: cannot find column %s of dbreg110\n\r",
                 kColumnNames[i].data());
            return std::nullopt;
        }
    }
    return found;
}

/// Where the value after `name` begins, if the text has it.
std::optional<size_t> value_of(std::string_view text, std::string_view name) {
    const size_t at = text.find(name);
    return at == text.npos ? std::nullopt : std::optional(at + name.size());
}

// Stores the low 32 bits with the highest byte first, whatever the machine's own order: 258
// becomes the bytes 0, 0, 1, 2. The copy stops at the column's size.
void put_long(Row row, const qpd_column& column, uint64_t value) {
    const auto low = static_cast<uint32_t>(value);
    const std::array<char, 4> bytes{static_cast<char>(low >> 24), static_cast<char>(low >> 16),
                                    static_cast<char>(low >> 8), static_cast<char>(low)};
    std::memcpy(column.place(row).data(), bytes.data(), std::min<size_t>(bytes.size(), column.size));
}

// Unlike put_long, this copies the number in the machine's own byte order.
void put_double(Row row, const qpd_column& column, double value) {
    std::memcpy(column.place(row).data(), &value, std::min(sizeof value, size_t{column.size}));
}

// Blanks fill the whole column first, which also wipes the name left by the previous event. A
// longer text is cut at the column's width, and no zero byte is added.
void put_text(Row row, const qpd_column& column, std::string_view text) {
    const Row place = column.place(row);
    std::memset(place.data(), ' ', place.size());
    std::memcpy(place.data(), text.data(), std::min(text.size(), place.size()));
}

}  // namespace

void log_memory_cpu_indicators(std::string_view text) {
    Indicators& state = indicators();
    if (!state.cursor && !open_table(state)) return;
    const std::optional<std::array<const qpd_column*, kColumnCount>> column = columns();
    if (!column) return;
    ++state.events;

    // The view may lack a terminating zero, which the %s in the messages below needs.
    const std::string whole(text);
    const std::optional<size_t> run = value_of(text, "run_id=");
    if (!run) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: cannot find attribute run_id in '%s'\n", whole.c_str());
        return;
    }
    const std::optional<size_t> name_at = value_of(text, "event_nm=\"");
    if (!name_at) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: cannot find attribute event_nm in '%s'\n", whole.c_str());
        return;
    }
    const auto run_id = static_cast<int32_t>(leading_long(text.substr(*run)));
    const std::string_view rest = text.substr(*name_at);
    // The name ends at the next quote. If there is none, find gives npos and substr takes all that
    // is left.
    const std::string_view name = rest.substr(0, rest.find('"'));
    tell(MessageKind::kMessage, "log_memory_cpu_indicators: run_id=%d event_nm='%s'\n\r", run_id,
         std::string(rest).c_str());

    const platform::MemoryUse use = platform::memory_use();
    // Set by the first event that gets this far, whose growth is therefore 0.
    if (!state.baseline) state.baseline = use.addresses_used;
    const platform::ProcessorTime times = platform::processor_time();
    // The integer division drops the part below a millisecond, and the columns get seconds:
    // 1234567 microseconds become 1234 and then 1.234.
    const auto milliseconds = [](std::chrono::microseconds time) { return static_cast<double>(time.count() / 1000); };

    const Row row(state.row);
    put_long(row, *(*column)[kEventId], static_cast<uint32_t>(state.events));
    put_text(row, *(*column)[kEventName], name);
    put_long(row, *(*column)[kRunId], static_cast<uint32_t>(run_id));
    put_long(row, *(*column)[kTotal], mal_sbrk_total());
    // The minimum keeps the unsigned subtraction from wrapping when the use has shrunk: with a
    // baseline of 100 and 80 in use, the growth is 0.
    put_long(row, *(*column)[kGrowth], use.addresses_used - std::min(*state.baseline, use.addresses_used));
    put_long(row, *(*column)[kPrivate], use.private_data);
    put_double(row, *(*column)[kUserTime], milliseconds(times.user) / 1000);
    put_double(row, *(*column)[kSystemTime], milliseconds(times.system) / 1000);

    if (c_check_command(*state.cursor, DB_INSERT, 0, kCompany) != 0) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: qdm_errno %d on insert on dbreg110\n", qdm_errno);
        return;
    }
    // Reached only after a successful insert, since the row needs the commit to last.
    if (c_exec_flags(D_COMMIT, *state.session) != 0) {
        tell(MessageKind::kError, "log_memory_cpu_indicators: qdm_errno %d on commit\n\r", qdm_errno);
    }
}

}  // namespace tarv
