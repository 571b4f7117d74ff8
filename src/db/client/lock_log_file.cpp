/*
 * Turns the noted events into lines of fields parted by '!', in a file that the whole process
 * shares. The first call of `lock_log_write_session` opens it and writes the settings; each call
 * then makes a `LineWriter` for its transaction, writes the tables and closes with the end line.
 * Whatever the kind of event, its text passes through `line`, which puts the head and the time
 * before it. Version 1 of the log has shorter codes, no sequence numbers and no durations.
 */
#include "db/client/lock_log_file.h"

#include <cstdio>
#include <ranges>

#include "db/client/client.h"
#include "db/client/resources.h"
#include "db/client/update_buffer.h"
#include "env/files/directories.h"
#include "env/files/file_names.h"
#include "env/log/log.h"
#include "env/streams/standard_streams.h"
#include "platform/process.h"

namespace tarv {
namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

bool first_version() {
    return db_resources().log_locking_version == 1;
}

// Cuts off what is below a microsecond: 3 s 250000999 ns gives 3250000.
int64_t microseconds(TimeStamp time) {
    return time.seconds * kMicrosecondsPerSecond + time.nanoseconds / 1000;
}

/// A negative time borrows a second, so that its microseconds are never negative.
std::string seconds_text(int64_t microseconds, int width) {
    int64_t seconds = microseconds / kMicrosecondsPerSecond;
    int64_t rest = microseconds % kMicrosecondsPerSecond;
    // Division rounds toward zero, so -250000 first gives 0 and -250000. The borrowing makes that
    // -1 and 750000, to be read as -1 + 0.75.
    if (rest < 0) {
        --seconds;
        rest += kMicrosecondsPerSecond;
    }
    return formatted("%*d.%06d", width, static_cast<int>(seconds), static_cast<int>(rest));
}

std::string file_name() {
    const DbResources& settings = db_resources();
    const std::string& chosen = settings.log_locking_logfile;
    // A name whose variables cannot be expanded is used as it stands.
    if (!chosen.empty()) return al_expand_path_vars(chosen).value_or(chosen);
    // No start time is set when the debug flag alone turned logging on; the empty name then sends
    // the lines to stderr.
    if (settings.log_locking_start == 0) return {};
    return formatted("%s/tmp/log_locking.%d", get_qrv_dir().c_str(), platform::process_id());
}

std::FILE* open_file() {
    const std::string name = file_name();
    if (name.empty()) return stderr;
    // An existing file is emptied. The "e" is glibc's close-on-exec, which keeps the file from
    // programs that this process starts.
    if (std::FILE* const file = std::fopen(name.c_str(), "we")) return file;
    log_mesg("locklog", 0, "Can not open %s to log about locking. Defaulting to%s stderr", name.c_str(),
             std_stream_redirected('e') ? " redirected" : "");
    return stderr;
}

/// Writes lines in the name of one transaction; the settings have none, and show zeros.
class LineWriter {
public:
    // The head is the same for each line of a transaction, so it is made once: process 4711,
    // transaction 2 and count 17 give "L:!tarv!4711!2!17".
    LineWriter(std::FILE* file, int32_t trans_id, int32_t transaction_count)
        : file_(file), head_(formatted("L:!tarv!%d!%d!%d", platform::process_id(), trans_id, transaction_count)) {}

    // A setting is no event and uses up no sequence number; "-1" fills that place.
    void setting(const char* name, int32_t value) const { line("-1", al_stamp(), formatted("%s!%d", name, value)); }

