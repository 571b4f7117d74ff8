// The input is what an application service manager answers: response blocks, read one after the other until the
// input ends, each turned into instances and into definition files as the client would.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "ipc/asm_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    // A stream socket holds what a peer sends; more than its buffer takes is not needed to reach every state.
    if (size > 65536) return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
    int buffer = 1 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (size > 0 && ::write(ends[0], data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(ends[0]);
    bl_connection connection;
    connection.socket = ends[1];
    for (int block = 0; block < 256; ++block) {
        AsmBlock response;
        const int status = RecvASMResponseBlock(connection, response);
        if (status == kAsmCommunicationFailed) break;
        if (status == kAsmVersionMismatch) continue;
        if (status != 0) std::abort();
        int64_t length = 4;
        for (const std::string& text : response.strings) {
            if (text.find('\0') != std::string::npos) std::abort();
            length += static_cast<int64_t>(text.size()) + 1;
        }
        if (length != response.length || length > kAsmMaxBlock) std::abort();
        std::vector<asm_instance> list;
        if (ConstructInstanceList(response, list) == 0 && list.size() * 5 != response.strings.size()) std::abort();
        std::string instances, types;
        if (ConstructFiles(response, instances, types) == 0 && response.strings.size() != 2) std::abort();
    }
    ::close(ends[1]);
    return 0;
}
