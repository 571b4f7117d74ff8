// A request and its reply between two processes: over a connection whose server waits as a driver does, and over a
// bare socket pair, whose ends either sleep in the kernel or try without sleeping, as a connection's spell does, until
// the other's message has come: the floors of a connection's round trip on a busy machine and on an idle one. The reply
// is as long as the request, or as a set of 100 rows, which a driver writes as a head and a block.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>
#include <vector>

#include "ipc/connection.h"
#include "ipc/message_pipe.h"
#include "ipc/wait.h"
#include "platform/stop_signals.h"
#include "support/programs.h"

namespace tarv {
namespace {

using Message = std::array<char, 200>;
constexpr size_t kHead = 16;

std::array<platform::Descriptor, 2> socket_pair() {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    return {platform::Descriptor(ends[0]), platform::Descriptor(ends[1])};
}

void bare_round_trip(benchmark::State& state) {
    const auto ends = socket_pair();
    Message message{};
    std::vector<char> reply(static_cast<size_t>(state.range(0)));
    const test::ForkedProcess server([&] {
        while (::read(ends[1].number(), message.data(), message.size()) > 0 &&
               ::write(ends[1].number(), reply.data(), reply.size()) > 0) {
        }
        return 0;
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(ends[0].number(), message.data(), message.size()));
        for (size_t got = 0; got < reply.size();) {
            const ssize_t count = ::read(ends[0].number(), reply.data() + got, reply.size() - got);
            if (count <= 0) break;
            got += static_cast<size_t>(count);
        }
    }
}

/// Reads all of `buffer` without sleeping, giving the processor way between the tries as a spell does.
bool receive_spinning(int socket, std::span<char> buffer) {
    for (size_t got = 0; got < buffer.size();) {
        const ssize_t count = ::recv(socket, buffer.data() + got, buffer.size() - got, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN)) return false;
        if (count > 0) {
            got += static_cast<size_t>(count);
        } else {
            ::sched_yield();
        }
    }
    return true;
}

void spinning_round_trip(benchmark::State& state) {
    const auto ends = socket_pair();
    Message message{};
    std::vector<char> reply(static_cast<size_t>(state.range(0)));
    const test::ForkedProcess server([&] {
        while (receive_spinning(ends[1].number(), message) &&
               ::write(ends[1].number(), reply.data(), reply.size()) > 0) {
        }
        return 0;
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(ends[0].number(), message.data(), message.size()));
        if (!receive_spinning(ends[0].number(), reply)) break;
    }
}

int serve(platform::Descriptor socket, size_t reply_size) {
    const StreamPair client = ipc_fd_connection(kIpcServer | kIpcPipe, std::move(socket));
    Message message;
    const std::vector<char> reply(reply_size);
    IpcAddInputStream(*client.input, [&] {
        sread(message.data(), message.size(), *client.input);
        swrite(reply.data(), kHead, *client.output);
        swrite(reply.data() + kHead, reply.size() - kHead, *client.output);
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
    const auto reply_size = static_cast<size_t>(state.range(0));
    const test::ForkedProcess process([&] { return serve(std::move(ends[1]), reply_size); });
    const StreamPair server = ipc_fd_connection(kIpcClient | kIpcPipe, std::move(ends[0]));
    Message message{};
    std::vector<char> reply(reply_size);
    for (auto _ : state) {
        swrite(message.data(), message.size(), *server.output);
        ipc_flush_request(*server.output);
        sread(reply.data(), kHead, *server.input);
        sread(reply.data() + kHead, reply.size() - kHead, *server.input);
    }
}

BENCHMARK(connection_round_trip)->Name("round_trip/tarv")->Arg(200)->Arg(6000)->UseRealTime();
BENCHMARK(bare_round_trip)->Name("round_trip/socketpair")->Arg(200)->Arg(6000)->UseRealTime();
BENCHMARK(spinning_round_trip)->Name("round_trip/socketpair, spinning")->Arg(200)->Arg(6000)->UseRealTime();

}  // namespace
}  // namespace tarv
