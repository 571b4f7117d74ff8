// A request and its reply between two processes: over a connection whose server waits as a driver does, and over a
// bare socket pair.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "ipc/connection.h"
#include "ipc/message_pipe.h"
#include "ipc/wait.h"
#include "platform/stop_signals.h"
#include "support/programs.h"

namespace tarv {
namespace {

using Message = std::array<char, 200>;

std::array<platform::Descriptor, 2> socket_pair() {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    return {platform::Descriptor(ends[0]), platform::Descriptor(ends[1])};
}

void bare_round_trip(benchmark::State& state) {
    const auto ends = socket_pair();
    Message message{};
    const test::ForkedProcess server([&] {
        while (::read(ends[1].number(), message.data(), message.size()) > 0 &&
               ::write(ends[1].number(), message.data(), message.size()) > 0) {
        }
        return 0;
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(ends[0].number(), message.data(), message.size()));
        benchmark::DoNotOptimize(::read(ends[0].number(), message.data(), message.size()));
    }
}

int serve(platform::Descriptor socket) {
    const StreamPair client = ipc_fd_connection(kIpcServer | kIpcPipe, std::move(socket));
    Message message;
    IpcAddInputStream(*client.input, [&] {
        sread(message.data(), message.size(), *client.input);
        swrite(message.data(), message.size(), *client.output);
        sflush(*client.output);
    });
    CreateTarvMsgPipe(true, nullptr);
    (void)platform::catch_stop_signals();
    while (IpcWaitForInput(kWaitForever) > 0) {
    }
    return 0;
}

void connection_round_trip(benchmark::State& state) {
    auto ends = socket_pair();
    const test::ForkedProcess process([&] { return serve(std::move(ends[1])); });
    const StreamPair server = ipc_fd_connection(kIpcClient | kIpcPipe, std::move(ends[0]));
    Message message{};
    for (auto _ : state) {
        swrite(message.data(), message.size(), *server.output);
        ipc_flush_request(*server.output);
        sread(message.data(), message.size(), *server.input);
    }
}

BENCHMARK(connection_round_trip)->Name("round_trip/tarv")->UseRealTime();
BENCHMARK(bare_round_trip)->Name("round_trip/socketpair")->UseRealTime();

}  // namespace
}  // namespace tarv
