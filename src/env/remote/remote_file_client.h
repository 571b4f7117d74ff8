// The client side of the remote file server: for each host, and each logon name on it, one connection to a file
// server started there, which does every file operation of the names host!path and :user:passwd:qrv@host!path. A
// reply that the protocol does not allow (more data than was asked for, a text without bound) drops the
// connection: the operation fails with EIO, and the next one starts a new server.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "env/remote/remote_files.h"
#include "env/streams/stream.h"

namespace tarv {

/// The two streams of a connection to a started server.
struct ServerStreams {
    StreamPtr input;
    StreamPtr output;
};

/// Starts the server `address` (host!program, or the logon form) with the further `arguments`; nothing on failure.
using ServerStarter =
    std::function<std::optional<ServerStreams>(const std::string& address, std::span<const std::string> arguments)>;

/// The parts of a remote name that choose its connection.
struct RemoteNameParts {
    std::string host;
    std::string logon;  // ":user:passwd:qrv@host" of the logon form; empty for the plain form
};

/// Nothing when the name is not remote, or its logon part is malformed or too long.
std::optional<RemoteNameParts> parse_remote_name(std::string_view name);

/// The name with the password of a logon form replaced, for traces.
std::string masked_remote_name(std::string_view name);

class RemoteFileClient final : public RemoteFileSystem {
public:
    explicit RemoteFileClient(ServerStarter start);
    ~RemoteFileClient() override;

    RemoteHost* connect(std::string_view name) override;
    void disconnect_all() override;

    struct Link;
    class Host;

private:
    ServerStarter start_;
    std::vector<std::unique_ptr<Host>> hosts_;  // newest first
};

}  // namespace tarv
