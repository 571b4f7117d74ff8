// Loads any bytes as an object, with the checksum put right, and runs what the verifier lets through.

#include "env/log/log.h"
#include "object/codec.h"
#include "vm/harness/test_machine.h"
#include "vm/interpreter/interpreter.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace {

using namespace tarv;

constexpr int32_t kMaxInstructions = 5000;
constexpr double kMaxElements = 100000;

/// Large variables are legal, and would only use up the time.
bool has_large_variables(std::string_view image) {
    object::ObjectFile file;
    if (object::read_object_file(image, file)) return false;
    return std::ranges::any_of(file.symbols, [](const object::Symbol& symbol) {
        double elements = 1;
        for (const uint32_t size : symbol.sizes) elements *= size;
        return elements > kMaxElements;
    });
}

void run_for_a_while(mir_process& process) {
    const CurrentProcessScope scope(process);
    for (process.cpu.slice = kMaxInstructions; --process.cpu.slice > 0;) execute_instruction(process);
    if (process.state != ProcessState::kTerm) process_terminate(process, ExitReason::kKilled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test::TestMachine vm;
    const QuietLog quiet;
    vm.permits_libraries = false;
    vm.output.clear();
    vm.messages.clear();

    std::string image(reinterpret_cast<const char*>(data), size);
    object::repair_checksum(image);
    if (has_large_variables(image)) return 0;
    // A sticky object would stand in for every later one.
    vm.machine.root->load_flags = kChildrenLoadFromDisk;
    if (mir_process* const process = exec_process_ext(vm.install("fuzzed", image), StartState::kRunning)) {
        run_for_a_while(*process);
    }
    vm.run();
    return 0;
}
