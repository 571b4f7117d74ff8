#include "builtins/events/post_box_builtins.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "builtins/process/common.h"
#include "env/files/directories.h"
#include "ipc/mailslot.h"
#include "platform/file.h"
#include "platform/process.h"
#include "vm/builtin.h"

// Short texts between the runtimes of one machine. A box belongs to the runtime that made it, and all of its processes
// wait while one of them waits for a message.

namespace tarv::builtins {
namespace {

constexpr int32_t kCreateNamed = 0;
constexpr int32_t kCreatePrivate = 1;
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr size_t kMaxBoxName = 143;

/// A file that gives a private box a name of its own; it is there while the box is opened.
class PrivateBoxFile {
public:
    PrivateBoxFile() : path_(formatted("%s/PostB%.5d", al_get_qrv_tmp().value_or("").c_str(), platform::process_id())) {
        static_cast<void>(platform::open_file(
            path_, {.access = platform::Access::kWrite, .create = true, .permissions = kOwnerOnly}));
    }
    PrivateBoxFile(const PrivateBoxFile&) = delete;
    PrivateBoxFile& operator=(const PrivateBoxFile&) = delete;
    ~PrivateBoxFile() { static_cast<void>(platform::remove_file(path_)); }

    const std::string& path() const { return path_; }

private:
    static constexpr uint32_t kOwnerOnly = 0600;

    std::string path_;
};

/// Sets `e`, and returns what it has set.
int32_t note_outcome(BuiltinCall& call, bool succeeded) {
    const int32_t error = succeeded ? 0 : errno;
    call.set_error(error);
    return error;
}

BuiltinResult open_box(BuiltinCall& call) {
    const int32_t mode = call.long_arg(2);
    std::optional<PrivateBoxFile> file;
    if (mode == kCreatePrivate) file.emplace();
    const std::string name = file ? file->path() : std::string(call.string_arg(1));
    errno = 0;
    int32_t box = -1;
    // A longer name would be a different box to the runtimes that cut it; it is refused rather than cut.
    if (name.size() > kMaxBoxName)
        errno = ENAMETOOLONG;
    else
        box = MSltOpen(call.long_arg(0), name, mode == kCreateNamed || mode == kCreatePrivate);
    note_outcome(call, box != -1);
    return call.return_long(box);
}

BuiltinResult send(BuiltinCall& call) {
    errno = 0;
    profile_wait_begins(call.process(), ProfileWaitKind::kMessageQueues);
    const bool sent = MSltSend(call.long_arg(0), call.long_arg(1), call.string_arg(2));
    profile_wait_ends(call.process(), ProfileWaitKind::kMessageQueues, "misc io", "pbx_m_se", "message.send");
    return call.return_long(note_outcome(call, sent));
}

BuiltinResult receive(BuiltinCall& call) {
    const int64_t timeout = std::clamp<int64_t>(call.long_arg(2) * kMillisecondsPerSecond, -1, INT32_MAX);
    std::string text;
    errno = 0;
    profile_wait_begins(call.process(), ProfileWaitKind::kMessageQueues);
    const int32_t type = MSltRecv(call.long_arg(0), call.long_arg(1), static_cast<int32_t>(timeout), text);
    profile_wait_ends(call.process(), ProfileWaitKind::kMessageQueues, "misc io", "pbx_m_re", "message.receive");
    note_outcome(call, type != -1);
    if (type != -1) call.put_string(3, text);
    return call.return_long(type);
}

BuiltinResult close_box(BuiltinCall& call) {
    MSltClose(call.long_arg(0));
    return call.return_nothing();
}

constexpr builtin_entry kPostBoxBuiltins[] = {
    {"open.message", open_box, "long (long box.key, const string name(), long mode, [long ignored])",
     "open.message(key, name, mode) opens a post box: modes 0 and 1 make it (mode 1 a private one, whose name is "
     "chosen) and let this process receive from it, other modes only open one that exists. Returns its number, or -1 "
     "with the reason in e."},
    {"send.message", send, "[long] (long box, long message.type, const string text(), [long ignored])",
     "send.message(box, type, text) puts one message of the type into the box; 0, else the system's error number (also "
     "in e)."},
    {"recv.message", receive, "[long] (long box, long message.type, long seconds, ref string text(), [long ignored])",
     "recv.message(box, type, seconds, text) waits at most the seconds for a message of the type (0: any) and puts its "
     "text, up to 4,096 bytes, into text; returns its type, or -1 (the reason in e)."},
    {"close.message", close_box, "void (long box, [long ignored])",
     "Closes the post box in this process; messages still in it are gone. An unknown number does nothing."},
};

}  // namespace

BuiltinFamily post_box_builtins() {
    return {"post boxes", kPostBoxBuiltins};
}

}  // namespace tarv::builtins
