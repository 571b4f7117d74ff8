// The client's events in the binary trace. Each is written only while its area is selected, and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/client/records.h"

namespace tarv {

enum class SessionEvent : uint16_t { kNew, kReused, kEnded, kAttached, kDetached };

void blat_db_session(SessionEvent event, std::string_view name, int32_t trans_id);
void blat_db_end(int32_t trans_id);
void blat_db_server_session(SessionEvent event, const dbc_session& session);

/// The number of an event is also its slot for blat_oper_end.
enum class TransactionEvent : uint16_t { kCommit, kAbort, kCommitFailed, kServerCommit, kServerAbort };

/// Traces the commit or abort of a transaction, with the time that it takes; any other command is not traced.
class TimedTransactionEnd {
public:
    TimedTransactionEnd(int32_t trans_id, int command);
    ~TimedTransactionEnd();
    TimedTransactionEnd(const TimedTransactionEnd&) = delete;
    TimedTransactionEnd& operator=(const TimedTransactionEnd&) = delete;

    /// An abort follows.
    void commit_failed();

private:
    void c_trace_transaction_begin(TransactionEvent event);

    int32_t trans_id_;
    std::vector<TransactionEvent> begun_;
};

/// Traces a commit or an abort on one server, with the time that it takes; any other command is not traced.
class TimedServerAction {
public:
    TimedServerAction(const dbc_session& session, uint32_t command);
    ~TimedServerAction();
    TimedServerAction(const TimedServerAction&) = delete;
    TimedServerAction& operator=(const TimedServerAction&) = delete;

private:
    std::optional<TransactionEvent> event_;
};

}  // namespace tarv
