// The input is what an FTP server sends on the control connection, in pieces as they arrive: the first byte of each
// piece gives its length. Replies are read from it until it ends; each kept reply is one line that fits its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/ftp_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    ftp_netbuf connection;
    size_t position = 0;
    connection.receive = [&](char* into, size_t room) -> long {
        if (position >= size) return 0;
        size_t piece = std::min<size_t>({data[position] + size_t{1}, size - position - 1, room});
        ++position;
        std::memcpy(into, data + position, piece);
        position += piece;
        return static_cast<long>(piece);
    };
    for (int reply = 0; reply < 64 && position < size; ++reply) {
        const int good = ftp_readresp('2', &connection);
        const std::string& kept = connection.response;
        if (kept.size() >= kFtpResponseSize) std::abort();
        if (kept.find('\n') != std::string::npos && kept.find('\n') + 1 != kept.size()) std::abort();
        if (good && kept[0] != '2') std::abort();
    }
    return 0;
}
