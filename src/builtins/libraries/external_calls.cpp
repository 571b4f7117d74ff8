#include "builtins/libraries/external_calls.h"

#include <utility>

#include "env/system/tools_version.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/values/access.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxReturnedText = 8190;

std::string returned_text(const mir_symbol& value) {
    return get_bounded_text(value, kMaxReturnedText, kExponentForm | (value.has(sym::FIXED) ? kStripBlanks : 0));
}

}  // namespace

void ExternalCalls::serve(int32_t pid, Sender send) {
    pid_ = pid;
    send_ = std::move(send);
    nesting_ = 0;
}

bool ExternalCalls::in_reply_mode(const mir_process& process) const {
    return process.pid == pid_ && nesting_ == 0 && !al_dt_version_flag3();
}

void ExternalCalls::call_begins(const mir_process& process, const char* label) {
    change_nesting(process, 1, label);
}

void ExternalCalls::call_ends(const mir_process& process, const char* label) {
    change_nesting(process, -1, label);
}

void ExternalCalls::change_nesting(const mir_process& process, int32_t change, const char* label) {
    if (process.pid == pid_) nesting_ += change;
    if (debug_on(dbg::kExternalCalls)) trace_print("%s() call nesting[%d] pid[%d]\n", label, nesting_, process.pid);
}

void ExternalCalls::check_ORB_call(const mir_process& process, const mir_symbol* value,
                                   std::string_view arguments) const {
    if (!in_reply_mode(process)) return;
    const ExternalReply reply{std::string(arguments), value ? returned_text(*value) : ""};
    if (debug_on(dbg::kExternalCalls)) {
        trace_print("check_ORB_call() return[%s] args[%s]\n", reply.returned.c_str(), reply.arguments.c_str());
    }
    send_(reply);
}

void ExternalCalls::dll_error_reply(const mir_process& process, CallOutcome outcome, const std::string& message) const {
    if (process.pid == pid_) send_({"", message, outcome});
    if (tracing(dbg::kFunctions, 1)) trace_print("DLL ERROR: %s\n", message.c_str());
}

ExternalCalls& external_calls() {
    static ExternalCalls instance;
    return instance;
}

}  // namespace tarv::builtins
