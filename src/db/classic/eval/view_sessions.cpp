#include "db/classic/eval/view_sessions.h"

#include <algorithm>
#include <unordered_map>

#include "db/classic/plan/drivers.h"
#include "db/classic/sql_id.h"
#include "db/client/client.h"

namespace tarv::classic {
namespace {

constexpr size_t kMaxWaitingNotices = 128;

/// View ids.
struct Notices {
    std::vector<uint32_t> breaks;
    std::vector<uint32_t> closes;
};

/// Puts the ids of a request that was not sent back in front of those that wait, and leaves the request none.
void give_back(std::vector<uint32_t>& sent, std::vector<uint32_t>& waiting) {
    sent.insert(sent.end(), waiting.begin(), waiting.end());
    waiting.swap(sent);
    sent.clear();
}

class ViewSessions final : public SessionObserver {
public:
    ViewSessions() { c_add_session_observer(*this); }

    /// A query's requests mostly go to the session of the one before.
    Notices& notices(const dbc_session& session) {
        if (&session != last_session_) {
            last_notices_ = &notices_[&session];
            last_session_ = &session;
        }
        return *last_notices_;
    }

    /// The notices go with the request, which has none of its own, and go back to wait in front of any that came
    /// meanwhile when it cannot be sent.
    int send(dbc_session& session, const db_view* view, int32_t& view_id, ViewRequest& request,
             FunctionRef<bool(al_stream&)> read) {
        Notices& waiting = notices(session);
        request.breaks.swap(waiting.breaks);
        request.closes.swap(waiting.closes);
        const ItemWriter body = encode_view_request(request);
        const auto write = [&](al_stream& out) { return body.send(out); };
        const int sent =
            body.ok() ? c_sql_view_message(session, view, view_id, write, read) : qdm_fail(E_QDM_ILLEGAL_STATE);
        if (sent != 0) {
            give_back(request.breaks, waiting.breaks);
            give_back(request.closes, waiting.closes);
        }
        return sent;
    }

    /// A failure shows at the session's next request.
    void send_notices(dbc_session& session) {
        const Notices& waiting = notices(session);
        if (waiting.breaks.empty() && waiting.closes.empty()) return;
        const KeepQdmErrno keep;
        auto view_id = static_cast<int32_t>(waiting.closes.empty() ? waiting.breaks.front() : waiting.closes.front());
        ViewRequest request;
        send(session, nullptr, view_id, request, [](al_stream&) { return true; });
    }

    bool uses(const dbc_session& session) const override {
        const auto runs_in_it = [&](const db_view* view) { return view->remote.session == &session; };
        return std::ranges::any_of(
            qp_open_queries(), [&](const SqlId* query) { return std::ranges::any_of(query->plan.views, runs_in_it); });
    }

    void table_command_starting(dbc_session& session) override { send_notices(session); }

    void session_ending(dbc_session& session) override {
        for (const SqlId* query : qp_open_queries()) {
            for (db_view* view : query->plan.views) {
                if (view->remote.session == &session) qc_dbv_view_detach(*view);
            }
        }
        if (session.server->connected()) send_notices(session);
        notices_.erase(&session);
        if (last_session_ == &session) last_session_ = nullptr;
    }

private:
    std::unordered_map<const dbc_session*, Notices> notices_;  // whose entries stay where they are until erased
    const dbc_session* last_session_ = nullptr;
    Notices* last_notices_ = nullptr;
};

/// Never destroyed, for exit handlers end sessions.
ViewSessions& view_sessions() {
    static auto& sessions = *new ViewSessions;
    return sessions;
}

void queue(dbc_session& session, std::vector<uint32_t>& list, int32_t view_id) {
    list.push_back(static_cast<uint32_t>(view_id));
    if (list.size() >= kMaxWaitingNotices) view_sessions().send_notices(session);
}

}  // namespace

bool qc_dbv_view_entry_for(db_view& view, const qp_driver& driver) {
    if (view.remote.driver == &driver) return true;
    qc_dbv_view_detach(view);
    dbc_transaction* transaction = c_find_transaction(view.query.trans_id);
    dbc_session* session = transaction ? c_find_session(*transaction, driver.slot) : nullptr;
    if (!session) {
        qp_set_errno(qdm_errno != 0 ? qdm_errno : E_QDM_NO_SERVER);
        return false;
    }
    view_sessions().notices(*session);
    view.remote.session = session;
    view.remote.driver = &driver;
    return true;
}

void qc_dbv_queue_break(db_view& view) {
    DriverCopy& remote = view.remote;
    if (!std::exchange(remote.started, false)) return;
    queue(*remote.session, view_sessions().notices(*remote.session).breaks, remote.id);
}

void qc_dbv_view_detach(db_view& view) {
    const DriverCopy remote = std::exchange(view.remote, {});
    if (view.fetch_state == db_view::FetchState::kMoreRows) view.fetch_state = db_view::FetchState::kFailed;
    if (remote.id == 0) return;
    Notices& waiting = view_sessions().notices(*remote.session);
    std::erase(waiting.breaks, static_cast<uint32_t>(remote.id));
    queue(*remote.session, waiting.closes, remote.id);
}

std::optional<ViewAnswer::Kind> qc_dbv_send_request(db_view& view, ViewRequest& request) {
    dbc_session& session = *view.remote.session;
    ViewAnswer answer;
    const auto read = [&](al_stream& in) {
        std::optional<ViewAnswer> received = qp_oper_receive_row(in, view.sets.outputs.get());
        if (received) answer = std::move(*received);
        return received.has_value();
    };
    // The driver keeps what a request told it before it found dictionaries missing; the repeat is the command alone.
    bool told = false;
    const auto send = [&] {
        if (told) {
            const ViewRequest::Command command = request.command;
            request.clear();
            request.command = command;
        }
        if (view_sessions().send(session, &view, view.remote.id, request, read) != 0) return -1;
        told = true;
        return answer.kind == ViewAnswer::Kind::kDictionariesMissing ? qdm_fail(E_QDM_NO_DD) : 0;
    };
    if (c_request_with_dictionaries(session, "SQL_VIEW_MESSAGE", answer.missing, send) != 0) {
        qp_set_errno(qdm_errno);
    } else if (answer.kind != ViewAnswer::Kind::kError) {
        return answer.kind;
    } else if (answer.error_number == E_QDM_NO_RECORD) {
        return std::nullopt;
    }
    // A driver refuses to run a view again that has failed, so the next run describes it anew.
    qc_dbv_view_detach(view);
    return std::nullopt;
}

}  // namespace tarv::classic
