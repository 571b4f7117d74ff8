#pragma once

#include <cerrno>
#include <span>

#include "builtins/files/stream_table.h"
#include "vm/builtin.h"

// What the built-ins on files have in common: how they take a handle, and how they report.

namespace tarv::builtins {

/// The slot whose handle is an argument. Null, with `e` set, unless it is of one of these kinds.
inline sio_entry* slot_arg(BuiltinCall& call, int index, uint32_t kinds) {
    sio_entry* const entry = sio_table().find(call.long_arg(index), kinds);
    if (!entry) call.set_error(EBADF);
    return entry;
}

/// After a failure: errno, but never the 0 that programs take for success.
inline int last_error() {
    return errno != 0 ? errno : EIO;
}

/// -1, with the last error in `e`.
inline BuiltinResult return_failure(BuiltinCall& call) {
    call.set_error(last_error());
    return call.return_long(-1);
}

/// For the result of a function that fails with a negative number and errno.
inline BuiltinResult return_zero_or_failure(BuiltinCall& call, int64_t result) {
    return result < 0 ? return_failure(call) : call.return_long(0);
}

/// The built-in that closes a slot of any kind.
BuiltinResult close_slot(BuiltinCall& call);

/// Assigns the facts to the arguments after the first, as far as there are any; with too many of those, to none.
void put_facts(BuiltinCall& call, std::span<const int64_t> facts);
/// All that stat.info and fstat.info tell.
void put_file_status(BuiltinCall& call, const FileStatus& status);

}  // namespace tarv::builtins
