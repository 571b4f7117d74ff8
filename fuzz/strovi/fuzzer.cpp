// The input is what a client sends the boot program of a remote start. Entries that read fit their rooms and their
// count; the server's command is made from them as the boot program makes it, and nothing is started.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "env/streams/memory_stream.h"
#include "programs/strovi/start_arguments.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    StreamPtr input = smemopen_fixed(bytes, "r");
    const strovi::StartArguments read = strovi::read_start_arguments(*input);
    require(read.entries.empty() || read.refusal.empty());
    if (read.entries.empty()) return 0;
    require(read.entries.size() >= strovi::kMinEntries && read.entries.size() <= strovi::kMaxCount);
    for (const std::string& entry : read.entries) require(entry.size() <= strovi::kMaxTextLength);

    const std::optional<std::string> protocol = strovi::protocol_of(read.entries[strovi::kProtocol]);
    if (protocol) require(protocol->find_first_not_of("-0123456789") == std::string::npos);
    for (const bool single_sign_on : {false, true}) {
        const strovi::ServerCommand command = strovi::server_command(
            read.entries, "/opt/tarv/bin/vekta", protocol.value_or("0"), "3", single_sign_on, !single_sign_on);
        require(command.entries.size() >= 5 && command.entries.size() <= read.entries.size() + 5);
        require(command.line.size() >= command.entries.size() - 1);
    }
    return 0;
}
