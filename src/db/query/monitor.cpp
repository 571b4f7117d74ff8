/*
 * Sends what the client's queries do to the binary trace: a text record, the values recorded while
 * a phase runs, and the retry records. The free functions hand query events to one QueryMonitor
 * for the process, which leaves timing and statistics to PhaseMonitor and answers its request for
 * the text record. A query's text should be noted before its first phase ends, since no text
 * record can be written until then. Values that come before that record wait with the query. Retry
 * records bypass the monitor and go to a trace area of their own.
 */
#include "db/query/monitor.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "env/trace/trace_log.h"
#include "env/trace/trace_position.h"
#include "util/process_state.h"

namespace tarv {
namespace {

// The bits of the area's mask.
constexpr uint32_t kStatistics = 01;
constexpr uint32_t kPhases = 02;
// These masks are octal, so 010 is bit 8, not ten.
constexpr uint32_t kQueryText = 010;

// Two kinds share the number 0 without clashing, because text records go to kTraceSql and retry
// points to kTraceRetry. In kTraceSql the base class uses 1 to 5, 8 and 9, as this monitor's kind
// base is 0, so 10 is free for values.
enum RecordKind : uint16_t { kTextRecord = 0, kValueRecord = 10, kRetryPointRecord = 0, kRetryJumpRecord = 1 };

/// A longer text is cut, since the trace log would refuse its record.
constexpr size_t kMaxTracedText = 60000;

std::string record_of(RecordKind kind) {
    std::string record;
    ByteWriter out(record);
    out.write<uint16_t>(kind);
    out.zeros(2);
    return record;
}

void write_value(uint32_t id, int32_t value) {
    std::string record = record_of(kValueRecord);
    ByteWriter out(record);
    out.write<uint32_t>(id);
    out.write<int32_t>(value);
    blat_write(kTraceSql, record);
}

class QueryMonitor final : public PhaseMonitor {
public:
    // The last argument is false: a close that is slow does not by itself bring out the text
    // record.
    QueryMonitor() : PhaseMonitor({kStatistics, kPhases, 0, false}) {}

    void note_text(uint32_t id, int32_t transaction, std::string_view text) {
        Query& query = queries_[id];
        query.transaction = transaction;
        query.text = text.substr(0, kMaxTracedText);
        query.position = blat_position_text();
    }

    void start(uint32_t id, QueryPhase phase) {
        current_ = id;
        phase_start(id, phase);
    }

    void end(uint32_t id, QueryPhase phase) {
        phase_end(id, phase);
        // The query may go only after phase_end, which can still ask for its text record during
        // the close.
        if (phase == QueryPhase::kClose) queries_.erase(id);
        current_ = 0;
    }

    void add_value(int32_t value) {
        // Zero stands for no running phase, so a value that arrives between phases is dropped.
        if (current_ == 0) return;
        Query& query = queries_[current_];
        if (query.text_written) {
            write_value(current_, value);
        } else {
            query.waiting_values.push_back(value);
        }
    }

private:
    struct Query {
        int32_t transaction = -1;
        std::string text;
        std::optional<std::string> position;  // none until the text has been given
        std::vector<int32_t> waiting_values;
        bool text_written = false;
    };

    bool write_text_record(uint32_t id) override {
        Query& query = queries_[id];
        // Answering false makes the base class ask again at a later occasion, when the text may
        // have been noted.
        if (!query.position) return false;
        std::string record = record_of(kTextRecord);
        ByteWriter out(record);
        out.write<uint32_t>(id);
        out.write<int32_t>(query.transaction);
        out.zeros(2);
        out.write<uint16_t>(static_cast<uint16_t>(query.position->size() + 1));
        out.c_string(*query.position);
        // Without the query text bit the field is still written, but empty, so the record keeps
        // its layout.
        out.c_string(blat_mask(kTraceSql) & kQueryText ? query.text : "");
        blat_write(kTraceSql, record);

        for (auto& values = query.waiting_values; !values.empty(); values.pop_back()) write_value(id, values.back());
        return query.text_written = true;
    }

    std::unordered_map<uint32_t, Query> queries_;
    uint32_t current_ = 0;
};

/// Its mode is chosen at the first phase of the process, and again after the process's state is forgotten.
QueryMonitor& monitor() {
    static QueryMonitor& instance = forgettable(*new QueryMonitor);
    return instance;
}

void write_retry_record(RecordKind kind, int32_t process, std::optional<int32_t> transaction, int32_t retry_point) {
    std::string record = record_of(kind);
    ByteWriter out(record);
    blat_put_time(out, al_stamp());
    out.write<int32_t>(process);
    // A jump has no transaction and leaves the field out altogether, so a reader must look at the
    // kind to know where the later fields begin.
    if (transaction) out.write<int32_t>(*transaction);
    out.zeros(4);
    out.write<int32_t>(retry_point);
    out.c_string(blat_position_text());
    blat_write(kTraceRetry, record);
}

}  // namespace

void qmon_query_text(uint32_t query_id, int32_t transaction, std::string_view text) {
    monitor().note_text(query_id, transaction, text);
}

void qmon_phase_start(uint32_t query_id, QueryPhase phase) {
    monitor().start(query_id, phase);
}

void qmon_phase_end(uint32_t query_id, QueryPhase phase) {
    monitor().end(query_id, phase);
}

void qmon_add_value(int32_t value) {
    monitor().add_value(value);
}

bool qmon_retry_enabled() {
    return blat_mask(kTraceRetry) != 0;
}

void qmon_retry_point(int32_t process, int32_t transaction, int32_t retry_point) {
    write_retry_record(kRetryPointRecord, process, transaction, retry_point);
}

void qmon_retry_jump(int32_t process, int32_t retry_point) {
    write_retry_record(kRetryJumpRecord, process, std::nullopt, retry_point);
}

}  // namespace tarv
