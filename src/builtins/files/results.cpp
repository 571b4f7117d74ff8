#include "builtins/files/results.h"

namespace tarv::builtins {

BuiltinResult close_slot(BuiltinCall& call) {
    return return_zero_or_failure(call, sio_table().stream_close(call.long_arg(0)));
}

void put_facts(BuiltinCall& call, std::span<const int64_t> facts) {
    if (call.argc() - 1 > std::ssize(facts)) return;
    for (int index = 1; index < call.argc(); ++index) call.put_long(index, static_cast<int32_t>(facts[index - 1]));
}

void put_file_status(BuiltinCall& call, const FileStatus& status) {
    const int64_t facts[] = {status.size,
                             status.mode,
                             static_cast<int64_t>(status.inode),
                             static_cast<int64_t>(status.device),
                             status.owner,
                             status.group,
                             status.links,
                             status.changed,
                             status.modified,
                             status.accessed};
    put_facts(call, facts);
}

}  // namespace tarv::builtins
