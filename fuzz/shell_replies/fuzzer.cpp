// The input is what a shell server answers the runtime: answers to requests, and exit statuses, for processes that
// asked and for any others. Requests are sent until the link drops; statuses that no pending request owns are
// logged and dropped.
#include <cstdint>
#include <string>

#include "builtins/process/shell_links.h"
#include "env/streams/memory_stream.h"
#include "vm/harness/test_machine.h"

namespace {

class Sink final : public tarv::StreamTransport {
public:
    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void*, size_t length) override { return static_cast<int64_t>(length); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::builtins;
    static test::TestMachine machine;
    ShellLinks links;
    ShellLink& link = links.link("far");
    link.input = smemopen("r+");
    swrite(data, size, *link.input);
    sseek(*link.input, 0, SEEK_SET);
    link.output = scbopen(std::make_unique<Sink>(), "w", kStreamNoSeek);
    link.connected = true;
    // Two asynchronous requests are pending on this link.
    links.take_event_entry(4711, link);
    links.take_event_entry(4712, link);
    for (int request = 0; request < 64 && link.connected; ++request) {
        links.request(link, {.program = "sh", .arguments = "x", .process = 4711, .mode = 1});
    }
    return 0;
}
