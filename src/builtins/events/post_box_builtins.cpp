#include "builtins/events/post_box_builtins.h"

#include <algorithm>
#include <cerrno>

#include "env/directories.h"
#include "ipc/mailslot.h"
#include "platform/process.h"
#include "vm/builtin.h"

// Short texts between the runtimes of one machine. A box belongs to the runtime that made it, and all of its processes
// wait while one of them waits for a message.

namespace tarv::builtins {
namespace {

constexpr int32_t kCreateNamed = 0;
constexpr int32_t kCreatePrivate = 1;
constexpr int64_t kMillisecondsPerSecond = 1000;

std::string private_box_name() {
    return formatted("%s/PostB%.5d", al_get_qrv_tmp().value_or("").c_str(), platform::process_id());
}

/// Sets `e`, and returns what it has set.
int32_t note_outcome(BuiltinCall& call, bool succeeded) {
    const int32_t error = succeeded ? 0 : errno;
    call.set_error(error);
    return error;
}

BuiltinResult open_box(BuiltinCall& call) {
    const int32_t mode = call.long_arg(2);
    const std::string name = mode == kCreatePrivate ? private_box_name() : std::string(call.string_arg(1));
    const int32_t box = MSltOpen(call.long_arg(0), name, mode == kCreateNamed || mode == kCreatePrivate);
    note_outcome(call, box != -1);
    return call.return_long(box);
}

BuiltinResult send(BuiltinCall& call) {
    return call.return_long(note_outcome(call, MSltSend(call.long_arg(0), call.long_arg(1), call.string_arg(2))));
}

BuiltinResult receive(BuiltinCall& call) {
    const int64_t timeout = std::clamp<int64_t>(call.long_arg(2) * kMillisecondsPerSecond, -1, INT32_MAX);
    std::string text;
    const int32_t type = MSltRecv(call.long_arg(0), call.long_arg(1), static_cast<int32_t>(timeout), text);
    note_outcome(call, type != -1);
    if (type != -1) call.put_string(3, text);
    return call.return_long(type);
}

BuiltinResult close_box(BuiltinCall& call) {
    MSltClose(call.long_arg(0));
    return call.return_nothing();
}

constexpr builtin_entry kPostBoxBuiltins[] = {
    {"open.message", open_box, "long (long box.key, const string name(), long mode, [long ignored])"},
    {"send.message", send, "[long] (long box, long message.type, const string text(), [long ignored])"},
    {"recv.message", receive, "[long] (long box, long message.type, long seconds, ref string text(), [long ignored])"},
    {"close.message", close_box, "void (long box, [long ignored])"},
};

}  // namespace

BuiltinFamily post_box_builtins() {
    return {"post boxes", kPostBoxBuiltins};
}

}  // namespace tarv::builtins
