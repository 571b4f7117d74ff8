// The input is what a remote file server answers. A client opens, reads, writes, seeks, locks, stats and lists
// through it, as the stream layer does; whatever comes back, a read delivers no more than it asked for, texts stay
// within their bounds, and a connection that the replies break is dropped.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/files/file_operations.h"
#include "env/remote/remote_file_client.h"
#include "env/streams/memory_stream.h"
#include "support/environment.h"

namespace {

/// Takes whatever the client sends.
class Sink final : public tarv::StreamTransport {
public:
    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void*, size_t length) override { return static_cast<int64_t>(length); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static test::Environment environment;
    const std::string replies(reinterpret_cast<const char*>(data), size);
    int starts = 0;
    RemoteFileClient client([&](const std::string&, std::span<const std::string>) {
        // Each new server answers with the rest of the input from the start: a dropped connection is started anew.
        if (++starts > 4) return std::optional<ServerStreams>();
        ServerStreams streams{smemopen("r+"), scbopen(std::make_unique<Sink>(), "w", kStreamNoSeek)};
        swrite(replies.data(), replies.size(), *streams.input);
        sseek(*streams.input, 0, SEEK_SET);
        smem_end_quietly(*streams.input);
        return std::optional(std::move(streams));
    });
    set_remote_file_system(&client);

    if (StreamPtr file = sopen("far!/x", "r+")) {
        char buffer[64];
        std::memset(buffer, 0, sizeof buffer);
        if (sread(buffer, 40, *file) > 40) std::abort();
        swrite("text", 4, *file);
        sflush(*file);
        sseek(*file, 3, SEEK_SET);
        stream_lock(*file, StreamLock::kShared, 0, 1);
        sfstat(*file);
        sstatus(*file);
        sclose(file);
    }
    // Read through in blocks, which asks for blocks ahead; then a write and a seek from where the caller is.
    if (StreamPtr file = sopen("far!/b", "r+")) {
        static char block[8192];
        for (int round = 0; round < 3; ++round) {
            if (sread(block, sizeof block, *file) > static_cast<int64_t>(sizeof block)) std::abort();
        }
        swrite("text", 4, *file);
        sflush(*file);
        sseek(*file, -2, SEEK_CUR);
        if (sread(block, sizeof block, *file) > static_cast<int64_t>(sizeof block)) std::abort();
        sclose(file);
    }
    stream_stat("far!/y");
    stream_dirinfo("far!/");
    stream_access("far!/z", 4);
    if (StreamDirPtr listing = stream_listdir("far!/d")) {
        for (int entry = 0; entry < 8; ++entry) {
            const DirectoryEntry* found = stream_readdir(*listing);
            if (!found) break;
            if (found->name.empty() || found->name.size() > 4095) std::abort();
        }
        stream_rewinddir(*listing);
        stream_closedir(listing);
    }
    stream_copy_file("far!/a", "far!/b");
    close_remote_connections();
    set_remote_file_system(nullptr);
    return 0;
}
