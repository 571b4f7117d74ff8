// The input is what a client sends the application service manager after the protocol's selector: the first request
// block, then tags and blocks. The manager knows no environment, so every command is answered without a start.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "ipc/asm_block.h"
#include "programs/valmord/asm/connection.h"
#include "programs/valmord/asm/instances.h"
#include "support/files.h"

namespace {

bool nowhere(const std::string&) {
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    using namespace tarv::asm_manager;
    if (size > 65536) return 0;
    static test::TemporaryDirectory home;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
    // The answers are read and dropped meanwhile, so that the manager never waits for room.
    std::thread reader([client = ends[0], data, size] {
        if (size > 0 && ::write(client, data, size) != static_cast<ssize_t>(size)) std::abort();
        ::shutdown(client, SHUT_WR);
        char sink[4096];
        while (::read(client, sink, sizeof sink) > 0) {
        }
    });
    ServiceManager manager{InstanceHost{}};
    manager.InitializeASM(home.root(), "", "", nowhere);
    bl_connection connection;
    connection.socket = ends[1];
    ASMRequest(manager, connection);
    ::shutdown(ends[1], SHUT_RDWR);
    reader.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
