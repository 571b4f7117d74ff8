/*
 * Closes slots and hands file facts to program variables, for the built-ins on paths and on
 * handles alike. Facts travel as an array whose order is the order of the program's arguments.
 */
#include "builtins/files/results.h"

#include "env/streams/memory_stream.h"
#include "vm/interpreter/moved_storage.h"

namespace tarv::builtins {

BuiltinResult close_slot(BuiltinCall& call) {
    const int32_t handle = call.long_arg(0);
    const sio_entry* const memory = sio_table().find(handle, SIO_IMS);
    // Variables may lie on the bytes of a growing stream, so they are redirected while those bytes
    // still exist, before stream_close. A fixed stream uses a variable's own bytes and needs none
    // of this.
    if (memory && !smem_is_fixed(*memory->primary)) {
        const std::string_view bytes = *smem_contents(*memory->primary);
        mir_symbol storage;
        storage.become_string({const_cast<char*>(bytes.data()), bytes.size()}, kNeverFreed);
        if (!bytes.empty()) follow_moved_storage(call.process(), storage, mir_symbol());
    }
    return return_zero_or_failure(call, sio_table().stream_close(handle));
}

void put_facts(BuiltinCall& call, std::span<const int64_t> facts) {
    if (call.argc() - 1 > std::ssize(facts)) return;
    // The first argument is the path or handle, hence the shift by one.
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
