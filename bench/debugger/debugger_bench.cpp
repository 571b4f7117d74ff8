// What the debugger costs a program compiled with lines, on the programs of the machine's benchmark: run plainly,
// debugged after a continue at its first line, and debugged with one breakpoint that is reached only as it ends.

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "debug/debugger/debugger.h"
#include "debug/debugger/harness/debugger_machine.h"
#include "env/log/log.h"
#include "support/files.h"
#include "support/paths.h"

namespace tarv::test {
namespace {

DebuggerMachine& machine() {
    static DebuggerMachine machine;
    return machine;
}

struct Program {
    std::string object;
    int last_message_line = 0;  // where the result is printed
};

const Program& program(const std::string& name) {
    static std::map<std::string, Program> programs;
    if (const auto found = programs.find(name); found != programs.end()) return found->second;
    const std::string source = read_file(source_path("bench/vm/programs/" + name + ".src"));
    // A name that begins with "m" would be run as a menu.
    Program compiled{machine().install("run_" + name, source), 0};
    int line = 1;
    for (size_t at = 0; at < source.size(); ++at) {
        if (source.compare(at, 8, "message(") == 0) compiled.last_message_line = line;
        if (source[at] == '\n') ++line;
    }
    return programs.emplace(name, compiled).first->second;
}

enum class Way { kPlain, kDebugged, kBreakpoint };

void run(benchmark::State& state, const std::string& name, Way way) {
    const Program& compiled = program(name);
    const QuietLog quiet;
    for (auto _ : state) {
        debugger::plug_in_debugger(way == Way::kPlain ? nullptr : &machine().screen);
        machine().screen.lines.clear();
        if (way == Way::kBreakpoint)
            machine().screen.lines.push_back("b " + std::to_string(compiled.last_message_line));
        machine().screen.lines.push_back("c");
        machine().screen.transcript.clear();
        // What the program prints, and the log's copy of it, would go into the benchmark's own report.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        machine().run(compiled.object);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

void register_all() {
    for (const auto& entry : std::filesystem::directory_iterator(source_path("bench/vm/programs"))) {
        if (entry.path().extension() != ".src") continue;
        const std::string name = entry.path().stem().string();
        for (const auto& [label, way] : {std::pair{"debugged/tarv", Way::kDebugged},
                                         {"debugged/plain", Way::kPlain},
                                         {"breakpoint/tarv", Way::kBreakpoint},
                                         {"breakpoint/plain", Way::kPlain}}) {
            benchmark::RegisterBenchmark((name + " " + label).c_str(), run, name, way)
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
}

const bool registered = (register_all(), true);

}  // namespace
}  // namespace tarv::test
