/*
 * Fills one end of a socket pair and returns the other; the writing end closes on return, which
 * marks the end of the data.
 */
#include "support/socket_feed.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tarv::test {

platform::Descriptor socket_with(std::string_view bytes) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) return {};
    platform::Descriptor reader(ends[0]), writer(ends[1]);
    // Nobody reads yet, so a blocking send of too many bytes would hang; a partial send counts as
    // failure too.
    if (::send(writer.number(), bytes.data(), bytes.size(), MSG_DONTWAIT) != static_cast<ssize_t>(bytes.size()))
        return {};
    return reader;
}

}  // namespace tarv::test
