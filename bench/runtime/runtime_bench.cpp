// What it costs to start the runtime, and to pass a message between its processes as they grow in number.

#include <benchmark/benchmark.h>

#include <chrono>

#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

// Messages in one timed run, whatever the size of the ring: 1000 processes make 1000 rounds, 10
// processes make 100,000. The division in ring must leave no remainder, or the time per message
// would be off.
constexpr int kMessages = 1000000;
// /proc/self/statm counts in pages; this turns them into bytes.
constexpr int kPageSize = 4096;

/// Its arguments are the number of processes and of rounds. It prints its memory, in pages, when the ring stands.
constexpr std::string_view kRing = R"(
function main()
{
    long i, neighbour, sender, file
    string pages(80)

    neighbour = pid
    for i = 2 to lval(argv$(1))
        neighbour = activate("./link", neighbour)
    endfor
    suspend(1)
    file = seq.open("/proc/self/statm", "r")
    seq.gets(pages, 80, file)
    vek.mesg$(pages)
    for i = 1 to lval(argv$(2))
        send.bucket(neighbour, "token")
        receive.bucket$(sender)
    endfor
    terminate.vekta()
})";

// Each link passes what it receives to the process started before it. With three processes, main
// starts A with itself as neighbour, then B with A; a token goes from main to B, to A and back to
// main, three messages a round. A link loops until the runtime is terminated.
constexpr std::string_view kLink = R"(
function main()
{
    long neighbour, sender

    neighbour = lval(argv$(1))
    while 1
        send.bucket(neighbour, receive.bucket$(sender))
    endwhile
})";

const Environment& environment() {
    static const Environment instance;
    return instance;
}

// A command that could not be run and one that ended badly both count as errors.
void time_runs(benchmark::State& state, const platform::Command& command) {
    for (auto _ : state) {
        const auto status = platform::run(command);
        if (!status || !status->succeeded()) state.SkipWithError("the program failed");
    }
}

void start_runtime(benchmark::State& state) {
    install_program(environment(), "empty", "function main() {}");
    time_runs(state, {.program = environment().path("bin/ntvekta"),
                      .arguments = {"-server", "-install", environment().path("empty")}});
}

void start_python(benchmark::State& state) {
    // -S leaves out the import of the site module, so this is close to the bare start of the
    // interpreter.
    time_runs(state, {.program = "/usr/bin/python3", .arguments = {"-S", "-c", "pass"}});
}

struct RingRun {
    double seconds;
    int64_t resident_bytes;
};

// The time is that of the whole run, including the start of the runtime and the building of the
// ring.
RingRun run_ring(int processes, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult run = run_runtime(environment(), {"./ring", std::to_string(processes), std::to_string(rounds)});
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    // The second field of statm is the resident size: 1200 pages give 4,915,200 bytes. Missing or
    // unreadable output throws here.
    return {taken.count(), parse_integer<int64_t>(split(run.output, ' ').at(1)).value() * kPageSize};
}

/// The time of one message, without that of building the ring.
void ring(benchmark::State& state, int processes) {
    install_program(environment(), "ring", kRing);
    install_program(environment(), "link", kLink);
    // A run without rounds gives the time to subtract and the memory of a ring at rest.
    const RingRun idle = run_ring(processes, 0);
    for (auto _ : state) {
        // If a run takes 3 s and the idle one 1 s, a message took 2 microseconds.
        state.SetIterationTime((run_ring(processes, kMessages / processes).seconds - idle.seconds) / kMessages);
    }
    // Subtracting a run of one process leaves the cost of the added ones, so `processes` must be
    // at least 2.
    const int64_t bytes = (idle.resident_bytes - run_ring(1, 0).resident_bytes) / (processes - 1);
    state.SetLabel(formatted("an idle process takes %.1f KB", static_cast<double>(bytes) / 1024));
}

BENCHMARK(start_runtime)->Name("empty_program/tarv")->UseRealTime();
BENCHMARK(start_python)->Name("empty_program/python")->UseRealTime();
// Manual time is needed because ring reports its own time for each iteration. The ring of 10 is
// the yardstick for the ring of 1000.
BENCHMARK_CAPTURE(ring, large, 1000)->Name("ring_of_1000/tarv")->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(ring, small, 10)->Name("ring_of_1000/ring_of_10")->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace tarv::test
