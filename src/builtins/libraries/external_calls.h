#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vm/process/process.h"

namespace tarv::builtins {

/// How a call of a library's function went. Programs and external callers see the numbers.
enum CallOutcome : int32_t { kCallStarted = 0, kNoLibrary = -1, kNoFunction = -2, kBadCall = -3 };

/// What a RecvDLL message carries.
struct ExternalReply {
    std::string arguments;
    std::string returned;  // or what went wrong
    CallOutcome outcome = kCallStarted;
};

/// One process of a server may call library functions on behalf of a peer, which is told how each call has ended.
class ExternalCalls {
public:
    using Sender = std::function<void(const ExternalReply&)>;

    /// For the link to the peer. Until then no process is that one.
    void serve(int32_t pid, Sender send);

    /// Whether a call that the process makes now, or has just ended, is one to be answered. Newer tools answer by
    /// themselves, and nobody answers for the calls that a called function makes.
    bool in_reply_mode(const mir_process& process) const;

    /// `label` names the place in the trace.
    void call_begins(const mir_process& process, const char* label);
    void call_ends(const mir_process& process, const char* label);

    /// Answers for a call that has ended, if in reply mode.
    void check_ORB_call(const mir_process& process, const mir_symbol* value, std::string_view arguments) const;
    /// Answers for one that could not be made.
    void dll_error_reply(const mir_process& process, CallOutcome outcome, const std::string& message) const;

private:
    void change_nesting(const mir_process& process, int32_t change, const char* label);

    int32_t pid_ = 0;
    Sender send_;
    int32_t nesting_ = 0;
};

ExternalCalls& external_calls();

}  // namespace tarv::builtins
