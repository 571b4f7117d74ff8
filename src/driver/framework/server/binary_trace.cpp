#include "driver/framework/server/binary_trace.h"

#include "db/common/commands.h"
#include "driver/framework/server/server.h"
#include "env/trace/trace_log.h"

namespace tarv::driver {
namespace {

// The bits of an area's mask.
constexpr uint32_t kTraceDriver = 0x2;
constexpr uint32_t kTraceAuditServer = 0x8;

enum SessionEvent : uint16_t { kAttached = 5, kNamed = 6, kDetached = 7 };
enum TransactionEvent : uint16_t { kCommit = 5, kAbort = 6 };

/// Whether this process writes to an area is settled by the first mask that it finds there.
template <TraceArea area>
bool is_traced() {
    if (blat_mask(area) == 0) return false;
    static const bool chosen = (blat_mask(area) & (dbs_is_audit_server() ? kTraceAuditServer : kTraceDriver)) != 0;
    return chosen;
}

std::string event_data(uint16_t kind, TimeStamp time, int32_t session_id) {
    std::string data;
    ByteWriter out(data);
    out.write<uint16_t>(kind);
    out.write<uint16_t>(0);
    blat_put_time(out, time);
    out.write<int32_t>(session_id);
    return data;
}

void blat_event(SessionEvent kind, int32_t session_id) {
    if (is_traced<kTraceSession>()) blat_write(kTraceSession, event_data(kind, al_stamp(), session_id));
}

}  // namespace

void blat_session_attached(int32_t session_id) {
    blat_event(kAttached, session_id);
}

void blat_session_named(int32_t session_id) {
    blat_event(kNamed, session_id);
}

void blat_session_detached(int32_t session_id) {
    blat_event(kDetached, session_id);
}

TracedTransactionEnd::TracedTransactionEnd(uint8_t command, int32_t session_id) {
    if ((command != D_COMMIT && command != D_ABORT) || !is_traced<kTraceTransaction>()) return;
    const TransactionEvent kind = command == D_COMMIT ? kCommit : kAbort;
    const TimeStamp now = al_stamp();
    if (blat_threshold(kTraceTransaction) < 0) {
        blat_write(kTraceTransaction, event_data(kind, now, session_id));
    } else {
        blat_oper_start(kind, now, event_data(kind, now, session_id));
        started_kind_ = kind;
    }
}

TracedTransactionEnd::~TracedTransactionEnd() {
    if (started_kind_ != 0) blat_oper_end(started_kind_);
}

}  // namespace tarv::driver
