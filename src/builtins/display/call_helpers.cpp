#include "builtins/display/call_helpers.h"

#include "vm/machine.h"
#include "vm/messages.h"

namespace tarv::builtins {

int32_t link_pid(const mir_process& process) {
    return &process == machine().root.get() ? 0 : process.pid;
}

bool awaited(BuiltinCall& call) {
    return (call.process().cpu.flags & CPU_RE_ENTRY) != 0;
}

std::span<int32_t> long_array_arg(BuiltinCall& call, int index, int dimensions) {
    const mir_symbol& array = call.arg(index);
    if (!array.has(sym::ARRAY)) {
        static_cast<void>(call.fail("%s", MR_NOTARRAY));
        return {};
    }
    if (!array.has(sym::LONG) || array.dims != dimensions || !array.contents) {
        static_cast<void>(call.fail("%s", MR_TYPEMIS));
        return {};
    }
    return call.longs_arg(index);
}

}  // namespace tarv::builtins
