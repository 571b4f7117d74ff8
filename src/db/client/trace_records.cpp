/*
 * Builds the binary records of session and transaction events and hands them to the trace while
 * the mask of their area is not zero. Session events are written at once. Commits and aborts are
 * timed by two scoped classes: the constructor, or a failed commit, starts an operation, and the
 * destructor ends what was started.
 */
#include "db/client/trace_records.h"

#include <cstring>
#include <ranges>

#include "env/system/host_addresses.h"
#include "env/trace/trace_log.h"
#include "env/trace/trace_position.h"

namespace tarv {
namespace {

/// What all these events begin with.
template <typename Event>
std::string event_head(Event event, int32_t trans_id, TimeStamp time = al_stamp()) {
    // The layout is the event in bytes 0 and 1, a zero word in bytes 2 and 3, the time from byte 4
    // on, and then the transaction's id. blat_db_server_session overwrites the time in place, so
    // the time has to stay at byte 4.
    std::string data;
    ByteWriter out(data);
    out.write<uint16_t>(static_cast<uint16_t>(event));
    out.write<uint16_t>(0);
    blat_put_time(out, time);
    out.write<int32_t>(trans_id);
    return data;
}

/// The address of a driver on this host, which most runs never trace, costs a look-up of the host's name.
uint32_t driver_host_addr(const dbc_server& server) {
    return server.on_this_host ? ipc_host_addr() : server.host_addr;
}

template <typename Event>
std::string session_event(Event event, const dbc_session& session, TimeStamp time = al_stamp()) {
    std::string data = event_head(event, session.transaction->trans_id, time);
    ByteWriter out(data);
    out.write<uint32_t>(driver_host_addr(*session.server));
    out.write<int32_t>(session.server->driver_pid);
    out.write<int32_t>(session.s_id);
    return data;
}

/// Without a threshold the event is written at once, and its end finds nothing to do.
void begin_operation(TransactionEvent event, TimeStamp now, std::string data) {
    if (blat_threshold(kTraceTransaction) < 0) {
        blat_write(kTraceTransaction, data);
    } else {
        blat_oper_start(static_cast<int32_t>(event), now, std::move(data));
    }
}

}  // namespace

void blat_db_session(SessionEvent event, std::string_view name, int32_t trans_id) {
    if (blat_mask(kTraceSession) == 0) return;
    std::string data = event_head(event, trans_id);
    ByteWriter out(data);
    out.write<uint16_t>(0);
    // The length is one more than the name's, so a name of 4 characters is announced as 5 and an
    // empty one as 1.
    out.write<uint16_t>(static_cast<uint16_t>(name.size() + 1));
    out.c_string(name);
    out.c_string(blat_position_text());
    blat_write(kTraceSession, data);
}

void blat_db_end(int32_t trans_id) {
    if (blat_mask(kTraceSession) != 0) blat_write(kTraceSession, event_head(SessionEvent::kEnded, trans_id));
}

void blat_db_server_session(SessionEvent event, const dbc_session& session) {
    if (blat_mask(kTraceSession) == 0) return;
    const TimeStamp now = al_stamp();
    std::string data = session_event(event, session, now);
    // The time of these two events is in the writer's own byte order.
    const uint32_t time[] = {static_cast<uint32_t>(now.seconds), static_cast<uint32_t>(now.nanoseconds)};
    // Byte 4 is just past the event and the zero word. The eight bytes replaced here are the start
    // of the time that event_head has put there.
    std::memcpy(data.data() + 4, time, sizeof time);
    blat_write(kTraceSession, data);
}

TimedTransactionEnd::TimedTransactionEnd(int32_t trans_id, int command) : trans_id_(trans_id) {
    if (command == D_COMMIT) c_trace_transaction_begin(TransactionEvent::kCommit);
    if (command == D_ABORT) c_trace_transaction_begin(TransactionEvent::kAbort);
}

TimedTransactionEnd::~TimedTransactionEnd() {
    // After a failed commit the list holds the commit and then the abort. Going backwards ends the
    // abort first, as it was started inside the commit.
    for (const TransactionEvent event : begun_ | std::views::reverse) blat_oper_end(static_cast<int32_t>(event));
}

void TimedTransactionEnd::commit_failed() {
    if (blat_mask(kTraceTransaction) == 0) return;
    // This record has no time, so it cannot start with event_head: it is the event, a zero word
    // and the id.
    std::string data;
    ByteWriter out(data);
    out.write<uint16_t>(static_cast<uint16_t>(TransactionEvent::kCommitFailed));
    out.write<uint16_t>(0);
    out.write<int32_t>(trans_id_);
    blat_write(kTraceTransaction, data);
    c_trace_transaction_begin(TransactionEvent::kAbort);
}

void TimedTransactionEnd::c_trace_transaction_begin(TransactionEvent event) {
    // An event that is not begun here does not enter `begun_`, so the destructor never ends an
    // operation that was not started.
    if (blat_mask(kTraceTransaction) == 0) return;
    const TimeStamp now = al_stamp();
    std::string data = event_head(event, trans_id_, now);
    ByteWriter out(data);
    out.write<uint16_t>(0);
    out.c_string(blat_position_text());
    out.write<uint16_t>(0);
    begin_operation(event, now, std::move(data));
    begun_.push_back(event);
}

TimedServerAction::TimedServerAction(const dbc_session& session, uint32_t command) {
    const uint8_t code = command_code(command);
    // Leaving here keeps `event_` empty, which is how the destructor knows that there is nothing
    // to end.
    if (blat_mask(kTraceTransaction) == 0 || (code != D_COMMIT && code != D_ABORT)) return;
    event_ = code == D_COMMIT ? TransactionEvent::kServerCommit : TransactionEvent::kServerAbort;
    const TimeStamp now = al_stamp();
    begin_operation(*event_, now, session_event(*event_, session, now));
}

TimedServerAction::~TimedServerAction() {
    if (event_) blat_oper_end(static_cast<int32_t>(*event_));
}

}  // namespace tarv