    void lock_log_write_table(const dbc_session_table& table) const {
        const std::string name = formatted("%s%03d", table.entry.table->name.c_str(), table.entry.compnr);
        // Gathered first, because `for_each_entry` has one direction and the lines are wanted in
        // the reverse one.
        std::vector<const dlock_entry*> entries;
        if (table.locks) table.locks->for_each_entry([&](const dlock_entry& entry) { entries.push_back(&entry); });
        for (const dlock_entry* entry : entries | std::views::reverse) {
            // Needs no reversing: `next` already leads from the newest reading to older ones.
            for (const lock_log_record* record = entry->log; record; record = record->next) {
                lock(record->delayed, first_version() ? "LG" : "LG0", name);
                lock(record->physical, first_version() ? "PH" : "PH2", name);
            }
        }
        for (const lock_log_table_record& record : table.lock_log.records | std::views::reverse) {
            lock(record.insert, "PH2", name);
            for (const lock_log_wait_record& request : record.waits | std::views::reverse) wait(request, name);
        }
    }

    void lock_log_write_end(const LockEvent& end, TransactionEnd how, int32_t error) const {
        // With error 0, a commit reads "CM6!0", or "CM!0" in version 1. Whatever is not a commit
        // is written as "AB", and `kEnded` goes without the 6 in later versions too.
        const bool marked = !first_version() && how != TransactionEnd::kEnded;
        event(end, formatted("%s%s!%d", how == TransactionEnd::kCommitted ? "CM" : "AB", marked ? "6" : "", error));
        // Flushed once per session, so that a finished block is in the file even if the process
        // dies later.
        std::fflush(file_);
    }

private:
    void lock(const std::optional<LockEvent>& taken, const char* code, const std::string& table) const {
        if (taken) event(*taken, formatted("%s!%s!%s", code, table.c_str(), taken->key.c_str()));
    }

    void wait(const lock_log_wait_record& request, const std::string& table) const {
        if (first_version()) return event(request.end, formatted("FL!%s!%d", table.c_str(), request.error));
        // A request of 1500000 microseconds reads "1.500000"; the width 0 adds no padding.
        const std::string duration = seconds_text(microseconds(request.end.time) - microseconds(request.started), 0);
        event(request.end,
              formatted("FL4!%s!%s!%d!%s", table.c_str(), duration.c_str(), request.error, request.text.c_str()));
    }

    void event(const LockEvent& noted, const std::string& fields) const {
        line(std::to_string(noted.sequence), noted.time, noted.where + '!' + fields);
    }

    void line(const std::string& sequence, TimeStamp time, const std::string& fields) const {
        // The temporary strings live until `fprintf` returns, so their `c_str()` pointers hold for
        // the call.
        std::fprintf(file_, "%s!%s%s!%s!\n", head_.c_str(), first_version() ? "" : (sequence + '!').c_str(),
                     seconds_text(microseconds(time), 10).c_str(), fields.c_str());
    }

    std::FILE* file_;
    std::string head_;
};

// Returns the file, so that opening it and writing the header can form one initializer.
std::FILE* lock_log_write_header(std::FILE* file) {
    const DbResources& settings = db_resources();
    const LineWriter writer(file, 0, 0);
    writer.setting("QDM_ALWAYS_FLUSH", c_always_flush() ? 1 : 0);
    // A negative answer means that no limit is set, and the line is left out.
    if (const int32_t retries = client_host().max_retry(); retries >= 0) writer.setting("MAX_RETRY", retries);
    writer.setting("LOG_LOCKING_START", settings.log_locking_start);
    writer.setting("LOG_LOCKING_END", settings.log_locking_end);
    writer.setting("LOG_LOCKING_THRESHOLD", settings.log_locking_threshold);
    writer.setting("LOG_LOCKING_VERSION", settings.log_locking_version);
    std::fflush(file);
    return file;
}

}  // namespace

void lock_log_write_session(const dbc_session& session, const LockEvent& end, TransactionEnd how, int32_t error) {
    // Initialized at the first session that is written. The header shows the settings of that
    // moment, and a log file name that is set later has no effect.
    static std::FILE* const file = lock_log_write_header(open_file());
    const LineWriter writer(file, session.transaction->trans_id, session.transaction->transaction_count);
    for (const auto& table : session.tables) writer.lock_log_write_table(*table);
    writer.lock_log_write_end(end, how, error);
}

}  // namespace tarv
