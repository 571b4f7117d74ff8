// One request of the runtime to its display server and the reply to it, answered at once: a GetObject of three
// attributes through the codec, its connection and the input dispatch, and the same from a loop of get.object in a
// 4GL program against the tests' display server, each beside a bare round trip of the same byte counts on a Unix
// socket pair.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/dspeer/run.h"
#include "display/link.h"
#include "env/streams/memory_stream.h"
#include "ipc/connection.h"
#include "ipc/wait.h"
#include "support/programs.h"
#include "support/runtime.h"
#include "vm/harness/test_machine.h"

namespace tarv {
namespace {

std::array<platform::Descriptor, 2> socket_pair() {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    return {platform::Descriptor(ends[0]), platform::Descriptor(ends[1])};
}

void send_request() {
    DsBeginRequest(DsMessageType::GetObject, 0, 12);
    DsSetAttribute(ds_attr::DsNx, 0);
    DsSetAttribute(ds_attr::DsNwidth, 0);
    DsSetAttribute(ds_attr::DsNtitle, "");
    DsSendMessage();
}

/// The bytes of the request, and of a reply to it with values in place of the zeros.
std::string request_bytes() {
    ds_reset_link();
    ds_attach_streams({smemopen("r"), smemopen("w")}, {}, false);
    send_request();
    DsFlush();
    std::string bytes(smem_contents(*ds_link().output).value());
    ds_reset_link();
    return bytes;
}

std::string reply_bytes() {
    std::string reply = request_bytes();
    reply[3] = kDsReply;
    reply.replace(reply.size() - 13, 4, std::string("\0\0\0\5", 4));
    reply.replace(reply.size() - 7, 4, std::string("\0\0\0\144", 4));
    reply.replace(reply.size() - 1, 1, std::string("hello\0", 6));
    return reply;
}

bool transfer(int socket, std::string& bytes, bool reading) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t moved = reading ? ::read(socket, bytes.data() + done, bytes.size() - done)
                                      : ::write(socket, bytes.data() + done, bytes.size() - done);
        if (moved <= 0) return false;
        done += static_cast<size_t>(moved);
    }
    return true;
}

/// The display server: reads each request whole and answers it with the reply.
int answer(int socket, std::string request, std::string reply) {
    while (transfer(socket, request, true) && transfer(socket, reply, false)) {
    }
    return 0;
}

void bare_round_trip(benchmark::State& state) {
    std::string request = request_bytes();
    std::string reply = reply_bytes();
    const auto ends = socket_pair();
    const test::ForkedProcess server([&] { return answer(ends[1].number(), request, reply); });
    for (auto _ : state) {
        transfer(ends[0].number(), request, false);
        transfer(ends[0].number(), reply, true);
    }
    state.SetLabel(std::to_string(request.size()) + " and " + std::to_string(reply.size()) + " bytes");
}

void codec_round_trip(benchmark::State& state) {
    static test::TestMachine vm;
    const std::string request = request_bytes();
    const std::string reply = reply_bytes();
    auto ends = socket_pair();
    const test::ForkedProcess server([&] { return answer(ends[1].number(), request, reply); });
    ds_attach_streams(ipc_fd_connection(kIpcServer | kIpcPipe, std::move(ends[0])), {}, false);
    DsAttributeValue value;
    for (auto _ : state) {
        send_request();
        DsFlush();
        while (DsNextReply(0, 0) == 0) {
            IpcWaitForInput(kWaitForever);
            ds_dispatch_input();
        }
        ds_reply_attr_value(0, ds_attr::DsNtitle, value);
        benchmark::DoNotOptimize(value);
    }
    if (std::string_view(static_cast<const char*>(value.pointer)) != "hello") state.SkipWithError("wrong reply");
    ds_reset_link();
}

constexpr int kRounds = 20000;

/// Asks for the attributes of send_request; the display server answers as reply_bytes does.
constexpr std::string_view kLoop = R"(
function main()
{
    long window, i, rounds, x, width
    string title(10)

    window = create.object(1, 0)
    rounds = lval(argv$(1))
    for i = 1 to rounds
        get.object(window, 3, x, 5, width, 15, title)
    endfor
    if i > 1 and title <> "hello" then
        vek.mesg$("wrong reply")
    endif
})";

/// The seconds that one run of the loop takes, the runtime's start and end included.
double run_loop(const test::Environment& environment, int rounds) {
    const std::string script = "start -install ./loop " + std::to_string(rounds) +
                               "\nhello\ninit DsNserverType=2\n"
                               "on GetObject DsNx=5 DsNwidth=100 DsNtitle=\"hello\"\n"
                               "expect CloseServer\nexit 0\nnolog \"wrong reply\"\n";
    const auto start = std::chrono::steady_clock::now();
    const test::ProgramResult result = test::run_dspeer(environment, script);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (result.status != 0) std::fprintf(stderr, "%s%s", result.output.c_str(), result.errors.c_str());
    return result.status == 0 ? taken.count() : -1;
}

/// Per round trip: a run of many rounds less a run of none.
void program_round_trip(benchmark::State& state) {
    static const test::Environment environment;
    test::install_program(environment, "loop", kLoop);
    for (auto _ : state) {
        const double full = run_loop(environment, kRounds);
        const double empty = run_loop(environment, 0);
        if (full < 0 || empty < 0) {
            state.SkipWithError("the display server's script failed");
            return;
        }
        state.SetIterationTime(std::max(full - empty, 0.0) / kRounds);
    }
}

BENCHMARK(codec_round_trip)->Name("get_object/tarv")->UseRealTime();
BENCHMARK(bare_round_trip)->Name("get_object/socketpair")->UseRealTime();
BENCHMARK(program_round_trip)->Name("get_object_program/tarv")->UseManualTime()->Iterations(3);
BENCHMARK(bare_round_trip)->Name("get_object_program/socketpair")->UseRealTime();

}  // namespace
}  // namespace tarv
