// The input is what a display server sends: its first byte chooses the text mode, the rest goes to the input dispatch
// as the runtime's one stream from the client, at most a pipe's capacity. Stops of the runtime and ends of processes
// are noted, not done, so that one machine serves every input.
#include <cstdlib>

#include "display/diagnostics.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "env/streams/memory_stream.h"
#include "ipc/wait.h"
#include "platform/descriptor.h"
#include "platform/file.h"
#include "vm/events/event_queues.h"
#include "vm/harness/test_machine.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

struct Fuzzing {
    Fuzzing() {
        // The reports of bad input are many, and say nothing that the fuzzer needs.
        ds_set_diagnostics_descriptor(
            platform::open_file("/dev/null", {.access = platform::Access::kWrite})->release());
        test::Assembler program;
        program.function("main", program.call_builtin("exit", 0, false));
        process = vm.start(program);
    }

    test::TestMachine vm;
    mir_process* process = nullptr;
    int stops = 0;
    int ends = 0;
};

Fuzzing& fuzzing() {
    static auto* instance = new Fuzzing;
    return *instance;
}

void hook_everything(Fuzzing& state) {
    DsDispatchHooks& hooks = ds_dispatch_hooks();
    hooks = {};
    hooks.end_process = [&state](mir_process&, ExitReason) { ++state.ends; };
    hooks.end_group = [&state](int32_t) { ++state.ends; };
    hooks.stop_runtime = [&state] { ++state.stops; };
    hooks.next_object_id = [] { return 11; };
    hooks.run_key_binding = [](DsEvent&, int32_t key) { return key % 7 == 0; };
    if (ds_synchronous_on()) ds_set_synchronous(false);
    if (ds_flush_on()) ds_toggle_flush();
    ds_set_trace(false);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    constexpr size_t kPipeCapacity = 65536;
    if (size == 0 || size > kPipeCapacity) return 0;
    Fuzzing& state = fuzzing();
    ds_reset_link();
    hook_everything(state);
    // A pipe, as the manual set-up has: a synchronous wait then sees the input and its end as the runtime would.
    platform::Pipe pipe = std::move(*platform::make_pipe());
    (void)platform::write_all(pipe.write_end.number(),
                              std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    (void)pipe.write_end.close();
    StreamPair streams{sdopen(pipe.read_end.release(), "r"), smemopen("w")};
    ds_attach_streams(
        std::move(streams), [](std::string_view) {}, (data[0] & 1) != 0);
    al_stream& stream = *ds_link().input;
    for (size_t rounds = 0; !stream.at_end() && !stream.failed() && !ds_link().fatal && rounds <= size; ++rounds) {
        IpcWaitForInput(0);
        ds_dispatch_input();
    }
    state.vm.output.clear();
    state.vm.messages.clear();
    DsClearProcessEventQueue(state.process->group);
    state.process->events.clear();
    state.process->last_event = {};
    ds_reset_link();
    return 0;
}
