// One request of the runtime to its display server and the reply to it, answered at once: a GetObject of three
// attributes through the codec, its connection and the input dispatch, beside a bare round trip of the same byte
// counts on a Unix socket pair.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>

#include "display/codec.h"
#include "display/dispatch.h"
#include "display/link.h"
#include "env/memory_stream.h"
#include "ipc/connection.h"
#include "ipc/wait.h"
#include "support/programs.h"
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

BENCHMARK(codec_round_trip)->Name("get_object/tarv")->UseRealTime();
BENCHMARK(bare_round_trip)->Name("get_object/socketpair")->UseRealTime();

}  // namespace
}  // namespace tarv
