/*
 * Hands timings of SQL cursors and of row actions to one process-wide CursorMonitor. A cursor
 * draws its id in MonitoredOpen and keeps it in monitor_id, from which each MonitoredPhase reports
 * until the close phase drops the entry. Row actions have no cursor entry: they are counted under
 * a run of the query named at the time. Cursors and runs draw their ids from the same counter, so
 * both can share the map followed_.
 */
#include "driver/framework/server/query_monitor.h"

#include <unordered_map>
#include <utility>

#include "driver/framework/server/session.h"
#include "driver/framework/sql/sql_cursor.h"
#include "env/trace/trace_log.h"

namespace tarv::driver {
namespace {

// The bits of the area's mask that are the driver's.
constexpr uint32_t kCursorStatistics = 0x40;
constexpr uint32_t kCursorPhases = 0x80;
constexpr uint32_t kCursorText = 0x200;

constexpr uint16_t kTextRecord = 100;
constexpr size_t kMaxRecordedText = 65000;

class CursorMonitor final : public PhaseMonitor {
public:
    CursorMonitor() : PhaseMonitor({kCursorStatistics, kCursorPhases, kTextRecord, true}) {}

    int32_t dbs_qmon_next_id() { return ++last_id_; }
    void follow(int32_t id, const dbs_sql_cursor& cursor) {
        followed_[id] = {&cursor, current_query_, cursor.session().id};
    }
    void dbs_qmon_drop(int32_t id) { followed_.erase(id); }

    int32_t current_query() const { return current_query_; }

    // Naming the same query again keeps its run going. With query 5 named, a nested 7 ends the run
    // of 5, and going back to 5 ends that of 7; the next row action for 5 then starts a run with a
    // new id.
    void set_query(int32_t query_id) {
        if (query_id == current_query_) return;
        end_run();
        current_query_ = query_id;
    }

    // The run is created by its first row action, so a query that makes none leaves no summary.
    // The session of that first action stands for the whole run.
    void count_row_action(int32_t session_id, int32_t time) {
        if (run_id_ == 0) {
            run_id_ = dbs_qmon_next_id();
            followed_[run_id_] = {nullptr, current_query_, session_id};
        }
        count_execution(static_cast<uint32_t>(run_id_), time);
    }

private:
    struct Followed {
        const dbs_sql_cursor* cursor;  // null for the run of a query
        int32_t query_id;
        int32_t session_id;
    };

    // The entry goes after `finish`, because write_text_record looks up the query and the session
    // in it.
    void end_run() {
        if (run_id_ == 0) return;
        finish(static_cast<uint32_t>(run_id_));
        dbs_qmon_drop(std::exchange(run_id_, 0));
    }

    bool write_text_record(uint32_t id) override {
        const auto found = followed_.find(static_cast<int32_t>(id));
        if (found == followed_.end()) return false;
        const auto& [cursor, query_id, session_id] = found->second;
        // A run has no cursor and so an empty text, whatever the mask says.
        const bool with_text = cursor && (blat_mask(kTraceSql) & kCursorText);
        std::string data;
        ByteWriter out(data);
        out.write<uint16_t>(kTextRecord);
        out.write<uint16_t>(0);
        out.write<int32_t>(query_id);
        out.write<uint32_t>(id);
        out.write<int32_t>(session_id);
        out.write<uint16_t>(0);
        out.c_string(with_text ? std::string_view(cursor->sql).substr(0, kMaxRecordedText) : "");
        out.write<uint16_t>(0);
        blat_write(kTraceSql, data);
        return true;
    }

    int32_t current_query_ = 0;
    int32_t last_id_ = 0;
    std::unordered_map<int32_t, Followed> followed_;
    int32_t run_id_ = 0;  // of the current query's run, once it made a row action
};

CursorMonitor& monitor() {
    static CursorMonitor instance;
    return instance;
}

}  // namespace

void dbs_qmon_set_query(int32_t query_id) {
    monitor().set_query(query_id);
}

MonitoredQuery::MonitoredQuery(int32_t query_id) : outer_(monitor().current_query()) {
    dbs_qmon_set_query(query_id);
}

MonitoredQuery::~MonitoredQuery() {
    dbs_qmon_set_query(outer_);
}

MonitoredRowAction::MonitoredRowAction(int32_t session_id) : session_id_(session_id) {
    // Without a start time the destructor counts nothing, so an action is timed if tracing was on
    // and a query was named when it began.
    if (blat_mask(kTraceSql) != 0 && monitor().current_query() != 0) start_ = al_stamp();
}

MonitoredRowAction::~MonitoredRowAction() {
    if (start_) monitor().count_row_action(session_id_, al_elapsed_us(*start_, al_stamp()));
}

MonitoredOpen::MonitoredOpen() {
    // Ids start at 1, so 0 marks an opening that is not watched, and `finish` then leaves the
    // cursor alone.
    if (blat_mask(kTraceSql) == 0) return;
    id_ = monitor().dbs_qmon_next_id();
    monitor().phase_start(id_, QueryPhase::kParse);
}

void MonitoredOpen::finish(dbs_sql_cursor* cursor) const {
    if (id_ == 0) return;
    if (!cursor) return monitor().forget(id_);
    cursor->monitor_id = id_;
    monitor().follow(id_, *cursor);
    monitor().phase_end(id_, QueryPhase::kParse);
}

void MonitoredPhase::start() {
    monitor().phase_start(id_, phase_);
}

void MonitoredPhase::end() {
    monitor().phase_end(id_, phase_);
    // Dropped after phase_end, while the cursor still lives, since the entry holds a bare pointer
    // to it.
    if (phase_ == QueryPhase::kClose) monitor().dbs_qmon_drop(id_);
}

}  // namespace tarv::driver
