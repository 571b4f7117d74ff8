// 256 MiB read through the remote file server in reads of 64 KiB, beside dd reading the same file in blocks of as
// many bytes. The server is started on this machine, as a remote start would run it on another.

#include <benchmark/benchmark.h>

#include <vector>

#include "env/remote/remote_file_client.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "platform/file.h"
#include "support/environment.h"

namespace tarv {
namespace {

constexpr int64_t kFileSize = int64_t{256} << 20;
constexpr size_t kReadSize = 64 << 10;

/// An environment with one large file, and a file server to read it.
struct Setting {
    test::Environment environment;
    std::string file = environment.path("large");

    Setting() {
        environment.write("lib/ipc_info", "ulmar6.2 s " + test::build_path("bin/ulmar") + "\n");
        platform::Result<platform::Descriptor> made =
            platform::open_file(file, {.access = platform::Access::kWrite, .create = true, .truncate = true});
        std::string block(1 << 20, 'x');
        for (int64_t written = 0; made && written < kFileSize; written += static_cast<int64_t>(block.size()))
            (void)platform::write_all(made->number(), block);
    }
};

Setting& setting() {
    static Setting& once = *new Setting;
    return once;
}

void through_ulmar(benchmark::State& state) {
    Setting& here = setting();
    RemoteFileClient client([](const std::string&, std::span<const std::string> arguments) {
        std::optional<StreamPair> pair = ipc_start_server("ulmar6.2", ServerPlacement::any, arguments);
        if (!pair) return std::optional<ServerStreams>();
        ipc_ignore_loss(*pair->input, true);
        return std::optional(ServerStreams{std::move(pair->input), std::move(pair->output)});
    });
    set_remote_file_system(&client);
    std::vector<char> buffer(kReadSize);
    for (auto _ : state) {
        StreamPtr file = sopen("near!" + here.file, "r");
        if (!file) return state.SkipWithError("the file server did not open the file");
        int64_t total = 0;
        for (int64_t got; (got = sread(buffer.data(), buffer.size(), *file)) > 0;) total += got;
        if (total != kFileSize) return state.SkipWithError("the file server delivered too little");
        sclose(file);
    }
    close_remote_connections();
    set_remote_file_system(nullptr);
}

void through_dd(benchmark::State& state) {
    Setting& here = setting();
    for (auto _ : state) {
        const test::ProgramResult result =
            test::run_program({.program = "dd", .arguments = {"if=" + here.file, "of=/dev/null", "bs=64k"}});
        if (result.status != 0) return state.SkipWithError("dd failed");
    }
}

BENCHMARK(through_ulmar)->Name("read_256MiB/tarv")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(through_dd)->Name("read_256MiB/dd")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tarv
