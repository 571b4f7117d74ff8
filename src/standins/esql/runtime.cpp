/*
 * Holds the process's one runtime, sets the status that calls leave behind, and brackets work on a
 * connection so that another thread can cancel it. begin_call publishes the running session and a
 * new call number under `calling_`; end_call withdraws the session and wakes interrupt. The lock
 * is free while the server works, but interrupt holds it while it sends a cancel, so end_call
 * waits and no later call can begin in the cancel's way.
 */
#include "standins/esql/runtime.h"

#include <cstring>

#include "standins/call_level/rows_behind.h"

namespace tarv::esqllib {
namespace {

constexpr std::chrono::milliseconds kCancelRepeat{20};
constexpr int kCancelAttempts = 250;

// Cuts the text to leave room for the closing zero: a field of 6 takes 5 characters. The field
// must not be empty, as its size less one would wrap around.
void set_text(std::span<char> field, std::string_view text) {
    const size_t length = std::min(text.size(), field.size() - 1);
    std::memcpy(field.data(), text.data(), length);
    field[length] = '\0';
}

}  // namespace

Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

int32_t Runtime::succeed(int64_t rows_processed) {
    status_ = {};
    // An unset warning is a blank, not a zero.
    std::memset(status_.warnings, ' ', sizeof status_.warnings);
    set_text(status_.sqlstate, "00000");
    status_.diagnostics[esql::kRowsProcessed] = static_cast<int32_t>(rows_processed);
    return 0;
}

int32_t Runtime::fail(const InformixError& error, int64_t rows_processed) {
    // Resets the whole status first, so that nothing of an earlier call shows through; the error's
    // fields must be written after it.
    succeed(rows_processed);
    status_.sqlcode = error.sqlcode;
    status_.diagnostics[esql::kIsamError] = error.isam;
    set_text(status_.parameter, error.parameter);
    set_text(status_.sqlstate, error.sqlstate);
    return error.sqlcode;
}

int32_t Runtime::not_found() {
    succeed();
    status_.sqlcode = esql::kNotFound;
    set_text(status_.sqlstate, "02000");
    return esql::kNotFound;
}

void Runtime::make_current(Session* session) {
    const std::lock_guard lock(calling_);
    current_ = session;
}

void Runtime::begin_call(Session& session) {
    const std::lock_guard lock(calling_);
    running_ = &session;
    ++calls_;
    interrupted_ = false;
}

void Runtime::end_call(Session& session, bool changed, postgres::Outcome& failure) {
    // A change, or a failure that may have ended the transaction of one, may move what a held read holds.
    if (changed || (failure && session.changed)) {
        call_level::note_change();
        session.changed = true;
    }
    const std::lock_guard lock(calling_);
    running_ = nullptr;
    call_ended_.notify_all();
    // Whatever the server reported, a failure after an interrupt reads as a cancelled query. A
    // call that finished in spite of the cancel stays a success.
    if (interrupted_ && failure) failure->sqlstate = "57014";
}

postgres::Reply Runtime::run(Session& session, postgres::Effect effect, std::span<const postgres::Request> requests) {
    begin_call(session);
    postgres::Reply reply = session.connection.run(effect, requests);
    // A change counts as one even when it failed.
    end_call(session, effect == postgres::Effect::kChanges, reply.failure);
    return reply;
}

postgres::Outcome Runtime::read(Session& session, FunctionRef<postgres::Outcome()> step) {
    begin_call(session);
    postgres::Outcome failure = step();
    end_call(session, false, failure);
    return failure;
}

bool Runtime::busy() {
    const std::lock_guard lock(calling_);
    return running_ != nullptr;
}

int32_t Runtime::interrupt() {
    std::unique_lock lock(calling_);
    if (!running_) return 0;
    interrupted_ = true;
    // A cancel that reaches the server before the statement does is lost, so it goes again while the call runs.
    const uint64_t call = calls_;
    // 250 attempts 20 ms apart give up after about five seconds.
    for (int attempt = 0; attempt < kCancelAttempts; ++attempt) {
        if (!running_->connection.cancel()) return kNetworkFailure;
        // The wait lets go of the lock, so a new call may have begun before this thread wakes; the
        // call number shows that the one to be cancelled is over.
        if (call_ended_.wait_for(lock, kCancelRepeat, [&] { return !running_ || calls_ != call; })) return 0;
    }
    return kNetworkFailure;  // the server takes no notice
}

}  // namespace tarv::esqllib
