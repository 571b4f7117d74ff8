// The input is what a remote function call server sends, in pieces as they arrive: the first byte of each piece gives
// its length. The client runs one call against it, with a parameter and a file to send, to its final reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ipc/remote_call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    size_t position = 0;
    const auto receive = [&](std::span<char> into) -> int64_t {
        if (position >= size) return 0;
        const size_t piece = std::min<size_t>({data[position] + size_t{1}, size - position - 1, into.size()});
        ++position;
        std::memcpy(into.data(), data + position, piece);
        position += piece;
        return static_cast<int64_t>(piece);
    };
    size_t sent = 0;
    OstrelConnection connection(receive, [&](std::string_view bytes) {
        sent += bytes.size();
        return true;
    });
    const RemoteCall call{.class_name = "t", .function_name = "echo", .parameters = {"a b"}, .file = "abc"};
    size_t returned = 0;
    RemoteCallResult result;
    const int status = ostrel_exchange(connection, call,
                                       [&](std::string_view piece) {
                                           returned += piece.size();
                                           return true;
                                       },
                                       result, {});
    if (result.greeting.size() >= kStringReceive || sent == 0) std::abort();
    if (status == kCallCompleted) {
        if (result.returned_file_size < 0 || static_cast<uint64_t>(result.returned_file_size) != returned) std::abort();
        size_t bytes = 0;
        for (const std::string& variable : result.variables) bytes += variable.size();
        if (bytes > size) std::abort();
        if (ostrel_final_reply(connection, {}).size() >= kStringReceive) std::abort();
    }
    return 0;
}
